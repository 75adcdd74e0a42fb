// Deleting chosen files of a folder tree while its folders stay.
#pragma once

#include <functional>
#include <string>

#include "platform/find.h"

namespace installer {

// Deletes every file below the folder (given with its trailing backslash), in all subfolders,
// for which doomed holds; folders stay, and a folder link is never entered.
void DeleteFilesBelow(const std::string& folder, const std::function<bool(const win::TSearchRec&)>& doomed);

}  // namespace installer
