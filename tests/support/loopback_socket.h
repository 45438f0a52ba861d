// The few socket calls the loopback server makes, on 127.0.0.1 only: the platform's
// half is loopback_socket_posix.cpp (and its Winsock twin). Failures to set a socket up
// throw std::system_error; a test cannot go on without it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace kavuro::test {

// Raised once, it ends every wait that names it, for good.
class StopSignal {
public:
    StopSignal();
    ~StopSignal();
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    void Raise();
    // Sleeps for timeout unless raised meanwhile; true when raised.
    bool WaitFor(std::chrono::milliseconds timeout) const;

private:
    friend class LoopbackSocket;
    struct Platform;
    std::unique_ptr<Platform> platform_;
};

class LoopbackSocket {
public:
    enum class Wait { Ready, TimedOut, Stopping };
    static constexpr std::ptrdiff_t kTryAgain = -1;  // nothing could move yet
    static constexpr std::ptrdiff_t kFailed = -2;    // the connection is gone
    static constexpr std::chrono::milliseconds kForever{-1};

    // A stream socket bound to a free port of 127.0.0.1. A listening one accepts
    // connections; on one that is not, connections are refused for as long as it lives.
    static LoopbackSocket Bind(bool listening);

    LoopbackSocket() = default;
    ~LoopbackSocket();
    LoopbackSocket(LoopbackSocket&& other) noexcept;
    LoopbackSocket& operator=(LoopbackSocket&& other) noexcept;

    bool IsOpen() const { return handle_ != kNone; }
    std::uint16_t Port() const { return port_; }

    // Waits until the socket can be read (or accepted on), written, the time runs out
    // (kForever: never) or stop is raised.
    Wait WaitReadable(const StopSignal& stop, std::chrono::milliseconds timeout) const;
    Wait WaitWritable(const StopSignal& stop, std::chrono::milliseconds timeout) const;

    // A connection that has arrived, non-blocking; a closed socket when none is there.
    LoopbackSocket Accept() const;
    // Bytes received; 0 once the peer has closed its side; kTryAgain or kFailed.
    std::ptrdiff_t Receive(char* buffer, std::size_t size) const;
    // Bytes sent; kTryAgain or kFailed. Never raises a signal.
    std::ptrdiff_t Send(const char* bytes, std::size_t size) const;
    // Ends the sending side: the peer reads the end of the stream.
    void ShutdownSending() const;

private:
    static constexpr std::intptr_t kNone = -1;
    LoopbackSocket(std::intptr_t handle, std::uint16_t port) : handle_(handle), port_(port) {}
    static void Close(std::intptr_t handle);  // each platform's own
    Wait WaitFor(const StopSignal& stop, bool writable, std::chrono::milliseconds timeout) const;

    std::intptr_t handle_ = kNone;  // the platform's socket
    std::uint16_t port_ = 0;
};

}  // namespace kavuro::test
