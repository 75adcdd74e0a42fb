// Elevation as Windows decides it: the token's membership of BUILTIN\Administrators, which a
// filtered (not elevated) token of an administrator holds for denial only.
#include "platform/user_rights.h"

#include "system_calls.h"

namespace win {

BOOL IsUserAnAdmin() {
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    if (!::AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                    &administrators))
        return FALSE;
    ::BOOL member = FALSE;
    if (!::CheckTokenMembership(nullptr, administrators, &member)) member = FALSE;
    ::FreeSid(administrators);
    return member ? TRUE : FALSE;
}

}  // namespace win
