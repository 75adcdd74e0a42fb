// The setup log of /LOG=: one time-stamped line for every status text, question with its
// answer, dialog text, and for the outcome and the exit code. Every run also writes the same
// lines to a log of its own in the always-on log folder (common/run_logs.h), with or without
// /LOG=, in the window as in the silent modes. Each file is UTF-8 with a byte
// order mark (Notepad reads it so); each line is written through at once, so a run that is
// ended midway leaves every line up to that point. The package and database passwords never
// reach the file: any text holding one has it masked (common/masked_secrets.h).
#pragma once

#include <string>

#include "platform/win_types.h"

namespace installer {

class SetupLog {
public:
    SetupLog() = default;
    ~SetupLog();
    SetupLog(const SetupLog&) = delete;
    SetupLog& operator=(const SetupLog&) = delete;

    // Creates (or replaces) the file, a Windows path; with append, keeps what the file holds and
    // adds the lines after it. False with the system's error code in *error when it cannot be
    // made.
    bool Open(const std::string& path, win::DWORD* error, bool append = false);
    bool IsOpen() const { return file_ != nullptr; }

    // Makes this run's always-on log and writes every later line to it as well. Without a log
    // folder the run goes on without the copy (RunLogPath() stays empty).
    void OpenRunLog();
    // The always-on log's Windows path, empty when there is none.
    const std::string& RunLogPath() const { return runLogPath_; }

    // One line: local time "yyyy-mm-dd hh:mm:ss.mmm", a blank, the GBK text converted to UTF-8,
    // line breaks inside it turned into blanks, to each open file.
    void Line(const std::string& gbkText);

private:
    win::HANDLE file_ = nullptr;
    win::HANDLE runLog_ = nullptr;
    std::string runLogPath_;
};

}  // namespace installer
