// scripts/release over a stand-in Windows build (two small mingw-w64 programs in place of the
// installer and the launcher): the signed launcher verifies against the test authority and no
// longer after one changed byte, the carried installer is signed too, SHA256SUMS holds, and the
// winget manifests keep the schema's rules, name the release's hash, switches (which the
// installer's parser takes) and exit codes, and the Add/Remove Programs entry that the installer
// writes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "installer/installer_settings.h"
#include "pipeline/system_registration.h"
#include "platform/gbk.h"
#include "platform/registry.h"
#include "platform/resources.h"
#include "support/machine_programs.h"
#include "support/resource_fixtures.h"
#include "support/temp_machine.h"
#include "unattended/setup_switches.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadHostFile;
using testing_support::WriteHostFile;

int Shell(const std::string& command) { return std::system(command.c_str()); }

// A command line split into arguments as the C runtime of a Windows program does it, as far as
// switches use it: blanks part arguments outside double quotes, and the quotes go.
std::vector<std::string> SplitCommandLine(const std::string& line) {
    std::vector<std::string> arguments;
    std::string current;
    bool quoted = false, any = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c == ' ' && !quoted) {
            if (any) arguments.push_back(current);
            current.clear();
            any = false;
        } else {
            current += c;
            any = true;
        }
    }
    if (any) arguments.push_back(current);
    return arguments;
}

TEST(Release, SignsTheLauncherAndDescribesIt) {
    if (Shell("command -v x86_64-w64-mingw32-gcc osslsigncode openssl python3 >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "the mingw-w64 compiler, osslsigncode, openssl or python3 is missing";
    testing_support::TempMachine machine;
    const std::string win = machine.root() + "/build-windows", out = machine.root() + "/release";
    fs::create_directories(win + "/launcher");
    fs::create_directories(win + "/demo");
    ASSERT_EQ(Shell("cd '" + win + "' && printf 'int main(void){return 0;}\\n' > p.c && "
                    "x86_64-w64-mingw32-gcc -O2 p.c -o Pellago.exe && x86_64-w64-mingw32-gcc -O2 -DB p.c -o Brennic.exe && "
                    "x86_64-w64-mingw32-gcc -O2 -DC p.c -o Clearout.exe"),
              0);
    fs::copy_file(testing_support::BuildDir() + "/launcher/pellago_version.txt", win + "/launcher/pellago_version.txt");
    fs::create_directories(win + "/installer/app");
    fs::copy_file(testing_support::BuildDir() + "/installer/app/brennic_version.txt", win + "/installer/app/brennic_version.txt");
    // A vendor's package: it must carry the removal program at its top, or the release refuses it.
    const std::string makeZip = "python3 -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1], \"w\"); "
                                "[z.writestr(n, 100000 * \"z\") for n in sys.argv[2:]]' ";
    ASSERT_EQ(Shell(makeZip + "'" + win + "/demo/inst.dll' Clearout.exe Kanvio.exe"), 0);
    ASSERT_EQ(Shell(makeZip + "'" + win + "/demo/bare.dll' Kanvio.exe"), 0);

    const std::string release = "KANVIO_HOST_BUILD='" + testing_support::BuildDir() + "' '" +
                                testing_support::SourceDir() + "/scripts/release' '" + out + "' --windows-build '" + win + "'";
    EXPECT_NE(Shell(release + " --package '" + win + "/demo/bare.dll' >/dev/null 2>&1"), 0);
    ASSERT_EQ(Shell(release + " --package '" + win + "/demo/inst.dll' --installer-url https://downloads.example/KanvioSetup.exe >/dev/null"),
              0);
    const std::string verify = "osslsigncode verify -CAfile '" + out + "/test-ca.pem' -in ";
    EXPECT_EQ(Shell(verify + "'" + out + "/KanvioSetup.exe' >/dev/null 2>&1"), 0);

    // The installer the launcher carries was signed before it was packed.
    const std::string launcher = "Z:" + out + "/KanvioSetup.exe";
    win::HMODULE module = win::LoadLibraryExA(launcher.c_str(), nullptr, win::LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    ASSERT_TRUE(win::CopyResourceToFile(module, win::FindResourceA(module, "BRENNIC", "EXE"),
                                        ("Z:" + machine.root() + "/carried.exe").c_str()));
    win::FreeLibrary(module);
    EXPECT_EQ(Shell(verify + "'" + machine.root() + "/carried.exe' >/dev/null 2>&1"), 0);

    EXPECT_EQ(Shell("cd '" + out + "' && sha256sum --quiet -c SHA256SUMS"), 0);
    const std::string manifests = out + "/winget/manifests/v/Velmora/Kanvio/6.4.9.42907";
    const std::string sums = ReadHostFile(out + "/SHA256SUMS");
    for (const std::string file : {"KanvioSetup.exe", "test-ca.pem", "Velmora.Kanvio.yaml", "Velmora.Kanvio.installer.yaml",
                                   "Velmora.Kanvio.locale.zh-CN.yaml"}) {
        const std::string listed = file.find(".yaml") == std::string::npos
                                       ? "  " + file + "\n"
                                       : "  winget/manifests/v/Velmora/Kanvio/6.4.9.42907/" + file + "\n";
        EXPECT_NE(sums.find(listed), std::string::npos) << file;
    }

    // The three manifests keep the schema's rules.
    const std::string rules = "python3 '" + testing_support::SourceDir() + "/tests/tools/winget_manifest_rules.py' ";
    EXPECT_EQ(Shell(rules + "'" + manifests + "'"), 0);

    // What the installer writes into Add/Remove Programs, its version read from the built
    // installer's own version block: the manifest must name the same entry.
    testing_support::InstallBuiltProgram(machine, "installer/app/Brennic", "C:\\Setup\\Brennic.exe");
    installer::InstallContext context;
    installer::ReadInstallerSettings("C:\\Setup\\Brennic.exe", context);
    context.PathBoxText = [] { return std::string("D:\\Kanvio"); };
    machine.AddFixedDrive('D');
    installer::RegisterProduct(context);
    const std::string uninstall = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
    const std::string key = "VelmoraKanvio诊所管家";
    const auto value = [&](const char* name) {
        win::HKEY handle = nullptr;
        char data[512] = {};
        win::DWORD size = sizeof data - 1;
        if (win::RegOpenKeyExA(win::HKEY_LOCAL_MACHINE, (uninstall + key).c_str(), 0, win::KEY_READ, &handle) == 0) {
            win::RegQueryValueExA(handle, name, nullptr, nullptr, reinterpret_cast<win::BYTE*>(data), &size);
            win::RegCloseKey(handle);
        }
        return win::text::GbkToUtf8(data);
    };

    // The manifests read as YAML, field by field; the installer's switches are written out for
    // the installer's own parser below.
    const std::string check = R"(
import hashlib, sys, yaml
d, arp_key, arp_name, arp_publisher, arp_version = sys.argv[1:6]
load = lambda f: yaml.safe_load(open(d + '/Velmora.Kanvio.' + f, encoding='utf-8'))
v, m, l = load('yaml'), load('installer.yaml'), load('locale.zh-CN.yaml')
i = m['Installers'][0]
bad = []
if (v['PackageIdentifier'], v['PackageVersion'], v['DefaultLocale']) != ('Velmora.Kanvio', '6.4.9.42907', 'zh-CN'): bad.append('version')
sha = hashlib.sha256(open(sys.argv[6] + '/KanvioSetup.exe', 'rb').read()).hexdigest().upper()
if i['InstallerSha256'] != sha: bad.append('InstallerSha256')
if (m['InstallerType'], m['Scope'], i['Architecture']) != ('exe', 'machine', 'x64'): bad.append('type')
if i['InstallerUrl'] != 'https://downloads.example/KanvioSetup.exe': bad.append('InstallerUrl')
if (m['UpgradeBehavior'], m['ElevationRequirement']) != ('install', 'elevatesSelf'): bad.append('behaviour')
codes = {c['InstallerReturnCode']: c['ReturnResponse'] for c in m['ExpectedReturnCodes']}
if codes != {1: 'invalidParameter', 2: 'cancelledByUser', 3: 'contactSupport', 4: 'contactSupport',
             5: 'cancelledByUser', 6: 'installInProgress', 7: 'contactSupport'}: bad.append('codes')
entry = {'DisplayName': arp_name, 'Publisher': arp_publisher, 'DisplayVersion': arp_version, 'ProductCode': arp_key}
if m['ProductCode'] != arp_key or m['AppsAndFeaturesEntries'] != [entry]: bad.append('AppsAndFeaturesEntries')
if (l['Publisher'], l['PackageName'], l['PackageLocale']) != ('Velmora', 'Kanvio', 'zh-CN'): bad.append('locale')
s = m['InstallerSwitches']
open(sys.argv[7], 'w', encoding='utf-8').write('\n'.join(
    [s['Silent'] + ' ' + s['Log'] + ' ' + s['InstallLocation'], s['SilentWithProgress']]) + '\n')
print(' '.join(bad)); sys.exit(1 if bad else 0)
)";
    WriteHostFile(machine.root() + "/check.py", check);
    EXPECT_EQ(Shell("python3 '" + machine.root() + "/check.py' '" + manifests + "' '" + win::text::GbkToUtf8(key) + "' '" +
                    value("DisplayName") + "' '" + value("Publisher") + "' '" + value("DisplayVersion") + "' '" + out + "' '" + machine.root() + "/switches.txt'"),
              0);
    EXPECT_EQ(value("DisplayVersion"), "6.4.9.42907");

    // The switches as winget passes them (its tokens filled in with GBK paths, as the program's
    // ANSI command line has them), split as a Windows program's command line is: the installer
    // understands them.
    std::istringstream lines(ReadHostFile(machine.root() + "/switches.txt"));
    std::string silent, withProgress;
    std::getline(lines, silent);
    std::getline(lines, withProgress);
    const auto fill = [](std::string line) {
        for (const auto& [token, text] : {std::pair<std::string, std::string>{"<LOGPATH>", "C:\\Logs\\Kanvio 安装.log"},
                                          {"<INSTALLPATH>", "D:\\诊所\\Kanvio"}})
            if (auto at = line.find(token); at != std::string::npos) line.replace(at, token.size(), text);
        return SplitCommandLine(line);
    };
    installer::SetupSwitches verySilent = installer::ParseSetupSwitches(fill(silent));
    EXPECT_EQ(verySilent.mode, installer::SetupMode::VerySilent);
    EXPECT_TRUE(verySilent.noRun);
    EXPECT_EQ(verySilent.logFile, "C:\\Logs\\Kanvio 安装.log");
    EXPECT_EQ(verySilent.dir, "D:\\诊所\\Kanvio\\");
    installer::SetupSwitches progress = installer::ParseSetupSwitches(fill(withProgress));
    EXPECT_EQ(progress.mode, installer::SetupMode::Silent);
    EXPECT_TRUE(progress.noRun);

    // The rules catch a broken manifest: each change below breaks one.
    const struct {
        const char* file;
        const char* from;
        const char* to;
    } broken[] = {
        {"installer.yaml", "ReturnResponse: installInProgress", "ReturnResponse: busy"},
        {"installer.yaml", "    InstallerSha256: ", "    InstallerSha: "},
        {"installer.yaml", "ElevationRequirement: elevatesSelf", "ElevationRequirement: admin"},
        {"locale.zh-CN.yaml", "PackageVersion: '6.4.9.42907'", "PackageVersion: '6.4.9.1'"},
        {"yaml", "ManifestVersion: 1.6.0", "ManifestVersion: 1.6"},
        {"locale.zh-CN.yaml", "PackageUrl: http", "PackageUrl: ftp"},
    };
    for (const auto& b : broken) {
        const std::string copy = machine.root() + "/broken/manifests/v/Velmora/Kanvio/6.4.9.42907";
        fs::remove_all(machine.root() + "/broken");
        fs::create_directories(copy);
        for (const auto& entry : fs::directory_iterator(manifests)) fs::copy_file(entry.path(), copy + "/" + entry.path().filename().string());
        const std::string file = copy + "/Velmora.Kanvio." + b.file;
        std::string text = ReadHostFile(file);
        const std::size_t at = text.find(b.from);
        ASSERT_NE(at, std::string::npos) << b.from;
        WriteHostFile(file, text.replace(at, std::strlen(b.from), b.to));
        EXPECT_NE(Shell(rules + "'" + copy + "' >/dev/null"), 0) << b.to;
    }

    // One changed byte, and the signature no longer holds.
    std::string bytes = ReadHostFile(out + "/KanvioSetup.exe");
    bytes[bytes.size() / 3] ^= 0x20;
    WriteHostFile(out + "/KanvioSetup.exe", bytes);
    EXPECT_NE(Shell(verify + "'" + out + "/KanvioSetup.exe' >/dev/null 2>&1"), 0);
}

}  // namespace
