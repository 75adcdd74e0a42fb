// read-resource EXECUTABLE TYPE NAME
//
// Writes one resource's data to standard output, as the resource functions of a program find it
// (TYPE and NAME as attach-resources takes them: "24", "#24" or a name). Lets the build check
// what a Windows executable carries (its manifest, its version block) on the build machine.
// Exit code 1 when the file cannot be read or holds no such resource.
#include <cstdio>
#include <string>

#include "platform/paths.h"
#include "platform/resources.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: read-resource EXECUTABLE TYPE NAME\n", stderr);
        return 2;
    }
    auto id = [](std::string text) { return text.find_first_not_of("0123456789") == std::string::npos ? "#" + text : text; };
    const std::string type = id(argv[2]), name = id(argv[3]);
    win::HMODULE module = win::LoadLibraryExA(win::paths::FromHost(argv[1]).c_str(), nullptr, win::LOAD_LIBRARY_AS_DATAFILE);
    if (module == nullptr) {
        std::fprintf(stderr, "read-resource: %s cannot be read\n", argv[1]);
        return 1;
    }
    win::HRSRC found = win::FindResourceA(module, name.c_str(), type.c_str());
    win::HGLOBAL data = found != nullptr ? win::LoadResource(module, found) : nullptr;
    if (data == nullptr) {
        std::fprintf(stderr, "read-resource: %s has no resource %s of type %s\n", argv[1], argv[3], argv[2]);
        win::FreeLibrary(module);
        return 1;
    }
    std::fwrite(win::LockResource(data), 1, win::SizeofResource(module, found), stdout);
    win::FreeLibrary(module);
    return 0;
}
