// Private-profile (INI) files with Windows semantics, and a small INI-file object above them.
//
// Section and key names match without regard to letter case; a key that exists is replaced in
// place, a missing key is added at the end of its section, a missing section at the end of the
// file; every other line is kept byte for byte (GBK, CR LF as found). Values read lose their
// surrounding blanks and one pair of surrounding quotes. A line without '=' is no key: it is
// not listed, not read (the default comes back), but a write of its name gives it a value and
// a delete removes it. A file name without a folder ("inst.ini") is a file in C:\Windows.
#pragma once

#include <string>
#include <vector>

#include "platform/win_types.h"

namespace win {

// Copies the value of [section] key, or the default when the key (or file) is missing, into
// the buffer; returns the number of characters copied without the NUL. A value longer than the
// buffer is cut to size - 1 characters and the result is size - 1 (one less when the cut would
// split a double-byte character, which is never split). A null section lists the section
// names, a null key the keys of the section, each NUL-terminated, the list ended by a second
// NUL; a name written twice (a section in any letter case, a key within its section) is listed
// twice. A list that does not fit is cut, ends in two NULs and the result is size - 2; a list
// request on a missing file gives a single NUL, 0 and ERROR_FILE_NOT_FOUND. A missing
// key or file gives the default without its trailing blanks and ERROR_FILE_NOT_FOUND.
// Lines starting with ';' are comments; lines before the first section belong to none.
DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size,
                               LPCSTR fileName);

// Writes [section] key=value, creating the file and the section when missing (the folder must
// exist: ERROR_PATH_NOT_FOUND). A null value deletes the key; a null key deletes the whole
// section. The file is replaced as a whole (a temporary file beside it, then a rename), so it is
// never seen half-written. FALSE with GetLastError when the file cannot be read or written
// (ERROR_ACCESS_DENIED for a read-only file), the old file then unchanged; ERROR_INVALID_PARAMETER
// for a name or value with a line break, a key with '=' or starting with '[', or a section name
// with ']'; ERROR_FILE_NOT_FOUND for a null section with a key. A key starting with ';' is
// written and then reads as a comment line. (null, null, null), the request to flush the cache,
// returns FALSE as documented.
BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName);

// The class library's INI-file object: reads and writes go straight to the file.
class TIniFile {
public:
    explicit TIniFile(std::string fileName);
    const std::string& FileName() const { return fileName_; }

    std::string ReadString(const std::string& section, const std::string& key, const std::string& defaultValue) const;
    // Reads a whole number; the default when the key is missing or not a number.
    int ReadInteger(const std::string& section, const std::string& key, int defaultValue) const;
    bool ReadBool(const std::string& section, const std::string& key, bool defaultValue) const;
    // Writers raise std::runtime_error when the file cannot be written.
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void WriteInteger(const std::string& section, const std::string& key, int value);
    void WriteBool(const std::string& section, const std::string& key, bool value);
    bool SectionExists(const std::string& section) const;
    bool ValueExists(const std::string& section, const std::string& key) const;
    std::vector<std::string> ReadSections() const;
    std::vector<std::string> ReadSection(const std::string& section) const;  // key names
    void EraseSection(const std::string& section);
    void DeleteKey(const std::string& section, const std::string& key);

private:
    std::string fileName_;
};

}  // namespace win
