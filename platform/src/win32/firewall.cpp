// The firewall through its automation objects, late-bound by name as a script would use them:
// "HNetCfg.FwMgr" and "HNetCfg.FwAuthorizedApplication". The manager's
// LocalPolicy.CurrentProfile.AuthorizedApplications collection is what Windows XP SP2 and later
// honour (Vista and later turn each entry into firewall rules); the registry list that the
// stand-in keeps is read by XP alone.
#include "platform/firewall.h"

#include <string>
#include <vector>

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

// A text variant (BSTR) of the GBK text; false when it could not be allocated.
bool TextVariant(const std::string& gbk, ::VARIANT* value) {
    const std::u16string text = text::GbkToUtf16(gbk);
    ::VariantInit(value);
    value->vt = VT_BSTR;
    value->bstrVal = ::SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()), static_cast<UINT>(text.size()));
    return value->bstrVal != nullptr;
}

::HRESULT PutText(::IDispatch* object, const wchar_t* name, const std::string& gbk) {
    ::VARIANT value;
    if (!TextVariant(gbk, &value)) return E_OUTOFMEMORY;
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

// The current profile's AuthorizedApplications collection.
::HRESULT CurrentList(Object* list) {
    Object manager, policy, profile;
    ::HRESULT hr = g_factory(u"HNetCfg.FwMgr", manager.outVoid());
    if (SUCCEEDED(hr)) hr = GetObjectProperty(manager.get(), L"LocalPolicy", policy.out());
    if (SUCCEEDED(hr)) hr = GetObjectProperty(policy.get(), L"CurrentProfile", profile.out());
    if (SUCCEEDED(hr)) hr = GetObjectProperty(profile.get(), L"AuthorizedApplications", list->out());
    return hr;
}

// INetFwAuthorizedApplications::Remove: the entry of the program goes; a program without an
// entry is no error.
::HRESULT RemoveFromList(::IDispatch* list, const std::string& processImageFileName) {
    ::VARIANT argument;
    if (!TextVariant(processImageFileName, &argument)) return E_OUTOFMEMORY;
    ::DISPPARAMS params = {&argument, nullptr, 1, 0};
    const ::HRESULT hr = Invoke(list, L"Remove", DISPATCH_METHOD, &params, nullptr);
    ::VariantClear(&argument);
    return hr;
}

::HRESULT GetText(::IDispatch* object, const wchar_t* name, std::string* gbk) {
    ::DISPPARAMS none = {nullptr, nullptr, 0, 0};
    ::VARIANT result;
    ::VariantInit(&result);
    ::HRESULT hr = Invoke(object, name, DISPATCH_PROPERTYGET, &none, &result);
    if (FAILED(hr)) return hr;
    if (result.vt != VT_BSTR) {
        ::VariantClear(&result);
        return E_NOINTERFACE;
    }
    const auto* chars = reinterpret_cast<const char16_t*>(result.bstrVal);
    *gbk = text::Utf16ToGbk(std::u16string(chars, chars ? ::SysStringLen(result.bstrVal) : 0));
    ::VariantClear(&result);
    return S_OK;
}

// The programs of the collection's entries that carry the name, through the collection's
// enumerator (get__NewEnum, DISPID_NEWENUM: an IEnumVARIANT of the entries). Wine's firewall
// objects give no enumerator (E_NOTIMPL); then nothing is found by name.
::HRESULT ProgramsNamed(::IDispatch* list, const std::string& name, std::vector<std::string>* programs) {
    ::DISPPARAMS none = {nullptr, nullptr, 0, 0};
    ::VARIANT result;
    ::VariantInit(&result);
    ::HRESULT hr = list->Invoke(DISPID_NEWENUM, IID_NULL, kUserLocale, DISPATCH_PROPERTYGET | DISPATCH_METHOD, &none,
                                &result, nullptr, nullptr);
    if (FAILED(hr)) return hr;
    ::IEnumVARIANT* entries = nullptr;
    if ((result.vt == VT_UNKNOWN || result.vt == VT_DISPATCH) && result.punkVal != nullptr)
        hr = result.punkVal->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&entries));
    else
        hr = E_NOINTERFACE;
    ::VariantClear(&result);
    if (FAILED(hr)) return hr;
    ::VARIANT item;
    ::VariantInit(&item);
    ::ULONG fetched = 0;
    while (entries->Next(1, &item, &fetched) == S_OK && fetched == 1) {
        std::string entryName, program;
        if (item.vt == VT_DISPATCH && item.pdispVal != nullptr &&
            SUCCEEDED(GetText(item.pdispVal, L"Name", &entryName)) && entryName == name &&
            SUCCEEDED(GetText(item.pdispVal, L"ProcessImageFileName", &program)))
            programs->push_back(program);
        ::VariantClear(&item);
    }
    entries->Release();
    return S_OK;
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

HRESULT FwAuthorizedApplications::Remove(const std::string& processImageFileName) {
    const ::HRESULT init = ::OleInitialize(nullptr);
    Object list;
    ::HRESULT hr = CurrentList(&list);
    if (SUCCEEDED(hr)) hr = RemoveFromList(list.get(), processImageFileName);
    if (SUCCEEDED(init)) ::OleUninitialize();
    return static_cast<HRESULT>(hr);
}

HRESULT FwAuthorizedApplications::RemoveNamed(const std::string& name) {
    // The programs are collected first: removing while the enumerator walks the collection
    // would change what it walks.
    const ::HRESULT init = ::OleInitialize(nullptr);
    Object list;
    std::vector<std::string> programs;
    ::HRESULT hr = CurrentList(&list);
    if (SUCCEEDED(hr)) hr = ProgramsNamed(list.get(), name, &programs);
    for (const std::string& program : programs) {
        const ::HRESULT removed = RemoveFromList(list.get(), program);
        if (FAILED(removed)) hr = removed;
    }
    if (SUCCEEDED(init)) ::OleUninitialize();
    return static_cast<HRESULT>(hr);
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
