// How the launcher tells a failed start-up (it could not unpack or start the installer). A user
// at the screen gets a message box that names the launcher's always-on log; a deployment tool
// that started it silently gets the exit code, the reason on standard error and, when the
// command line names an installer log (/LOG="file"), the reason in that log, which the
// installer never got to write. The always-on log (common/run_logs.h) gets the reason either way.
#pragma once

#include <string>
#include <vector>

namespace launcher {

// Whether the command line allows a message box: not with /SILENT, /VERYSILENT, /WHATIF or
// /SUPPRESSMSGBOXES (without regard to case).
bool MayShowMessages(const std::vector<std::string>& arguments);

// The /LOG file of the command line, if any (GBK, as given).
std::string LogFileOf(const std::vector<std::string>& arguments);

// One line of the launcher's own for the log (UTF-8): the local time now, "Pellago: " and the
// text (GBK), a built-in password in it masked.
std::string LogLine(const std::string& text);

// Appends lines made by LogLine to the log file in the installer's log format (UTF-8 with a
// byte order mark, CR LF). False when the file cannot be written.
bool AppendLinesToLog(const std::string& logFile, const std::vector<std::string>& lines);

// Appends the reason (GBK) to the log file as time-stamped lines, one for each of its lines,
// followed by the exit code line. False when the file cannot be written.
bool AppendToLog(const std::string& logFile, const std::string& reason, int exitCode);

// Writes the launcher's own log of a failed start-up into the always-on log folder: the retries
// noted on the way (LogLine lines), the reason and the exit code, as AppendToLog writes them.
// Returns its path, empty when it cannot be made.
std::string LogFailure(const std::vector<std::string>& retries, const std::string& reason, int exitCode);

// The reason of a failure (GBK) with a last line that names the log, when there is one.
std::string WithLogLine(const std::string& reason, const std::string& logFile);

}  // namespace launcher
