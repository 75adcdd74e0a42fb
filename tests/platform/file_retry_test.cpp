// The retry of a file call that another program holds: which errors are retried, the growing
// pauses and their bound, the result and last error the caller gets, the log lines; and the
// stand-in's host errors that count as a held file. The calls are fakes that fail as scripted;
// the pauses are counted, not slept.
#include <gtest/gtest.h>

#include <cerrno>
#include <numeric>
#include <string>
#include <vector>

#include "platform/file_retry.h"
#include "platform/win_types.h"

namespace {

using win::DWORD;

struct RetryCase {
    const char* name;
    std::vector<DWORD> results;  // what the attempts return, in order; the last one repeats
    DWORD expected;              // what the retry returns
    int attempts;                // how many attempts were made
    std::vector<DWORD> pauses;   // the pauses between them
};

constexpr DWORD kShare = win::ERROR_SHARING_VIOLATION;
constexpr DWORD kDenied = win::ERROR_ACCESS_DENIED;

TEST(RetryWhileLocked, RetriesOnlyAHeldFileWithGrowingPausesUpToTheirBound) {
    const std::vector<DWORD> allPauses = {100, 200, 400, 800, 1000, 1000, 1000, 500};
    const RetryCase cases[] = {
        {"succeeds at once", {win::ERROR_SUCCESS}, win::ERROR_SUCCESS, 1, {}},
        {"after three sharing violations", {kShare, kShare, kShare, win::ERROR_SUCCESS}, win::ERROR_SUCCESS, 4,
         {100, 200, 400}},
        {"access denied, then success", {kDenied, win::ERROR_SUCCESS}, win::ERROR_SUCCESS, 2, {100}},
        {"stays locked: the last error", {kShare, kShare, kShare, kShare, kShare, kShare, kShare, kShare, kDenied},
         kDenied, 9, allPauses},
        {"another error is not retried", {win::ERROR_FILE_NOT_FOUND}, win::ERROR_FILE_NOT_FOUND, 1, {}},
        {"locked, then another error ends it", {kShare, win::ERROR_DISK_FULL}, win::ERROR_DISK_FULL, 2, {100}},
    };
    for (const RetryCase& c : cases) {
        SCOPED_TRACE(c.name);
        int attempts = 0;
        std::vector<DWORD> pauses;
        std::vector<std::string> lines;
        win::LockedFilePauses timing;
        timing.sleep = [&](DWORD ms) { pauses.push_back(ms); };
        const DWORD result = win::RetryWhileLocked(
            "replace C:\\Kanvio\\Kanvio.exe",
            [&] {
                const std::size_t i = std::min<std::size_t>(static_cast<std::size_t>(attempts++), c.results.size() - 1);
                return c.results[i];
            },
            [&](const std::string& line) { lines.push_back(line); }, timing);
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(attempts, c.attempts);
        EXPECT_EQ(pauses, c.pauses);
        EXPECT_LE(std::accumulate(pauses.begin(), pauses.end(), DWORD{0}), timing.total);
        // One line before each pause, naming the call, the error and the attempt.
        ASSERT_EQ(lines.size(), c.pauses.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_NE(lines[i].find("replace C:\\Kanvio\\Kanvio.exe"), std::string::npos) << lines[i];
            EXPECT_NE(lines[i].find("error " + std::to_string(c.results[std::min(i, c.results.size() - 1)])),
                      std::string::npos)
                << lines[i];
            EXPECT_NE(lines[i].find("attempt " + std::to_string(i + 1)), std::string::npos) << lines[i];
            EXPECT_NE(lines[i].find(std::to_string(c.pauses[i]) + " ms"), std::string::npos) << lines[i];
        }
    }
}

// A call that reports FALSE and the error through GetLastError: the caller finds the call's
// error after the retries, whatever the log and the pauses did to the thread's last error.
TEST(RetryWhileLocked, ACallReportingByLastErrorKeepsItsErrorForTheCaller) {
    win::LockedFilePauses timing;
    timing.total = 300;
    timing.sleep = [](DWORD) { win::SetLastError(win::ERROR_SUCCESS); };
    int calls = 0;
    const win::BOOL ok = win::RetryCallWhileLocked(
        "read C:\\Temp\\inst.dll",
        [&] {
            ++calls;
            win::SetLastError(kShare);
            return win::FALSE;
        },
        [](const std::string&) { win::SetLastError(win::ERROR_INVALID_DATA); }, timing);
    EXPECT_FALSE(ok);
    EXPECT_EQ(win::GetLastError(), kShare);
    EXPECT_EQ(calls, 3);  // pauses of 100 and 200 ms fill the 300

    calls = 0;
    EXPECT_TRUE(win::RetryCallWhileLocked(
        "start C:\\Temp\\Brennic.exe",
        [&] {
            win::SetLastError(++calls < 2 ? kDenied : win::ERROR_SUCCESS);
            return calls < 2 ? win::FALSE : win::TRUE;
        },
        {}, timing));
    EXPECT_EQ(calls, 2);
}

#ifndef _WIN32
// Only the host errors of a file in use or refused count as held: the others fail at once
// rather than after seconds of retries.
TEST(RetryWhileLocked, TheStandInsHostErrorsThatCountAsAHeldFile) {
    const struct {
        int error;
        bool held;
    } cases[] = {
        {EBUSY, true},   {ETXTBSY, true}, {EACCES, true},  {EPERM, true},   {ENOENT, false}, {ELOOP, false},
        {EIO, false},    {EMFILE, false}, {ENFILE, false}, {EFBIG, false},  {ENOSPC, false}, {EEXIST, false},
        {EXDEV, false},  {ENOTDIR, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(win::IsLockedFileError(win::ErrorFromHostErrno(c.error)), c.held) << "errno " << c.error;
}
#endif

}  // namespace
