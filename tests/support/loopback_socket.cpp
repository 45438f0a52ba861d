/*
 * Implements the platform-neutral part of LoopbackSocket. It covers ownership of the socket handle
 * through destruction and moves, and the two waits, which forward to the platform's WaitFor. The
 * platform files supply Close and WaitFor.
 */
#include "support/loopback_socket.h"

#include <utility>

namespace kavuro::test {

LoopbackSocket::~LoopbackSocket() {
    if (IsOpen()) {
        Close(handle_);
    }
}

// std::exchange leaves other holding kNone, so only this object will close the handle. The
// moved-from socket then reports IsOpen() false.
LoopbackSocket::LoopbackSocket(LoopbackSocket&& other) noexcept
    : handle_(std::exchange(other.handle_, kNone)), port_(other.port_) {}

// The self-move guard is needed because this socket's handle is closed before other's is taken.
// Without it, a self-move would close the very handle it then keeps.
LoopbackSocket& LoopbackSocket::operator=(LoopbackSocket&& other) noexcept {
    if (this != &other) {
        if (IsOpen()) {
            Close(handle_);
        }
        handle_ = std::exchange(other.handle_, kNone);
        port_ = other.port_;
    }
    return *this;
}

LoopbackSocket::Wait LoopbackSocket::WaitReadable(const StopSignal& stop,
                                                  std::chrono::milliseconds timeout) const {
    return WaitFor(stop, false, timeout);
}

LoopbackSocket::Wait LoopbackSocket::WaitWritable(const StopSignal& stop,
                                                  std::chrono::milliseconds timeout) const {
    return WaitFor(stop, true, timeout);
}

}  // namespace kavuro::test
