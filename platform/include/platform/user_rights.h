// The rights the running program has on the machine.
//
// On Windows: membership of the local Administrators group that the process's token grants. With
// UAC on, a program started without elevation holds that membership for denial only and gets
// FALSE; with the manifest's "requireAdministrator" Windows elevates it first. On the stand-in:
// TRUE unless the machine's user is a standard user (machine::SetStandardUser).
#pragma once

#include "platform/win_types.h"

namespace win {

BOOL IsUserAnAdmin();

namespace machine {

// Stand-in only: makes the machine's user a standard user (or an administrator again) for every
// process of the machine, as the file "standard-user" in the machine root records it.
void SetStandardUser(bool standard);

}  // namespace machine

}  // namespace win
