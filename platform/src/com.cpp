/*
 * Counts OLE initializations for each thread and creates shell link objects only while the calling
 * thread's count is above zero. Each OleInitialize raises the count, even when it returns S_FALSE,
 * and so needs its own OleUninitialize.
 */
#include "platform/com.h"

#include "platform/shell_link.h"

namespace win {

namespace {
thread_local int ole_depth = 0;
}

HRESULT CreateShellLinkObject(const IID& iid, void** object);  // shell_link.cpp

HRESULT OleInitialize(void*) { return ole_depth++ == 0 ? S_OK : S_FALSE; }

void OleUninitialize() {
    // Surplus calls are ignored, so the count never goes negative.
    if (ole_depth > 0) --ole_depth;
}

HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, DWORD, const IID& iid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (ole_depth == 0) return CO_E_NOTINITIALIZED;
    if (outer != nullptr) return E_INVALIDARG;  // aggregation is not offered
    if (clsid == CLSID_ShellLink) return CreateShellLinkObject(iid, object);
    return REGDB_E_CLASSNOTREG;
}

}  // namespace win
