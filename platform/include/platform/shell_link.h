// The shell-link object: writes shortcut (.lnk) files in the Shell Link binary format, so that
// Windows and its tools resolve them (link info with the local base path in the ANSI and the
// UTF-16 form, working folder, arguments and description as string data).
#pragma once

#include "platform/com.h"

namespace win {

extern const CLSID CLSID_ShellLink;  // {00021401-0000-0000-C000-000000000046}
extern const IID IID_IShellLinkA;    // {000214EE-0000-0000-C000-000000000046}
extern const IID IID_IPersistFile;   // {0000010B-0000-0000-C000-000000000046}
extern const IID IID_IUnknown;       // {00000000-0000-0000-C000-000000000046}

struct IShellLinkA : IUnknown {
    virtual HRESULT SetPath(LPCSTR path) = 0;
    virtual HRESULT SetArguments(LPCSTR arguments) = 0;
    virtual HRESULT SetWorkingDirectory(LPCSTR folder) = 0;
    virtual HRESULT SetDescription(LPCSTR description) = 0;

protected:
    ~IShellLinkA() = default;
};

struct IPersistFile : IUnknown {
    // Writes the link to the file (a UTF-16 Windows path); an existing file is replaced.
    virtual HRESULT Save(const char16_t* fileName, BOOL remember) = 0;

protected:
    ~IPersistFile() = default;
};

}  // namespace win
