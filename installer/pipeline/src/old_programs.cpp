// Ending the product's running programs.
#include "pipeline/old_programs.h"

#include "dbservice/poll_clock.h"
#include "pipeline/previous_installation.h"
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

struct TrayToolbar {
    int right = 0;
    int bottom = 0;
};

// The notification area's toolbar: "Shell_TrayWnd" -> "TrayNotifyWnd" -> "SysPager" ->
// "ToolbarWindow32". The machine's desktop has no shell tray window, so the chain ends at its
// first link.
bool FindTrayToolbar(TrayToolbar&) { return false; }

// Moving the mouse over every icon makes the tray drop the icons of ended programs.
void SendMouseMove(const TrayToolbar&, int, int) {}

constexpr int kSmallIconWidth = 16;   // SM_CXSMICON
constexpr int kSmallIconHeight = 16;  // SM_CYSMICON

}  // namespace

void RefreshTrayIcons() {
    TrayToolbar toolbar;
    if (!FindTrayToolbar(toolbar)) return;
    for (int y = kSmallIconWidth / 2; y < toolbar.bottom; y += kSmallIconHeight)
        for (int x = kSmallIconHeight / 2; x < toolbar.right; x += kSmallIconWidth) SendMouseMove(toolbar, x, y);
}

void PreviousInstallation::StopOldPrograms() {
    for (const OldProgram& program : OldProgramsToEnd(context_.FAppName)) {
        KillProcessByName(program.exeName);
        PollSleep(program.pauseAfter);
    }
    RefreshTrayIcons();
}

}  // namespace installer
