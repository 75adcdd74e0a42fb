#include <gtest/gtest.h>

#include "dbupgrade/config_value.h"
#include "dbservice/db_provisioning.h"

namespace {

// The stored form, made by the configuration writer itself.
std::string Encode(const std::string& plain) { return installer::EncodeConfigValue(plain); }

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

TEST(DecodeConfigValue, ReadsTheStoredForm) {
    const std::string plain = "root-7294";  // longer than the key: byte 8 uses key byte 0 again
    EXPECT_EQ(dbupgrade::DecodeConfigValue(Encode(plain)), plain);
    EXPECT_EQ(dbupgrade::DecodeConfigValue(Lower(Encode(plain))), plain);
    EXPECT_EQ(dbupgrade::DecodeConfigValue(Encode("\xB2\xE2")), "\xB2\xE2");
    EXPECT_EQ(dbupgrade::DecodeConfigValue(""), "");
}

TEST(DecodeConfigValue, BadInputOnlyShortensTheResult) {
    const std::string stored = Encode("abcd");
    // A last odd character is ignored.
    EXPECT_EQ(dbupgrade::DecodeConfigValue(stored + "7"), "abcd");
    EXPECT_EQ(dbupgrade::DecodeConfigValue("F"), "");
    // A pair that is not hexadecimal gives nothing but uses up its key byte.
    std::string bad = stored;
    bad[2] = 'G';
    EXPECT_EQ(dbupgrade::DecodeConfigValue(bad), "acd");
    bad = stored;
    bad.replace(0, 2, " 1");
    EXPECT_EQ(dbupgrade::DecodeConfigValue(bad), "bcd");
    EXPECT_EQ(dbupgrade::DecodeConfigValue("zz!!"), "");
}

}  // namespace
