/*
 * Runs a shell file operation through a system structure filled field by field, then copies back
 * the aborted flag. Name mappings never reach the caller: those the system made are freed here and
 * the caller's field becomes null.
 */
#include "platform/shell_file_operation.h"
#include "system_calls.h"

#include <shellapi.h>

namespace win {

int SHFileOperationA(SHFILEOPSTRUCTA* operation) {
    if (operation == nullptr) return ERROR_INVALID_PARAMETER;
    ::SHFILEOPSTRUCTA system{};
    system.hwnd = static_cast<::HWND>(operation->hwnd);
    system.wFunc = operation->wFunc;
    system.pFrom = operation->pFrom;
    system.pTo = operation->pTo;
    system.fFlags = operation->fFlags;
    system.lpszProgressTitle = operation->lpszProgressTitle;
    int result = ::SHFileOperationA(&system);
    operation->fAnyOperationsAborted = system.fAnyOperationsAborted;
    operation->hNameMappings = nullptr;
    if (system.hNameMappings != nullptr) ::SHFreeNameMappings(system.hNameMappings);
    return result;
}

}  // namespace win
