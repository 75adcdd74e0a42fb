// The firewall exceptions through the automation objects. Recording objects stand in for the
// system's (Wine's firewall objects accept every call and keep nothing): the calls and their
// order, what a failing step gives, and that a failure leaves the install going. Then one entry
// through Wine's own objects, which must not fall back to the old registry list.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "pipeline/system_registration.h"
#include "platform/firewall.h"
#include "platform/gbk.h"
#include "platform/registry.h"

#include <oleauto.h>
#include <windows.h>

namespace {

std::vector<std::string> g_calls;            // "create X", "put Name=...", "get LocalPolicy", "call Add"
std::string g_failing;                       // the ProgID or member name that is refused
int g_living = 0;                            // recording objects not yet released
const HRESULT kDenied = static_cast<HRESULT>(0x80070005);  // E_ACCESSDENIED
std::vector<std::wstring> g_names;           // member names by DISPID

std::string Text(const wchar_t* text) {
    return win::text::Utf16ToGbk(std::u16string(reinterpret_cast<const char16_t*>(text)));
}

// An automation object that records what is done to it; every property it is asked for is
// another such object.
class Recorder final : public IDispatch {
public:
    Recorder() { ++g_living; }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (iid != IID_IUnknown && iid != IID_IDispatch) return *object = nullptr, win::E_NOINTERFACE;
        *object = static_cast<IDispatch*>(this);
        AddRef();
        return win::S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG left = --refs_;
        if (left == 0) {
            --g_living;
            delete this;
        }
        return left;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override { return *count = 0, win::S_OK; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        for (UINT i = 0; i < count; ++i) {
            ids[i] = static_cast<DISPID>(g_names.size());
            g_names.emplace_back(names[i]);
        }
        return win::S_OK;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD kind, DISPPARAMS* params, VARIANT* result,
                                     EXCEPINFO*, UINT*) override {
        const std::string name = Text(g_names.at(static_cast<std::size_t>(id)).c_str());
        if (kind & DISPATCH_PROPERTYPUT) {
            const VARIANT& v = params->rgvarg[0];
            std::string value = v.vt == VT_BSTR  ? Text(v.bstrVal)
                                : v.vt == VT_I4  ? std::to_string(v.lVal)
                                : v.vt == VT_BOOL ? (v.boolVal == VARIANT_TRUE ? "true" : "false")
                                                  : "?";
            g_calls.push_back("put " + name + "=" + value);
        } else if (kind & DISPATCH_PROPERTYGET) {
            g_calls.push_back("get " + name);
            if (name != g_failing) {
                result->vt = VT_DISPATCH;
                result->pdispVal = new Recorder;
            }
        } else {
            g_calls.push_back("call " + name);
            if (params->cArgs != 1 || params->rgvarg[0].vt != VT_DISPATCH) return DISP_E_TYPEMISMATCH;
        }
        return name == g_failing ? kDenied : win::S_OK;
    }

private:
    ULONG refs_ = 1;
};

win::HRESULT CreateRecorder(const char16_t* progId, void** dispatch) {
    const std::string name = win::text::Utf16ToGbk(progId);
    g_calls.push_back("create " + name);
    if (name == g_failing) return win::REGDB_E_CLASSNOTREG;
    *dispatch = static_cast<IDispatch*>(new Recorder);
    return win::S_OK;
}

class FirewallCalls : public ::testing::Test {
protected:
    void SetUp() override {
        g_calls.clear();
        g_failing.clear();
        previous_ = win::SetAutomationObjectFactory(CreateRecorder);
    }
    void TearDown() override {
        win::SetAutomationObjectFactory(previous_);
        EXPECT_EQ(g_living, 0) << "every object is released";
    }
    win::AutomationObjectFactory previous_ = nullptr;
};

const std::vector<std::string> kOneException = {
    "create HNetCfg.FwMgr",
    "create HNetCfg.FwAuthorizedApplication",
    "put ProcessImageFileName=D:\\诊所\\Kanvio.exe",
    "put Name=VelmoraKanvio",
    "put Scope=0",
    "put IpVersion=2",
    "put Enabled=true",
    "get LocalPolicy",
    "get CurrentProfile",
    "get AuthorizedApplications",
    "call Add",
};

TEST_F(FirewallCalls, ExceptionGoesToTheCurrentProfile) {
    installer::AddFirewallException("VelmoraKanvio", "D:\\诊所\\Kanvio.exe");
    EXPECT_EQ(g_calls, kOneException);

    g_calls.clear();
    installer::AddFirewallException("lib", "D:\\诊所\\x.dll");
    EXPECT_TRUE(g_calls.empty()) << "only programs get an exception";
}

// A refusal at any step comes back from the list and stops that entry; the exception call
// swallows it and the next exception is tried in full.
TEST_F(FirewallCalls, FailureStopsTheEntryAndNothingElse) {
    struct Case {
        const char* failing;
        HRESULT result;
        std::size_t callsMade;
    } cases[] = {
        {"HNetCfg.FwMgr", win::REGDB_E_CLASSNOTREG, 1},
        {"Scope", kDenied, 5},
        {"CurrentProfile", kDenied, 9},
        {"Add", kDenied, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        g_calls.clear();
        g_failing = c.failing;
        win::FwAuthorizedApplication entry;
        entry.ProcessImageFileName = "D:\\诊所\\Kanvio.exe";
        entry.Name = "VelmoraKanvio";
        EXPECT_EQ(win::FwAuthorizedApplications().Add(entry), static_cast<win::HRESULT>(c.result));
        EXPECT_EQ(g_calls, std::vector<std::string>(kOneException.begin(), kOneException.begin() + c.callsMade));

        g_calls.clear();
        EXPECT_NO_THROW(installer::AddFirewallException("VelmoraKanvio", "D:\\诊所\\Kanvio.exe"));
        g_failing.clear();
        installer::AddFirewallException("VelmoraKanvio", "D:\\诊所\\Kanvio.exe");
        EXPECT_EQ(g_calls.back(), "call Add");
        EXPECT_EQ(g_calls.size(), c.callsMade + kOneException.size());
    }
}

// Wine's firewall objects: the entry goes through them, and nothing is written to the registry
// list that only Windows XP reads.
TEST(FirewallSystem, EntryGoesThroughTheSystemObjects) {
    win::FwAuthorizedApplication entry;
    entry.ProcessImageFileName = "C:\\windows\\notepad.exe";
    entry.Name = "VelmoraKanvio";
    EXPECT_EQ(win::FwAuthorizedApplications().Add(entry), win::S_OK);
    win::HKEY key = nullptr;
    EXPECT_TRUE(win::RegOpenKeyExA(win::HKEY_LOCAL_MACHINE,
                                   "SYSTEM\\CurrentControlSet\\Services\\SharedAccess\\Parameters\\FirewallPolicy\\"
                                   "StandardProfile\\AuthorizedApplications\\List",
                                   0, win::KEY_READ, &key) != win::ERROR_SUCCESS)
        << "the registry list of Windows XP was written";
}

}  // namespace
