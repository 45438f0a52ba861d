/*
 * Implements StopSignal and LoopbackSocket on POSIX with poll(). A StopSignal is a pipe that turns
 * readable once raised. Every socket wait polls that pipe beside the socket, so raising it wakes
 * all waiters. Sockets are created close-on-exec, and accepted ones are non-blocking, so Receive
 * and Send report kTryAgain instead of blocking.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "support/loopback_socket.h"

namespace kavuro::test {
namespace {

[[noreturn]] void ThrowSystemError(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

int Fd(std::intptr_t handle) {
    return static_cast<int>(handle);
}

// kForever (-1), or any negative count, becomes poll's infinite -1; 250 ms stays 250.
int TimeoutMs(std::chrono::milliseconds timeout) {
    return timeout.count() < 0 ? -1 : static_cast<int>(timeout.count());
}

// Waits for events on fd (none when fd is -1) or for stopFd to become readable; true
// when the stop came first.
enum class Polled { Ready, TimedOut, Stopping };
// When fd is negative, only the stop pipe is passed (nfds 1). An interrupted poll (EINTR) is
// restarted with the full timeout.
Polled Poll(int stopFd, int fd, short events, int timeoutMs) {
    pollfd fds[2] = {{stopFd, POLLIN, 0}, {fd, events, 0}};
    for (;;) {
        const int ready = ::poll(fds, fd < 0 ? 1 : 2, timeoutMs);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        // Any other poll error counts as stopping. A stop that arrives together with socket
        // readiness also wins, so a raised signal is never overlooked.
        if (ready < 0 || fds[0].revents != 0) {
            return Polled::Stopping;
        }
        return ready == 0 ? Polled::TimedOut : Polled::Ready;
    }
}

}  // namespace

// A pipe that becomes readable once raised.
struct StopSignal::Platform {
    // pipe[0] is the read end that waits poll on, and pipe[1] is the write end that Raise writes
    // to.
    int pipe[2] = {-1, -1};
};

StopSignal::StopSignal() : platform_(std::make_unique<Platform>()) {
    if (::pipe2(platform_->pipe, O_CLOEXEC) != 0) {
        ThrowSystemError("pipe2");
    }
}

StopSignal::~StopSignal() {
    ::close(platform_->pipe[0]);
    ::close(platform_->pipe[1]);
}

// The byte is never read back, so the pipe stays readable and every later wait returns Stopping.
// The write is retried only on EINTR.
void StopSignal::Raise() {
    const char stop = 's';
    while (::write(platform_->pipe[1], &stop, 1) < 0 && errno == EINTR) {
    }
}

// Passing -1 as fd makes Poll watch the stop pipe alone, which gives a sleep that a Raise cuts
// short.
bool StopSignal::WaitFor(std::chrono::milliseconds timeout) const {
    return Poll(platform_->pipe[0], -1, 0, TimeoutMs(timeout)) == Polled::Stopping;
}

LoopbackSocket LoopbackSocket::Bind(bool listening) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        ThrowSystemError("socket");
    }
    // The fd is wrapped at once, so an exception from bind or listen closes it through the
    // destructor.
    LoopbackSocket socket(fd, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port 0 lets the system pick a free port. getsockname then reads the chosen port back into
    // address.
    address.sin_port = 0;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        ThrowSystemError("bind");
    }
    socket.port_ = ntohs(address.sin_port);
    // A socket bound without listen refuses connections to its port, and its port stays taken
    // while it lives.
    if (listening && ::listen(fd, 64) != 0) {
        ThrowSystemError("listen");
    }
    return socket;
}

void LoopbackSocket::Close(std::intptr_t handle) {
    ::close(Fd(handle));
}

LoopbackSocket::Wait LoopbackSocket::WaitFor(const StopSignal& stop, bool writable,
                                             std::chrono::milliseconds timeout) const {
    switch (Poll(stop.platform_->pipe[0], Fd(handle_), writable ? POLLOUT : POLLIN,
                 TimeoutMs(timeout))) {
        case Polled::Ready:
            return Wait::Ready;
        case Polled::TimedOut:
            return Wait::TimedOut;
        case Polled::Stopping:
            break;
    }
    return Wait::Stopping;
}

LoopbackSocket LoopbackSocket::Accept() const {
    // SOCK_NONBLOCK makes the new connection non-blocking. Any failure, including nothing pending,
    // yields a closed socket. The new socket's port is the listener's.
    const int fd = ::accept4(Fd(handle_), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    return fd < 0 ? LoopbackSocket() : LoopbackSocket(fd, port_);
}

std::ptrdiff_t LoopbackSocket::Receive(char* buffer, std::size_t size) const {
    const ssize_t got = ::recv(Fd(handle_), buffer, size, 0);
    if (got >= 0) {
        return got;
    }
    // EAGAIN and EINTR mean a retry may succeed; every other error is kFailed. A return of 0 is
    // the peer's end of stream.
    return errno == EAGAIN || errno == EINTR ? kTryAgain : kFailed;
}

std::ptrdiff_t LoopbackSocket::Send(const char* bytes, std::size_t size) const {
    // MSG_NOSIGNAL keeps a send to a closed peer from raising SIGPIPE, so that case comes back as
    // kFailed instead.
    const ssize_t put = ::send(Fd(handle_), bytes, size, MSG_NOSIGNAL);
    if (put >= 0) {
        return put;
    }
    return errno == EAGAIN || errno == EINTR ? kTryAgain : kFailed;
}

// SHUT_WR ends only this side's sending, and the socket can still receive.
void LoopbackSocket::ShutdownSending() const {
    ::shutdown(Fd(handle_), SHUT_WR);
}

}  // namespace kavuro::test
