// A signed Windows program given new resources: the signature no longer fits the image, so it
// goes cleanly (no stale certificate entry, no certificate bytes) and the checksum is right.
// The program is made with the mingw-w64 compiler and signed with osslsigncode and a
// throw-away certificate authority, as a vendor's release signs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/resource_section.h"
#include "platform/resources.h"
#include "support/resource_fixtures.h"
#include "support/temp_machine.h"

namespace {

using testing_support::ReadHostFile;

int Shell(const std::string& command) { return std::system(command.c_str()); }

bool HaveTools() {
    return Shell("command -v x86_64-w64-mingw32-gcc osslsigncode openssl objdump >/dev/null 2>&1") == 0;
}

std::string Output(const std::string& command, const std::string& file) {
    Shell(command + " > '" + file + "' 2>&1");
    return ReadHostFile(file);
}

TEST(SignedImage, NewResourcesDropTheSignatureAndFixTheChecksum) {
    if (!HaveTools()) GTEST_SKIP() << "the mingw-w64 compiler, osslsigncode or openssl is missing";
    testing_support::TempMachine machine;
    const std::string d = machine.root() + "/sign";
    const std::string make = "set -e; mkdir -p '" + d + "'; cd '" + d + "'; "
        "printf 'int main(void){return 0;}\\n' > p.c; x86_64-w64-mingw32-gcc -O2 p.c -o plain.exe; "
        "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj /CN=CA "
        "-addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign; "
        "openssl req -newkey rsa:2048 -nodes -keyout s.key -out s.csr -subj /CN=Signer; "
        "printf 'extendedKeyUsage=codeSigning\\nkeyUsage=digitalSignature\\n' > ext; "
        "openssl x509 -req -in s.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out s.pem -days 2 -extfile ext; "
        "osslsigncode sign -certs s.pem -key s.key -n Test -in plain.exe -out signed.exe";
    ASSERT_EQ(Shell("( " + make + " ) >/dev/null 2>&1"), 0);
    const std::string verify = "osslsigncode verify -CAfile '" + d + "/ca.pem' -in '" + d + "/signed.exe'";
    ASSERT_NE(Output(verify, d + "/before.txt").find("Signature verification: ok"), std::string::npos);

    std::string error;
    std::vector<win::res::NewResource> resources(1);
    resources[0].type = win::res::ResourceId::Ordinal(10);
    resources[0].name = *win::res::ResourceId::FromText("CARRIED");
    resources[0].bytes = std::string(5000, 'c');
    ASSERT_TRUE(win::res::AttachResources(d + "/signed.exe", resources, &error)) << error;

    const std::string after = Output(verify, d + "/after.txt");
    EXPECT_NE(after.find("No signature found"), std::string::npos) << after;
    // osslsigncode prints one "PE checksum" when the header's matches the file, and the two
    // with a warning when they differ.
    EXPECT_NE(after.find("PE checksum   : "), std::string::npos) << after;
    EXPECT_EQ(after.find("invalid PE checksum"), std::string::npos) << after;
    // The certificate table's entry is empty, and no certificate bytes stay behind the image.
    const std::string headers = Output("objdump -p '" + d + "/signed.exe'", d + "/objdump.txt");
    EXPECT_NE(headers.find("Entry 4 0000000000000000 00000000"), std::string::npos) << headers;
    EXPECT_EQ(ReadHostFile(d + "/signed.exe").find("Test"), std::string::npos);

    win::HMODULE module = win::LoadLibraryExA(("Z:" + d + "/signed.exe").c_str(), nullptr, win::LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    EXPECT_NE(win::FindResourceA(module, "CARRIED", win::RT_RCDATA), nullptr);
    win::FreeLibrary(module);
}

}  // namespace
