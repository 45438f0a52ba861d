// Winsock. The stop signal is a UDP socket on 127.0.0.1 that becomes readable once raised
// (a datagram to itself, never read), so that select() waits for it beside the
// connection's socket as poll() waits for the pipe on POSIX systems.
#include <winsock2.h>

#include <system_error>

#include "support/loopback_socket.h"

namespace kavuro::test {
namespace {

// Winsock errors come from WSAGetLastError rather than errno, so they are reported in the system
// category.
[[noreturn]] void ThrowSystemError(const char* what) {
    throw std::system_error(WSAGetLastError(), std::system_category(), what);
}

// The static local runs WSAStartup once per process. If it throws, the static is left
// uninitialized and the next call tries again. StopSignal and Bind both call it before creating
// any socket.
void StartWinsock() {
    static const bool started = [] {
        WSADATA data{};
        if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
            ThrowSystemError("WSAStartup");
        }
        return true;
    }();
    (void)started;
}

// handle_ holds a SOCKET widened to intptr_t, and this casts it back.
SOCKET Socket(std::intptr_t handle) {
    return static_cast<SOCKET>(handle);
}

sockaddr_in Loopback() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = 0;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

enum class Polled { Ready, TimedOut, Stopping };
// The stop socket always sits in the readable set. The connection's socket goes in the writable or
// readable set as asked, or is left out when it is INVALID_SOCKET.
Polled Select(SOCKET stop, SOCKET socket, bool writable, std::chrono::milliseconds timeout) {
    fd_set readable;
    fd_set writables;
    FD_ZERO(&readable);
    FD_ZERO(&writables);
    FD_SET(stop, &readable);
    if (socket != INVALID_SOCKET) {
        FD_SET(socket, writable ? &writables : &readable);
    }
    // Milliseconds are split into seconds and microseconds: 2500 ms gives {2, 500000}. A negative
    // timeout passes nullptr, which makes select wait forever.
    timeval limit{static_cast<long>(timeout.count() / 1000),
                  static_cast<long>(timeout.count() % 1000 * 1000)};
    // Winsock ignores select's first argument, so 0 is enough.
    const int ready =
        ::select(0, &readable, &writables, nullptr, timeout.count() < 0 ? nullptr : &limit);
    // A select error, or a stop datagram waiting, means stopping, and the stop takes precedence
    // even when the socket is also ready.
    if (ready == SOCKET_ERROR || FD_ISSET(stop, &readable)) {
        return Polled::Stopping;
    }
    return ready == 0 ? Polled::TimedOut : Polled::Ready;
}

}  // namespace

// address is the socket's own bound address read back by getsockname, so Raise can send the
// datagram to itself.
struct StopSignal::Platform {
    SOCKET socket = INVALID_SOCKET;
    sockaddr_in address{};
};

// StartWinsock must come before socket(), or the socket call fails.
StopSignal::StopSignal() : platform_(std::make_unique<Platform>()) {
    StartWinsock();
    Platform& p = *platform_;
    p.socket = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    p.address = Loopback();
    int size = sizeof p.address;
    // The socket check comes first, so bind and getsockname run only on a real socket.
    if (p.socket == INVALID_SOCKET ||
        ::bind(p.socket, reinterpret_cast<sockaddr*>(&p.address), size) != 0 ||
        ::getsockname(p.socket, reinterpret_cast<sockaddr*>(&p.address), &size) != 0) {
        ThrowSystemError("stop socket");
    }
}

StopSignal::~StopSignal() {
    ::closesocket(platform_->socket);
}

// The datagram goes to the socket itself and is never read, so the socket stays readable. Every
// later Select then reports Stopping.
void StopSignal::Raise() {
    const char stop = 's';
    ::sendto(platform_->socket, &stop, 1, 0, reinterpret_cast<sockaddr*>(&platform_->address),
             sizeof platform_->address);
}

// With INVALID_SOCKET as the connection, Select waits on the stop socket alone.
bool StopSignal::WaitFor(std::chrono::milliseconds timeout) const {
    return Select(platform_->socket, INVALID_SOCKET, false, timeout) == Polled::Stopping;
}

LoopbackSocket LoopbackSocket::Bind(bool listening) {
    StartWinsock();
    const SOCKET handle = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (handle == INVALID_SOCKET) {
        ThrowSystemError("socket");
    }
    // The handle is wrapped at once, so a throw from bind or listen still closes it in the
    // destructor.
    LoopbackSocket socket(static_cast<std::intptr_t>(handle), 0);
    sockaddr_in address = Loopback();
    int size = sizeof address;
    if (::bind(handle, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::getsockname(handle, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        ThrowSystemError("bind");
    }
    socket.port_ = ntohs(address.sin_port);
    if (listening && ::listen(handle, 64) != 0) {
        ThrowSystemError("listen");
    }
    return socket;
}

void LoopbackSocket::Close(std::intptr_t handle) {
    ::closesocket(Socket(handle));
}

LoopbackSocket::Wait LoopbackSocket::WaitFor(const StopSignal& stop, bool writable,
                                             std::chrono::milliseconds timeout) const {
    switch (Select(stop.platform_->socket, Socket(handle_), writable, timeout)) {
        case Polled::Ready:
            return Wait::Ready;
        case Polled::TimedOut:
            return Wait::TimedOut;
        case Polled::Stopping:
            break;
    }
    return Wait::Stopping;
}

// accept yields INVALID_SOCKET when no connection can be taken, and that becomes a closed
// LoopbackSocket.
LoopbackSocket LoopbackSocket::Accept() const {
    const SOCKET accepted = ::accept(Socket(handle_), nullptr, nullptr);
    if (accepted == INVALID_SOCKET) {
        return LoopbackSocket();
    }
    // Setting FIONBIO to 1 makes the accepted socket non-blocking, so Receive and Send come back
    // with WSAEWOULDBLOCK, reported as kTryAgain, instead of waiting.
    u_long nonBlocking = 1;
    ::ioctlsocket(accepted, FIONBIO, &nonBlocking);
    return LoopbackSocket(static_cast<std::intptr_t>(accepted), port_);
}

std::ptrdiff_t LoopbackSocket::Receive(char* buffer, std::size_t size) const {
    // Winsock takes the length as int, so size is narrowed here.
    const int got = ::recv(Socket(handle_), buffer, static_cast<int>(size), 0);
    if (got >= 0) {
        return got;
    }
    // Only WSAEWOULDBLOCK is kTryAgain; any other Winsock error is kFailed.
    return WSAGetLastError() == WSAEWOULDBLOCK ? kTryAgain : kFailed;
}

std::ptrdiff_t LoopbackSocket::Send(const char* bytes, std::size_t size) const {
    // Winsock send raises no signal on a closed peer, so no flag is needed for that.
    const int put = ::send(Socket(handle_), bytes, static_cast<int>(size), 0);
    if (put >= 0) {
        return put;
    }
    return WSAGetLastError() == WSAEWOULDBLOCK ? kTryAgain : kFailed;
}

// SD_SEND ends this side's sending only, and the peer then reads the end of the stream.
void LoopbackSocket::ShutdownSending() const {
    ::shutdown(Socket(handle_), SD_SEND);
}

}  // namespace kavuro::test
