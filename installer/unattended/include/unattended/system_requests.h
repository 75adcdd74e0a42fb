// What the operating system asks of the running installer: to end (a termination request), and
// to let the user's session end (log-off, shut-down, a Windows Update restart).
//
// On Windows the installer is a GUI program without a console, so it hears both as window
// messages: `taskkill` without /f, which deployment tools use on a time-out, posts WM_CLOSE to
// the program's top-level windows; log-off and shut-down send WM_QUERYENDSESSION, then
// WM_ENDSESSION. The installer therefore owns a top-level window of its own in every mode
// (hidden; also with /VERYSILENT, where no other window exists), made by WatchSystemRequests on
// the GUI thread. Its messages arrive whenever that thread processes messages: in the window's
// event loop, and at every ReceiveSystemRequests (the run's pending-events calls). On Linux a
// termination request is SIGTERM or SIGINT, and no session ends under the installer.
#pragma once

#include <functional>
#include <string>

namespace installer {

// From now on a termination request sets CancelRequested(); a second one ends the process at
// once with `secondRequestExitCode`. When the session ends although the installer was asked
// (WM_ENDSESSION with TRUE: the user chose to end it anyway, or a forced end), `sessionEnded`
// runs and should end the process; Windows ends it soon after in any case. Call once.
void WatchSystemRequests(int secondRequestExitCode, std::function<void()> sessionEnded);
bool CancelRequested();

// The session's end only (the installer without switches, whose window hears WM_CLOSE itself):
// `sessionEnded` as above; termination requests are left to the program's own windows.
void WatchSessionEnd(std::function<void()> sessionEnded);

// Lets the requests that wait for the installer's own window arrive now.
void ReceiveSystemRequests();

// While one lives, a request to end the session is refused and Windows shows `gbkReason` in
// its list of programs that prevent the shut-down; the session may end again once it is gone.
class SessionEndBlock {
public:
    explicit SessionEndBlock(const std::string& gbkReason);
    ~SessionEndBlock();
    SessionEndBlock(const SessionEndBlock&) = delete;
    SessionEndBlock& operator=(const SessionEndBlock&) = delete;
};

// The reason shown while an install run changes the machine.
extern const char* const kInstallingReason;

}  // namespace installer
