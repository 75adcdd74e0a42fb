// make-launcher: builds the launcher that a vendor ships. It copies the built launcher and
// attaches the installer (resource BRENNIC of type EXE) and the package (INST of type DLL),
// language 0x0804, keeping the launcher's own resources (its version block).
//
//   make-launcher [--launcher FILE] [--version-info DESCRIPTION] [--resource TYPE NAME FILE]...
//                 <installer> <package> <output>
//
// --version-info replaces the version block (and with it the build settings in its Comments
// value) by one built from a description file, as attach-resources reads it. --resource adds
// further carried files (the launcher writes LOGIN, ABOUT and VELMYSQL of type DLL in server
// mode 1). Paths are host paths. The output is written beside its final name and renamed over
// it only when complete; the large files are streamed, never held in memory.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/gbk.h"
#include "platform/resource_section.h"
#include "platform/version_block.h"

namespace fs = std::filesystem;
using win::res::NewResource;
using win::res::ResourceId;

namespace {

constexpr win::WORD kLanguage = 0x0804;

int Usage() {
    std::fputs("usage: make-launcher [--launcher FILE] [--version-info DESCRIPTION]\n"
               "                     [--resource TYPE NAME FILE]... <installer> <package> <output>\n",
               stderr);
    return 2;
}

struct Failure {
    std::string message;
};

ResourceId Id(const std::string& text) {
    auto id = ResourceId::FromText(win::text::Utf8ToGbk(text));
    if (!id) throw Failure{"bad resource type or name: \"" + text + "\""};
    return *id;
}

NewResource Carried(const std::string& type, const std::string& name, const std::string& file) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) throw Failure{file + ": no such file"};
    NewResource r;
    r.type = Id(type);
    r.name = Id(name);
    r.language = kLanguage;
    r.dataFile = file;
    return r;
}

NewResource VersionInfo(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Failure{path + ": cannot read the version description"};
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    auto description = win::version_block::ParseDescription(text.str(), &error);
    if (!description) throw Failure{path + ": " + error};
    auto block = win::version_block::Build(*description);
    if (!block) throw Failure{path + ": the version block is too long"};
    NewResource r;
    r.type = ResourceId::Ordinal(16);
    r.name = ResourceId::Ordinal(1);
    r.language = description->language;
    r.memoryFlags = win::res::kFlagsMoveablePure;
    r.bytes = std::move(*block);
    return r;
}

// A Windows launcher maps what it carries as part of its image, and the loader needs one free
// stretch of the process's address space for the whole image. A 32-bit process on 32-bit
// Windows has 2 GB, into which the system's DLLs, the stacks and the heaps are placed as well,
// so an image of about 1 GB or more often finds no room and the launcher does not start at all.
// The limit leaves a wide margin below that (the programs are large-address-aware, which helps
// on 64-bit Windows only). README: "Making a release".
constexpr std::uint64_t kMaxCarriedBy32BitLauncher = std::uint64_t{768} << 20;

// Whether the file is a 32-bit x86 Windows program (PE machine type 0x14c).
bool Is32BitWindowsProgram(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char header[64] = {};
    if (!in.read(reinterpret_cast<char*>(header), sizeof header) || header[0] != 'M' || header[1] != 'Z') return false;
    const std::uint32_t pe = header[60] | header[61] << 8 | header[62] << 16 | static_cast<std::uint32_t>(header[63]) << 24;
    unsigned char signature[6] = {};
    if (!in.seekg(pe) || !in.read(reinterpret_cast<char*>(signature), sizeof signature)) return false;
    return signature[0] == 'P' && signature[1] == 'E' && signature[2] == 0 && signature[3] == 0 &&
           signature[4] == 0x4c && signature[5] == 0x01;
}

std::uint64_t CarriedBytes(const std::vector<NewResource>& added) {
    std::uint64_t total = 0;
    for (const NewResource& r : added) total += r.dataFile.empty() ? r.bytes.size() : fs::file_size(r.dataFile);
    return total;
}

bool Replaces(const NewResource& r, const win::res::ResourceEntry& e) {
    return win::res::SameId(r.type, e.type) && win::res::SameId(r.name, e.name);
}

// A folder of its own for the copies of the launcher's resources; removed at the end.
class WorkFolder {
public:
    WorkFolder() {
        std::string pattern = (fs::temp_directory_path() / "make-launcher-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw Failure{"cannot create a temporary folder"};
        path_ = pattern;
    }
    ~WorkFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Copies `size` bytes at `offset` of an open file to a new file, in chunks.
void CopyRange(int fd, std::uint64_t offset, std::uint64_t size, const std::string& to) {
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    std::vector<char> buffer(1 << 20);
    while (size > 0) {
        const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(size, buffer.size()));
        const ssize_t n = ::pread(fd, buffer.data(), chunk, static_cast<off_t>(offset));
        if (n <= 0) throw Failure{"cannot read the launcher's resources"};
        out.write(buffer.data(), n);
        offset += static_cast<std::uint64_t>(n);
        size -= static_cast<std::uint64_t>(n);
    }
    if (!out.flush()) throw Failure{"cannot write " + to};
}

// The launcher's own resources that the new ones do not replace, with their data copied out.
std::vector<NewResource> KeptResources(const std::string& launcher, const std::vector<NewResource>& added,
                                       const WorkFolder& work) {
    const int fd = ::open(launcher.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw Failure{launcher + ": cannot open the launcher"};
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw Failure{launcher + ": cannot read the launcher"};
    win::res::SectionLocation location;
    const win::res::SectionStatus status = win::res::LocateSection(fd, static_cast<std::uint64_t>(st.st_size), &location);
    if (status == win::res::SectionStatus::kDamaged) throw Failure{launcher + ": its resource section is damaged"};
    if (status == win::res::SectionStatus::kNone || !(location.trailer || location.image))
        throw Failure{launcher + ": not a built launcher (it carries no resources)"};
    auto entries = win::res::ReadSection(fd, location);
    if (!entries) throw Failure{launcher + ": its resource section is damaged"};
    std::vector<NewResource> kept;
    for (const win::res::ResourceEntry& e : *entries) {
        bool replaced = false;
        for (const NewResource& r : added) replaced = replaced || Replaces(r, e);
        if (replaced) continue;
        NewResource r;
        r.type = e.type;
        r.name = e.name;
        r.language = e.language;
        r.memoryFlags = e.memoryFlags;
        r.dataFile = work.path() + "/kept-" + std::to_string(kept.size());
        CopyRange(fd, e.dataOffset, e.dataSize, r.dataFile);
        kept.push_back(std::move(r));
    }
    return kept;
}

}  // namespace

int main(int argc, char** argv) {
    std::string launcher = KANVIO_BUILT_LAUNCHER;
    std::string versionInfo;
    std::vector<std::vector<std::string>> extras;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--launcher" && i + 1 < argc) {
            launcher = argv[++i];
        } else if (arg == "--version-info" && i + 1 < argc) {
            versionInfo = argv[++i];
        } else if (arg == "--resource" && i + 3 < argc) {
            extras.push_back({argv[i + 1], argv[i + 2], argv[i + 3]});
            i += 3;
        } else if (arg == "-h" || arg == "--help") {
            Usage();
            return 0;
        } else if (!arg.empty() && arg[0] == '-') {
            return Usage();
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.size() != 3) return Usage();
    const std::string& installer = positional[0];
    const std::string& package = positional[1];
    const fs::path output = fs::absolute(positional[2]);
    const fs::path partial = output.string() + ".part";
    try {
        std::error_code ec;
        if (!fs::is_regular_file(launcher, ec)) throw Failure{launcher + ": no such launcher"};
        for (const std::string& input : {launcher, installer, package}) {
            if (fs::equivalent(input, output, ec)) throw Failure{output.string() + ": the output would replace an input"};
        }
        std::vector<NewResource> added;
        if (!versionInfo.empty()) added.push_back(VersionInfo(versionInfo));
        added.push_back(Carried("EXE", "BRENNIC", installer));
        added.push_back(Carried("DLL", "INST", package));
        for (const auto& e : extras) added.push_back(Carried(e[0], e[1], e[2]));
        if (Is32BitWindowsProgram(launcher) && CarriedBytes(added) > kMaxCarriedBy32BitLauncher) {
            throw Failure{"the installer and the package (" + std::to_string(CarriedBytes(added) >> 20) +
                          " MiB) are too large for a 32-bit launcher: it carries at most " +
                          std::to_string(kMaxCarriedBy32BitLauncher >> 20) +
                          " MiB, or 32-bit Windows cannot load it"};
        }

        WorkFolder work;
        std::vector<NewResource> resources = KeptResources(launcher, added, work);
        for (NewResource& r : added) resources.push_back(std::move(r));

        fs::remove(partial, ec);
        if (!fs::copy_file(launcher, partial, fs::copy_options::overwrite_existing, ec))
            throw Failure{partial.string() + ": " + ec.message()};
        std::string error;
        if (!win::res::AttachResources(partial.string(), resources, &error)) throw Failure{error};
        fs::rename(partial, output, ec);
        if (ec) throw Failure{output.string() + ": " + ec.message()};
        std::printf("make-launcher: wrote %s\n", output.c_str());
        return 0;
    } catch (const Failure& f) {
        std::error_code ec;
        fs::remove(partial, ec);
        std::fprintf(stderr, "make-launcher: %s\n", f.message.c_str());
        return 1;
    } catch (const std::exception& e) {
        std::error_code ec;
        fs::remove(partial, ec);
        std::fprintf(stderr, "make-launcher: %s\n", e.what());
        return 1;
    }
}
