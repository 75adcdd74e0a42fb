// The stand-in's record of the moves and deletions that Windows makes at the next restart.
#pragma once

#include "platform/win_types.h"

namespace win::detail {

// MoveFileExA with MOVEFILE_DELAY_UNTIL_REBOOT: checks the flags and the file as Windows does,
// then appends the pair to the Session Manager's PendingFileRenameOperations.
BOOL RecordMoveAtRestart(LPCSTR existingPath, LPCSTR newPath, DWORD flags);

}  // namespace win::detail
