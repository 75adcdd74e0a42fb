// Fixtures for resources and version blocks: .res files, executables with resources, and the
// real resource compiler (windres) for comparisons.
#pragma once

#include <string>
#include <vector>

#include "platform/resource_section.h"
#include "platform/version_block.h"

namespace testing_support {

// A record of a .res file made by hand.
struct ResRecord {
    win::res::ResourceId type;
    win::res::ResourceId name;
    win::WORD language = 0x0804;
    std::string bytes;
};

// The bytes of a .res file: the empty record, then each record with its data DWORD-aligned.
std::string ResFileBytes(const std::vector<ResRecord>& records);

// Writes a host file (parents created); with `executable` it gets the execute bits.
void WriteHostFile(const std::string& hostPath, const std::string& bytes, bool executable = false);
std::string ReadHostFile(const std::string& hostPath);

// Copies a small real host program (/bin/true) to hostPath, executable.
void CopyRealProgram(const std::string& hostPath);

// The VERSIONINFO statement of an .rc file (UTF-8) equivalent to a description.
std::string RcVersionInfo(const win::version_block::Description& description);

// Compiles an .rc text (UTF-8) to a .res file with x86_64-w64-mingw32-windres. False with the
// compiler's output in *message when it fails; HaveWindres tells whether it is installed.
bool HaveWindres();
bool CompileRc(const std::string& rcText, const std::string& resHostPath, std::string* message);

}  // namespace testing_support
