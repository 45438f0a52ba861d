/*
 * Starts a program through posix_spawn with its standard input, output and error bound to three
 * pipes, keeping this process's ends in Platform. Wait polls all three together: it feeds the
 * input in nonblocking writes while draining both outputs, so no pipe fills and stalls the child
 * while another is being waited on. Once both outputs reach end-of-file it reaps the child with
 * waitpid and keeps the exit code or signal. The destructor kills and reaps a child that was never
 * waited for, then closes whatever descriptors remain open.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <mutex>

#include "support/child_process.h"

// Passed to posix_spawn, so the child inherits this process's environment as it stands.
extern char** environ;

namespace kavuro::test {

// Each descriptor is -1 when never opened or already closed; waited stops the destructor from
// reaping the child a second time.
struct ChildProcess::Platform {
    std::string input;
    pid_t pid = -1;
    bool waited = false;
    int inFd = -1;
    int outFd = -1;
    int errFd = -1;
    ChildResult result;
};

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           std::string input)
    : platform_(std::make_unique<Platform>()) {
    // A child that stops reading its input must not end the test with SIGPIPE.
    static std::once_flag ignorePipeSignal;
    std::call_once(ignorePipeSignal, [] { ::signal(SIGPIPE, SIG_IGN); });
    Platform& p = *platform_;
    p.input = std::move(input);
    int in[2], out[2], err[2];
    // O_CLOEXEC keeps these ends out of any program exec'd later; the dup2 actions still give the
    // child its copies on 0, 1 and 2, because a dup2 target does not inherit close-on-exec.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 ||
        ::pipe2(err, O_CLOEXEC) != 0) {
        // Returns with pid still -1, so Started() reports false.
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    // argv[0] is the program path itself; argv points into the strings of all, which must stay
    // alive until posix_spawn returns, and the list ends with a null pointer.
    std::vector<std::string> all{program};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : all) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    // A failed spawn leaves pid at -1, so Started() reports false; the pipes are still set up, and
    // Wait then sees both outputs at end-of-file at once.
    if (posix_spawn(&p.pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
        p.pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    // The parent's copies of the child's ends are closed just above, so the outputs reach
    // end-of-file when the child exits; the input is made nonblocking so that a write hands over
    // only what the pipe takes and Wait goes back to polling.
    p.inFd = in[1];
    p.outFd = out[0];
    p.errFd = err[0];
    ::fcntl(p.inFd, F_SETFL, O_NONBLOCK);
}

ChildProcess::~ChildProcess() {
    Platform& p = *platform_;
    // Killed and then reaped through Wait, so no zombie is left behind.
    if (p.pid > 0 && !p.waited) {
        ::kill(p.pid, SIGKILL);
        Wait();
    }
    for (int fd : {p.inFd, p.outFd, p.errFd}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

bool ChildProcess::Started() const {
    return platform_->pid > 0;
}

void ChildProcess::Signal(int signal) {
    ::kill(platform_->pid, signal);
}

ChildResult ChildProcess::Wait() {
    Platform& p = *platform_;
    std::size_t fed = 0;
    while (p.outFd >= 0 || p.errFd >= 0) {
        std::vector<pollfd> fds;
        if (p.inFd >= 0) {
            fds.push_back({p.inFd, POLLOUT, 0});
        }
        for (int fd : {p.outFd, p.errFd}) {
            if (fd >= 0) {
                fds.push_back({fd, POLLIN, 0});
            }
        }
        // Closing the input once everything is fed (at once when the input is empty) gives the
        // child end-of-file; continue rebuilds the poll set, because fds already holds the
        // descriptor just closed.
        if (p.inFd >= 0 && fed == p.input.size()) {
            ::close(p.inFd);
            p.inFd = -1;
            continue;
        }
        // On EINTR every revents stays 0 and the loop simply polls again; any other error stops
        // gathering and goes on to reaping.
        if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) {
            break;
        }
        for (const pollfd& polled : fds) {
            if (polled.revents == 0) {
                continue;
            }
            if (polled.fd == p.inFd) {
                const ssize_t n = ::write(p.inFd, p.input.data() + fed, p.input.size() - fed);
                if (n > 0) {
                    fed += static_cast<std::size_t>(n);
                } else {
                    // A failed or empty write, such as EPIPE once the child's read end is closed
                    // (SIGPIPE is ignored), counts the rest as fed, so the next pass closes the
                    // pipe.
                    fed = p.input.size();  // the child stopped reading
                }
                continue;
            }
            std::array<char, 4096> buffer{};
            // POLLHUP lands here too; any data left in the pipe is read first, and a later read of
            // 0 closes that output.
            const ssize_t n = ::read(polled.fd, buffer.data(), buffer.size());
            std::string& into = polled.fd == p.outFd ? p.result.out : p.result.err;
            if (n > 0) {
                into.append(buffer.data(), static_cast<std::size_t>(n));
            } else {
                ::close(polled.fd);
                (polled.fd == p.outFd ? p.outFd : p.errFd) = -1;
            }
        }
    }
    int status = 0;
    // waitpid is restarted when a signal interrupts it.
    while (::waitpid(p.pid, &status, 0) < 0 && errno == EINTR) {
    }
    p.waited = true;
    // exitCode keeps its -1 when the child ended by a signal.
    if (WIFEXITED(status)) {
        p.result.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        p.result.signal = WTERMSIG(status);
    }
    return p.result;
}

}  // namespace kavuro::test
