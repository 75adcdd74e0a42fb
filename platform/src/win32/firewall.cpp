// The firewall through its automation objects, late-bound by name as a script would use them:
// "HNetCfg.FwMgr" and "HNetCfg.FwAuthorizedApplication". The manager's
// LocalPolicy.CurrentProfile.AuthorizedApplications collection is what Windows XP SP2 and later
// honour (Vista and later turn each entry into firewall rules); the registry list that the
// stand-in keeps is read by XP alone.
#include "platform/firewall.h"

#include <string>

#include "platform/gbk.h"
#include "system_calls.h"

#include <oleauto.h>

namespace win {

namespace {

HRESULT CreateByProgId(const char16_t* progId, void** dispatch) {
    ::CLSID clsid;
    ::HRESULT hr = ::CLSIDFromProgID(reinterpret_cast<LPCOLESTR>(progId), &clsid);
    if (FAILED(hr)) return hr;
    return ::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IDispatch, dispatch);
}

AutomationObjectFactory g_factory = CreateByProgId;

// LOCALE_USER_DEFAULT (its macro is built from names that the platform's headers take over).
constexpr ::LCID kUserLocale = 0x0400;

// One counted reference to an automation object, released at the end of the scope.
class Object {
public:
    Object() = default;
    ~Object() {
        if (p_ != nullptr) p_->Release();
    }
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    ::IDispatch* get() const { return p_; }
    ::IDispatch** out() { return &p_; }
    void** outVoid() { return reinterpret_cast<void**>(&p_); }

private:
    ::IDispatch* p_ = nullptr;
};

::HRESULT Invoke(::IDispatch* object, const wchar_t* name, WORD kind, ::DISPPARAMS* params, ::VARIANT* result) {
    ::DISPID id = 0;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    ::HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, kUserLocale, &id);
    if (FAILED(hr)) return hr;
    return object->Invoke(id, IID_NULL, kUserLocale, kind, params, result, nullptr, nullptr);
}

::HRESULT GetObjectProperty(::IDispatch* object, const wchar_t* name, ::IDispatch** value) {
    ::DISPPARAMS none = {nullptr, nullptr, 0, 0};
    ::VARIANT result;
    ::VariantInit(&result);
    ::HRESULT hr = Invoke(object, name, DISPATCH_PROPERTYGET, &none, &result);
    if (FAILED(hr)) return hr;
    if (result.vt != VT_DISPATCH || result.pdispVal == nullptr) {
        ::VariantClear(&result);
        return E_NOINTERFACE;
    }
    *value = result.pdispVal;  // the variant's reference becomes the caller's
    return S_OK;
}

::HRESULT PutProperty(::IDispatch* object, const wchar_t* name, ::VARIANT* value) {
    ::DISPID named = DISPID_PROPERTYPUT;
    ::DISPPARAMS params = {value, &named, 1, 1};
    return Invoke(object, name, DISPATCH_PROPERTYPUT, &params, nullptr);
}

::HRESULT PutText(::IDispatch* object, const wchar_t* name, const std::string& gbk) {
    const std::u16string text = text::GbkToUtf16(gbk);
    ::VARIANT value;
    ::VariantInit(&value);
    value.vt = VT_BSTR;
    value.bstrVal = ::SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()), static_cast<UINT>(text.size()));
    if (value.bstrVal == nullptr) return E_OUTOFMEMORY;
    ::HRESULT hr = PutProperty(object, name, &value);
    ::VariantClear(&value);
    return hr;
}

::HRESULT PutNumber(::IDispatch* object, const wchar_t* name, LONG number) {
    ::VARIANT value;
    ::VariantInit(&value);
    value.vt = VT_I4;
    value.lVal = number;
    return PutProperty(object, name, &value);
}

::HRESULT PutFlag(::IDispatch* object, const wchar_t* name, bool flag) {
    ::VARIANT value;
    ::VariantInit(&value);
    value.vt = VT_BOOL;
    value.boolVal = flag ? VARIANT_TRUE : VARIANT_FALSE;
    return PutProperty(object, name, &value);
}

::HRESULT AddToCurrentProfile(const FwAuthorizedApplication& application) {
    Object manager, entry, policy, profile, list;
    ::HRESULT hr = g_factory(u"HNetCfg.FwMgr", manager.outVoid());
    if (SUCCEEDED(hr)) hr = g_factory(u"HNetCfg.FwAuthorizedApplication", entry.outVoid());
    if (SUCCEEDED(hr)) hr = PutText(entry.get(), L"ProcessImageFileName", application.ProcessImageFileName);
    if (SUCCEEDED(hr)) hr = PutText(entry.get(), L"Name", application.Name);
    if (SUCCEEDED(hr)) hr = PutNumber(entry.get(), L"Scope", application.Scope);
    if (SUCCEEDED(hr)) hr = PutNumber(entry.get(), L"IpVersion", application.IpVersion);
    if (SUCCEEDED(hr)) hr = PutFlag(entry.get(), L"Enabled", application.Enabled);
    if (SUCCEEDED(hr)) hr = GetObjectProperty(manager.get(), L"LocalPolicy", policy.out());
    if (SUCCEEDED(hr)) hr = GetObjectProperty(policy.get(), L"CurrentProfile", profile.out());
    if (SUCCEEDED(hr)) hr = GetObjectProperty(profile.get(), L"AuthorizedApplications", list.out());
    if (SUCCEEDED(hr)) {
        ::VARIANT argument;
        ::VariantInit(&argument);
        argument.vt = VT_DISPATCH;
        argument.pdispVal = entry.get();  // lent for the call
        ::DISPPARAMS params = {&argument, nullptr, 1, 0};
        hr = Invoke(list.get(), L"Add", DISPATCH_METHOD, &params, nullptr);
    }
    return hr;
}

}  // namespace

AutomationObjectFactory SetAutomationObjectFactory(AutomationObjectFactory factory) {
    AutomationObjectFactory previous = g_factory;
    g_factory = factory != nullptr ? factory : CreateByProgId;
    return previous;
}

HRESULT FwAuthorizedApplications::Add(const FwAuthorizedApplication& application) {
    if (application.ProcessImageFileName.empty()) return E_INVALIDARG;
    // COM for this call, balanced however it ends (the thread may have it already: S_FALSE).
    const ::HRESULT init = ::OleInitialize(nullptr);
    const ::HRESULT hr = AddToCurrentProfile(application);
    if (SUCCEEDED(init)) ::OleUninitialize();
    return static_cast<HRESULT>(hr);
}

}  // namespace win
