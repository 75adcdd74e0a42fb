// The platform's shell-link interfaces carry the calls the programs make; here each object holds
// the system's shell link and passes every call to it.
#include "platform/shell_link.h"
#include "system_calls.h"

#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>

namespace win {

const CLSID CLSID_ShellLink = {0x00021401, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IShellLinkA = {0x000214EE, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IPersistFile = {0x0000010B, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

namespace {

// One object with two interfaces and one reference count. It takes over the references to both
// system interfaces that it is constructed with, without adding its own, and gives them up in the
// destructor.
class ShellLink final : public IShellLinkA, public IPersistFile {
public:
    ShellLink(::IShellLinkA* link, ::IPersistFile* file) : link_(link), file_(file) {}

    HRESULT QueryInterface(const IID& iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        // The casts matter because the two bases lie at different addresses in the object.
        // IUnknown is answered with the IShellLinkA base each time, so callers can compare
        // identities.
        if (iid == IID_IShellLinkA || iid == IID_IUnknown) *object = static_cast<IShellLinkA*>(this);
        else if (iid == IID_IPersistFile) *object = static_cast<IPersistFile*>(this);
        else return *object = nullptr, E_NOINTERFACE;
        ++refs_;
        return S_OK;
    }
    DWORD AddRef() override { return ++refs_; }
    DWORD Release() override {
        // The count is copied first, since refs_ is gone after the delete.
        DWORD left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT SetPath(LPCSTR path) override { return link_->SetPath(path); }
    HRESULT SetArguments(LPCSTR arguments) override { return link_->SetArguments(arguments); }
    HRESULT SetWorkingDirectory(LPCSTR folder) override { return link_->SetWorkingDirectory(folder); }
    HRESULT SetDescription(LPCSTR description) override { return link_->SetDescription(description); }
    HRESULT Save(const char16_t* fileName, BOOL remember) override {
        return file_->Save(reinterpret_cast<LPCOLESTR>(fileName), remember);
    }

private:
    // Private, so the object cannot live on the stack or be deleted from outside; Release is the
    // way to end it.
    ~ShellLink() {
        file_->Release();
        link_->Release();
    }
    // Starts at 1 for the creator, who must release that reference.
    DWORD refs_ = 1;
    ::IShellLinkA* link_;
    ::IPersistFile* file_;
};

}  // namespace

// Must succeed on a thread before that thread calls CoCreateInstance, and each success is paired
// with OleUninitialize.
HRESULT OleInitialize(void* reserved) { return ::OleInitialize(reserved); }
void OleUninitialize() { ::OleUninitialize(); }

// Creates shell links and nothing else; another class gives REGDB_E_CLASSNOTREG. *object is null
// after every failure past the first check.
HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, DWORD context, const IID& iid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (outer != nullptr) return E_INVALIDARG;  // aggregation is not offered
    if (!(clsid == CLSID_ShellLink)) return REGDB_E_CLASSNOTREG;
    ::IShellLinkA* link = nullptr;
    HRESULT hr = ::CoCreateInstance(::CLSID_ShellLink, nullptr, context, ::IID_IShellLinkA, reinterpret_cast<void**>(&link));
    if (FAILED(hr)) return hr;
    ::IPersistFile* file = nullptr;
    hr = link->QueryInterface(::IID_IPersistFile, reinterpret_cast<void**>(&file));
    if (FAILED(hr)) {
        // No ShellLink owns the system's link yet, so it is released by hand.
        link->Release();
        return hr;
    }
    auto* ours = new ShellLink(link, file);
    // The count goes from 1 to 2 here and back to 1 with Release, leaving the caller's reference.
    // If iid is not supported it goes from 1 to 0, which deletes the object and releases both
    // system interfaces.
    hr = ours->QueryInterface(iid, object);
    ours->Release();
    return hr;
}

}  // namespace win
