// scripts/release over a stand-in Windows build (two small mingw-w64 programs in place of the
// installer and the launcher): the signed launcher verifies against the test authority and no
// longer after one changed byte, the carried installer is signed too, SHA256SUMS holds, and the
// winget manifest names the release's hash, switches and exit codes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/resources.h"
#include "support/resource_fixtures.h"
#include "support/temp_machine.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadHostFile;
using testing_support::WriteHostFile;

int Shell(const std::string& command) { return std::system(command.c_str()); }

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
    const std::string sums = ReadHostFile(out + "/SHA256SUMS");
    for (const char* file : {"  KanvioSetup.exe\n", "  test-ca.pem\n", "  winget/Velmora.Kanvio.yaml\n"})
        EXPECT_NE(sums.find(file), std::string::npos) << file;

    // The manifest read as YAML, field by field, the hash against the file.
    const std::string check = R"(
import hashlib, sys, yaml
m = yaml.safe_load(open(sys.argv[1] + '/winget/Velmora.Kanvio.yaml', encoding='utf-8'))
i = m['Installers'][0]
want = {'ManifestType': 'singleton', 'ManifestVersion': '1.6.0', 'PackageIdentifier': 'Velmora.Kanvio',
        'PackageVersion': '6.4.9.42907'}
bad = [k for k, v in want.items() if str(m.get(k)) != v]
sha = hashlib.sha256(open(sys.argv[1] + '/KanvioSetup.exe', 'rb').read()).hexdigest().upper()
if i['InstallerSha256'] != sha: bad.append('InstallerSha256')
if (i['InstallerType'], i['Scope'], i['Architecture']) != ('exe', 'machine', 'x64'): bad.append('type')
if i['InstallerUrl'] != 'https://downloads.example/KanvioSetup.exe': bad.append('InstallerUrl')
if i['InstallerSwitches'] != {'Silent': '/VERYSILENT /NORUN', 'SilentWithProgress': '/SILENT /NORUN',
                              'Log': '/LOG="<LOGPATH>"', 'InstallLocation': '/DIR="<INSTALLPATH>"'}: bad.append('switches')
codes = {c['InstallerReturnCode']: c['ReturnResponse'] for c in i['ExpectedReturnCodes']}
if codes != {1: 'invalidParameter', 2: 'cancelledByUser', 3: 'contactSupport', 4: 'contactSupport',
             5: 'cancelledByUser', 6: 'installInProgress', 7: 'contactSupport'}: bad.append('codes')
print(' '.join(bad)); sys.exit(1 if bad else 0)
)";
    WriteHostFile(machine.root() + "/check.py", check);
    EXPECT_EQ(Shell("python3 '" + machine.root() + "/check.py' '" + out + "'"), 0);

    // One changed byte, and the signature no longer holds.
    std::string bytes = ReadHostFile(out + "/KanvioSetup.exe");
    bytes[bytes.size() / 3] ^= 0x20;
    WriteHostFile(out + "/KanvioSetup.exe", bytes);
    EXPECT_NE(Shell(verify + "'" + out + "/KanvioSetup.exe' >/dev/null 2>&1"), 0);
}

}  // namespace
