// How long the installer waits for a service to reach the state it asked for. A service reports
// how it is getting on: its state, a checkpoint it raises at each step of a long start or stop,
// and a wait hint, the time within which its next report is due. The wait looks once a second
// (PollSleep) and measures its time on the poll clock (PollTime).
//
// The first 15 seconds are waited whatever the service reports, as the installer always has.
// Beyond them the wait goes on only while the service is pending and reports progress: a new
// state or checkpoint seen no longer ago than its wait hint. It never goes on beyond a bound,
// however steadily the service reports. A service that is stopped will not start, pause or
// continue by itself: a wait for any other state ends as soon as it is seen stopped.
#pragma once

#include <functional>

#include "platform/services.h"
#include "platform/win_types.h"

namespace installer {

struct ServiceWaitLimits {
    win::ULONGLONG grace;  // waited for whatever the service reports
    win::ULONGLONG bound;  // never waited longer
};

// A first start of the database server on an old clinic disk, or while a virus scanner reads
// its program, takes far longer than the 15 seconds.
inline constexpr ServiceWaitLimits kServiceStartWait{15000, 3 * 60 * 1000};
// The database server writes out its whole buffer pool before it stops; a large database takes
// minutes.
inline constexpr ServiceWaitLimits kServiceStopWait{15000, 10 * 60 * 1000};
// Pause and continue (the installer does not use them): the 15 seconds alone.
inline constexpr ServiceWaitLimits kServicePauseWait{15000, 15000};

// Called before each pause of a wait that goes on, with the milliseconds waited so far, so that
// the caller can show that it waits and keep its window answering.
using ServiceWaitObserver = std::function<void(win::ULONGLONG waited)>;

// Decides, look by look, whether a service that is not yet in the target state is still worth
// waiting for (the rules at the top of this file).
class PendingWatch {
public:
    PendingWatch(win::DWORD target, ServiceWaitLimits limits) : target_(target), limits_(limits) {}

    // One look at the service, `elapsed` milliseconds after the wait began; `status` is null
    // when the service could not be queried (a look without progress). True while the wait
    // goes on.
    bool KeepWaiting(const win::SERVICE_STATUS* status, win::ULONGLONG elapsed);

private:
    win::DWORD target_;
    ServiceWaitLimits limits_;
    bool seen_ = false;  // a state and checkpoint have been seen
    win::DWORD state_ = 0;
    win::DWORD checkpoint_ = 0;
    win::ULONGLONG progressAt_ = 0;  // when the state or the checkpoint last changed
};

}  // namespace installer
