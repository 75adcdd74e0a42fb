// A fresh machine root in a temporary folder for one test; removed afterwards.
#pragma once

#include <string>

namespace testing_support {

// A temporary host folder, removed (with everything in it) by the destructor.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// A new machine root that this process uses while the object lives. Drive C: is ready.
class TempMachine {
public:
    TempMachine();
    ~TempMachine();
    const std::string& root() const { return dir_.path(); }
    // Host path of a Windows path on this machine (the folder need not exist).
    std::string Host(const std::string& windowsPath) const;
    // Adds a fixed drive backed by a folder of the machine root, optionally with fixed free space.
    void AddFixedDrive(char letter, long long freeBytes = -1) const;
    // Writes a host file (parents created) below the host path of a Windows folder.
    void WriteFile(const std::string& windowsPath, const std::string& bytes) const;

private:
    TempDir dir_;
    std::string previous_;
};

// True when the Windows calls are Wine's (never on Linux).
bool UnderWine();

// Path of the source tree and of the build tree (for fixtures and built tools).
std::string SourceDir();
std::string BuildDir();

}  // namespace testing_support
