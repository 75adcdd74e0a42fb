// Version information of files: the RT_VERSION resource (type 16, name 1), a VS_VERSIONINFO
// block in the Windows byte layout (nodes of WORD wLength, WORD wValueLength, WORD wType, a
// NUL-terminated UTF-16 key, the value and the children, each aligned to 32 bits from the
// block's start; text values counted in characters, binary ones in bytes).
#pragma once

#include "platform/win_types.h"

namespace win {

struct VS_FIXEDFILEINFO {
    DWORD dwSignature;
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);

constexpr DWORD VS_FFI_SIGNATURE = 0xFEEF04BD;
constexpr DWORD VS_FFI_STRUCVERSION = 0x00010000;
constexpr DWORD VS_FFI_FILEFLAGSMASK = 0x0000003F;
constexpr DWORD VOS__WINDOWS32 = 0x00000004;
constexpr DWORD VFT_APP = 0x00000001;
constexpr WORD VS_VERSION_INFO = 1;

// Size of the buffer GetFileVersionInfoA needs: room for the block and, after it, for the
// ANSI copies of its texts that VerQueryValueA makes. 0 when the file has none:
// ERROR_FILE_NOT_FOUND, ERROR_RESOURCE_DATA_NOT_FOUND / _TYPE_NOT_FOUND / _NAME_NOT_FOUND
// (no version resource), ERROR_BAD_FORMAT (damaged resources), ERROR_INVALID_DATA (the
// resource is no version block or its length runs past the resource). `handle` gets 0.
DWORD GetFileVersionInfoSizeA(LPCSTR fileName, DWORD* handle);

// Copies the version block into `data`. With the size from GetFileVersionInfoSizeA, the
// buffer also holds the room that VerQueryValueA needs for text values; a buffer of the
// block's length is enough for the fixed part and the translations (texts then fail), and
// nothing is written past `length`. A buffer smaller than the block fails with
// ERROR_INSUFFICIENT_BUFFER (a cut block would be read past its end).
BOOL GetFileVersionInfoA(LPCSTR fileName, DWORD handle, DWORD length, LPVOID data);

// Looks up a value in a block from GetFileVersionInfoA. "\" gives the VS_FIXEDFILEINFO;
// "\VarFileInfo\Translation" the DWORD language/code-page pairs; "\StringFileInfo\<table>\<key>"
// a text, returned in the ANSI code page (GBK) and NUL-terminated, *length counting its bytes
// with the NUL. Keys match without regard to letter case. A node without a value of its own
// (\StringFileInfo, a string table, \VarFileInfo) is found with *length 0. FALSE, *length 0 and
// *buffer untouched for a missing value, for a block whose lengths, alignment or keys are
// inconsistent (never read past the block), and for a text when the buffer has no room for its
// ANSI copy.
BOOL VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* buffer, UINT* length);

}  // namespace win
