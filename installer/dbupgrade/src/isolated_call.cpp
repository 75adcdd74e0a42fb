/*
 * Runs work in a forked child and brings its text back through a pipe, so a crash there ends only
 * the child and reaches the caller as DbError. The reply starts with K before a result or E before
 * an error message.
 */
#include "dbupgrade/isolated_call.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "dbupgrade/db_error.h"

namespace dbupgrade {
namespace {

bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A write may take only part of the bytes; the rest follows from done.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::string RunIsolated(const std::function<std::string()>& work, const std::string& crashMessage) {
    int fds[2];
    if (::pipe(fds) != 0) throw DbError("Cannot create a pipe for the script store reader");
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        throw DbError("Cannot start the script store reader");
    }
    if (pid == 0) {
        ::close(fds[0]);
        std::string reply;
        try {
            reply = "K" + work();
        } catch (const std::exception& error) {
            reply = std::string("E") + error.what();
        }
        const bool written = WriteAll(fds[1], reply);
        ::close(fds[1]);
        // No exit handlers: the child shares the parent's open objects and must not flush or free them.
        ::_exit(written ? 0 : 1);
    }
    ::close(fds[1]);
    // Read to the end before waiting: a reply larger than the pipe's buffer would block the child
    // in write while the parent waited for its exit.
    std::string reply;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        reply.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // The exit status is checked first, since a partial reply can also start with K. An empty
    // result still arrives as "K".
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || reply.empty()) throw DbError(crashMessage);
    if (reply[0] == 'E') throw DbError(reply.substr(1));
    return reply.substr(1);
}

}  // namespace dbupgrade
