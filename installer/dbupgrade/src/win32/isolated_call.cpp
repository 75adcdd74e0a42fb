// Windows has no fork: the work runs in the calling process, so an error the work raises comes
// back as DbError as on Linux, but a reader that crashes ends the program.
#include "dbupgrade/isolated_call.h"

#include "dbupgrade/db_error.h"

namespace dbupgrade {

std::string RunIsolated(const std::function<std::string()>& work, const std::string&) {
    try {
        return work();
    } catch (const DbError&) {
        throw;
    } catch (const std::exception& error) {
        throw DbError(error.what());
    }
}

}  // namespace dbupgrade
