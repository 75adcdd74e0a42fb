#include "platform/code_page.h"

#include "system_calls.h"

namespace win {

UINT GetACP() { return ::GetACP(); }

}  // namespace win
