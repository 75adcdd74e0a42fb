// The stand-in's named mutex across the machine's processes: another process sees it while its
// creator lives, a killed creator leaves nothing behind, and a program the creator starts does
// not keep it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/handles.h"
#include "platform/sync.h"
#include "support/host_files.h"
#include "support/temp_machine.h"

namespace {

constexpr char kName[] = "Global\\KanvioSyncTest";

// Whether a fresh CreateMutexA of kName finds the object, asked in a process of its own.
bool ExistsForAnotherProcess() {
    const pid_t pid = fork();
    if (pid == 0) {
        win::HANDLE h = win::CreateMutexA(nullptr, win::FALSE, kName);
        _exit(h == nullptr ? 2 : win::GetLastError() == win::ERROR_ALREADY_EXISTS ? 1 : 0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 2);
    return WIFEXITED(status) && WEXITSTATUS(status) == 1;
}

TEST(NamedMutex, LivesAsLongAsItsCreatorAcrossProcesses) {
    testing_support::TempMachine machine;
    EXPECT_FALSE(ExistsForAnotherProcess());

    win::HANDLE mine = win::CreateMutexA(nullptr, win::TRUE, kName);
    ASSERT_NE(mine, nullptr);
    EXPECT_TRUE(ExistsForAnotherProcess());
    // A program started while the object exists does not keep it once its creator lets go.
    const pid_t program = fork();
    if (program == 0) {
        execl("/bin/sleep", "sleep", "30", nullptr);
        _exit(127);
    }
    usleep(300000);  // until the child runs the program (before that it is a copy of this process)
    win::CloseHandle(mine);
    EXPECT_FALSE(ExistsForAnotherProcess());
    kill(program, SIGKILL);
    waitpid(program, nullptr, 0);

    // A creator that is killed leaves no object behind.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        win::CreateMutexA(nullptr, win::TRUE, kName);
        (void)!write(ready[1], "x", 1);
        pause();
        _exit(0);
    }
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    EXPECT_TRUE(ExistsForAnotherProcess());
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    EXPECT_FALSE(ExistsForAnotherProcess());
    close(ready[0]);
    close(ready[1]);
}

// Asking whether a mutex exists leaves the machine root as it was, whether or not it exists.
TEST(NamedMutex, OpenWritesNothing) {
    testing_support::TempMachine machine;
    constexpr win::DWORD kSynchronize = 0x00100000;
    const auto before = testing_support::SnapshotTree(machine.root());
    EXPECT_EQ(win::OpenMutexA(kSynchronize, win::FALSE, kName), nullptr);
    EXPECT_EQ(testing_support::SnapshotTree(machine.root()), before);

    win::HANDLE mine = win::CreateMutexA(nullptr, win::TRUE, kName);
    ASSERT_NE(mine, nullptr);
    const auto held = testing_support::SnapshotTree(machine.root());
    win::HANDLE opened = win::OpenMutexA(kSynchronize, win::FALSE, kName);
    EXPECT_NE(opened, nullptr);
    win::CloseHandle(opened);
    EXPECT_EQ(testing_support::SnapshotTree(machine.root()), held);
    // The open handle took no part in the object: with the creator's handle gone it is gone.
    win::CloseHandle(mine);
    EXPECT_EQ(win::OpenMutexA(kSynchronize, win::FALSE, kName), nullptr);
    EXPECT_FALSE(ExistsForAnotherProcess());
}

}  // namespace
