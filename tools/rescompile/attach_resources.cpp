// attach-resources EXECUTABLE [--version-info DESCRIPTION] [--resource TYPE NAME LANGUAGE FILE]...
//                  [--strip]
//
// Replaces the resource section at the end of EXECUTABLE (an earlier one is cut off first, so
// running it again gives the same file). TYPE and NAME are numbers ("16", "#16") or names,
// stored in capitals; LANGUAGE is a number such as 0x0804. --version-info builds the version
// block (type 16, name 1, the language of its translation) from a description file.
// --strip only removes the section.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gbk.h"
#include "platform/resource_section.h"
#include "platform/version_block.h"

namespace {

using win::res::NewResource;
using win::res::ResourceId;

int Usage() {
    std::fprintf(stderr,
                 "usage: attach-resources EXECUTABLE [--version-info DESCRIPTION]\n"
                 "                        [--resource TYPE NAME LANGUAGE FILE]... [--strip]\n");
    return 2;
}

bool ParseId(const std::string& arg, ResourceId* id) {
    bool digits = !arg.empty() && arg.find_first_not_of("0123456789") == std::string::npos;
    auto parsed = ResourceId::FromText(digits ? "#" + arg : win::text::Utf8ToGbk(arg));
    if (!parsed) return false;
    *id = *parsed;
    return true;
}

bool ParseLanguage(const std::string& arg, win::WORD* language) {
    char* end = nullptr;
    unsigned long v = std::strtoul(arg.c_str(), &end, 0);
    if (arg.empty() || *end != '\0' || v > 0xFFFF) return false;
    *language = static_cast<win::WORD>(v);
    return true;
}

bool VersionResource(const std::string& path, NewResource* r) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "attach-resources: cannot read %s\n", path.c_str());
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    auto description = win::version_block::ParseDescription(text.str(), &error);
    if (!description) {
        std::fprintf(stderr, "attach-resources: %s: %s\n", path.c_str(), error.c_str());
        return false;
    }
    auto block = win::version_block::Build(*description);
    if (!block) {
        std::fprintf(stderr, "attach-resources: %s: the version block is too long\n", path.c_str());
        return false;
    }
    r->type = ResourceId::Ordinal(16);
    r->name = ResourceId::Ordinal(1);
    r->language = description->language;
    r->memoryFlags = win::res::kFlagsMoveablePure;
    r->bytes = std::move(*block);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    const std::string executable = argv[1];
    std::vector<NewResource> resources;
    bool strip = false;
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--strip") {
            strip = true;
        } else if (arg == "--version-info" && i + 1 < argc) {
            NewResource r;
            if (!VersionResource(argv[++i], &r)) return 1;
            resources.push_back(std::move(r));
        } else if (arg == "--resource" && i + 4 < argc) {
            NewResource r;
            if (!ParseId(argv[i + 1], &r.type) || !ParseId(argv[i + 2], &r.name) ||
                !ParseLanguage(argv[i + 3], &r.language)) {
                std::fprintf(stderr, "attach-resources: bad resource type, name or language: %s %s %s\n",
                             argv[i + 1], argv[i + 2], argv[i + 3]);
                return 2;
            }
            r.dataFile = argv[i + 4];
            resources.push_back(std::move(r));
            i += 4;
        } else {
            return Usage();
        }
    }
    if (strip != resources.empty()) return Usage();
    std::string error;
    bool ok = strip ? win::res::StripResources(executable, &error)
                    : win::res::AttachResources(executable, resources, &error);
    if (!ok) {
        std::fprintf(stderr, "attach-resources: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
