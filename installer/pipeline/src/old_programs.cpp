// Ending the product's running programs.
#include "pipeline/old_programs.h"

#include "dbservice/poll_clock.h"
#include "pipeline/previous_installation.h"
#include "platform/desktop_windows.h"
#include "platform/gbk.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/security.h"

namespace installer {

std::vector<OldProgram> OldProgramsToEnd(const std::string& appName) {
    return {
        {"Kanvio.exe", 1000},      {appName + ".exe", 100}, {"Backstow.exe", 100},   {"KvoMySQL.exe", 100},
        {"Tablewright.exe", 100}, {"VelmoraInst.exe", 100}, {"KvoWeChat.exe", 100},
    };
}

void KillProcessByName(const std::string& ExeName) {
    const std::string wanted = win::text::UpperAscii(ExeName);
    win::HANDLE snapshot = win::CreateToolhelp32Snapshot(win::TH32CS_SNAPPROCESS, 0);
    if (snapshot != win::INVALID_HANDLE_VALUE) {
        win::PROCESSENTRY32 entry{};
        entry.dwSize = sizeof entry;
        for (win::BOOL more = win::Process32First(snapshot, &entry); more; more = win::Process32Next(snapshot, &entry)) {
            const std::string exe = win::text::UpperAscii(entry.szExeFile);
            if (win::text::UpperAscii(win::paths::NameOf(entry.szExeFile)) != wanted && exe != wanted) continue;
            win::HANDLE process = win::OpenProcess(win::PROCESS_TERMINATE, win::FALSE, entry.th32ProcessID);
            if (process != nullptr) {
                win::TerminateProcess(process, 0);
                win::CloseHandle(process);
            }
        }
        win::CloseHandle(snapshot);
    }
    // The name is one argument of taskkill whatever it holds; a quote could end it early.
    if (ExeName.empty() || ExeName.find('"') != std::string::npos) return;
    const std::string parameters = "/f /im \"" + ExeName + "\"";
    win::ShellExecuteA(nullptr, nullptr, win::SystemProgram("taskkill.exe").c_str(), parameters.c_str(), nullptr,
                       win::SW_HIDE);
}

namespace {

// The end of a chain of window classes below `parent`; the first match at each link that leads
// on to the end (a desktop may hold several windows of the first class, Wine's own tray among
// them).
win::HWND FollowWindowChain(win::HWND parent, const std::vector<const char*>& classes, std::size_t link = 0) {
    if (link == classes.size()) return parent;
    for (win::HWND w = win::FindWindowExA(parent, nullptr, classes[link], nullptr); w != nullptr;
         w = win::FindWindowExA(parent, w, classes[link], nullptr))
        if (win::HWND end = FollowWindowChain(w, classes, link + 1)) return end;
    return nullptr;
}

// A hung tray is passed over: the sweep is a courtesy, not a step of the run.
constexpr win::UINT kMouseMoveTimeoutMs = 200;

}  // namespace

std::vector<win::HWND> FindTrayToolbars() {
    std::vector<win::HWND> toolbars;
    // The notification area: "Shell_TrayWnd" -> "TrayNotifyWnd" -> "SysPager" -> "ToolbarWindow32".
    if (win::HWND area = FollowWindowChain(nullptr, {"Shell_TrayWnd", "TrayNotifyWnd", "SysPager", "ToolbarWindow32"}))
        toolbars.push_back(area);
    // Windows 7 and later keep the icons behind the arrow in a window of their own:
    // "NotifyIconOverflowWindow" -> "ToolbarWindow32".
    if (win::HWND overflow = FollowWindowChain(nullptr, {"NotifyIconOverflowWindow", "ToolbarWindow32"}))
        toolbars.push_back(overflow);
    return toolbars;
}

void RefreshTrayIcons() {
    // The metrics as the system gives them (larger at a higher dpi setting), not a fixed 16.
    const int iconWidth = win::GetSystemMetrics(win::SM_CXSMICON);
    const int iconHeight = win::GetSystemMetrics(win::SM_CYSMICON);
    if (iconWidth <= 0 || iconHeight <= 0) return;
    for (win::HWND toolbar : FindTrayToolbars()) {
        win::RECT client{};
        if (!win::GetClientRect(toolbar, &client)) continue;
        for (int y = iconWidth / 2; y < client.bottom; y += iconHeight)
            for (int x = iconHeight / 2; x < client.right; x += iconWidth)
                win::SendMessageWithin(toolbar, win::WM_MOUSEMOVE, 0, win::MakeMousePosition(x, y), kMouseMoveTimeoutMs);
    }
}

void PreviousInstallation::StopOldPrograms() { StopOldPrograms(OldProgramsToEnd(context_.FAppName)); }

void PreviousInstallation::StopOldPrograms(const std::vector<OldProgram>& programs) {
    for (const OldProgram& program : programs) {
        KillProcessByName(program.exeName);
        PollSleep(program.pauseAfter);
    }
    RefreshTrayIcons();
}

}  // namespace installer
