/*
 * Answers whether the user is an administrator from the mere existence of a marker file, which
 * SetStandardUser creates or removes.
 */
#include "platform/user_rights.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/machine.h"

namespace win {

namespace {

std::string MarkerPath() { return machine::StatePath("standard-user"); }

}  // namespace

BOOL IsUserAnAdmin() {
    std::error_code ec;
    // A failed check reads as no marker, hence administrator.
    return std::filesystem::exists(MarkerPath(), ec) ? FALSE : TRUE;
}

namespace machine {

void SetStandardUser(bool standard) {
    if (standard) {
        std::ofstream(MarkerPath()).put('\n');
    } else {
        std::error_code ec;
        std::filesystem::remove(MarkerPath(), ec);
    }
}

}  // namespace machine

}  // namespace win
