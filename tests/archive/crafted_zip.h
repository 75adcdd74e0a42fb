// Archives with exactly the entries a test needs, names and passwords included, written with
// libzip (names the tools would refuse to store, raw GBK names, per-entry passwords), and
// damage done to one entry's stored data.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

struct CraftedEntry {
    std::string name;      // raw name bytes as stored
    std::string data;
    std::string password;  // empty: not encrypted
    bool symlink = false;  // stored as a Unix symbolic link whose target is `data`
};

void WriteCraftedZip(const std::string& hostPath, const std::vector<CraftedEntry>& entries);

// An entry stored (not compressed, not encrypted) exactly as given: the name bytes, the UTF-8
// flag (general purpose bit 11) and the extra field bytes, in the local and the central header.
struct StoredEntry {
    std::string name;  // raw name bytes
    std::string data;
    bool utf8Flag = false;
    std::string extra;
};

void WriteStoredZip(const std::string& hostPath, const std::vector<StoredEntry>& entries);

// An Info-ZIP Unicode Path extra field (0x7075, version 1) carrying utf8Name, with the CRC-32
// of the raw name it stands for.
std::string UnicodePathField(const std::string& rawName, const std::string& utf8Name);

// The general purpose flags of each entry's central header, by raw name, in archive order.
std::vector<std::pair<std::string, unsigned>> CentralFlags(const std::string& hostPath);

// Flips bytes in the middle of the stored data of the entry with this raw name.
void DamageEntryData(const std::string& hostPath, const std::string& name);

// The raw names of the archive's entries in their stored order.
std::vector<std::string> EntryNamesOf(const std::string& hostPath);

// Runs a shell command; returns its exit status.
int RunShell(const std::string& command);

// Host file helpers.
std::string ReadHostFile(const std::string& hostPath);
void WriteHostFile(const std::string& hostPath, const std::string& bytes);

// Every file below a host folder, sorted: relative path ('/') and content (beyond 64 bytes: its
// size and hash). Temporary files included.
std::vector<std::pair<std::string, std::string>> TreeOf(const std::string& hostFolder);

}  // namespace testing_support
