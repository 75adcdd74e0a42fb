/*
 * Turns a credential value into hexadecimal text for the configuration file.
 */
#include <cstdio>

#include "dbservice/db_provisioning.h"
#include "installer/config_value_key.h"

namespace installer {

std::string EncodeConfigValue(const std::string& Text) {
    std::string out;
    out.reserve(Text.size() * 2);
    for (std::size_t i = 0; i < Text.size(); ++i) {
        // The key repeats every eight bytes: index 8 uses key byte 0 again.
        unsigned char byte = static_cast<unsigned char>(Text[i]) ^ ConfigValueKey[i % ConfigValueKey.size()];
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", byte);
        out += hex;
    }
    return out;
}

}  // namespace installer
