// A scripted HTTP server on 127.0.0.1 for tests that need real network traffic. Each
// answer is data: what to send and which fault to play, never a class per fault.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/loopback_socket.h"

namespace kavuro::test {

inline constexpr std::size_t kWholeReply = std::numeric_limits<std::size_t>::max();

struct ScriptedAnswer {
    std::string statusLine = "HTTP/1.0 200 OK";
    std::vector<std::string> fields;  // "Name: value", sent in this order
    std::string body;
    // Adds "Content-Length: <size of body>" unless fields already hold a Content-Length
    // (which may then lie) or this is false (no length at all).
    bool contentLength = true;
    // When set, these bytes are the whole reply and the three parts above are unused.
    std::optional<std::string> raw;
    // When set, the answer to a request that asks for no range (a server whose ranges are
    // one thing, its whole bodies another).
    std::shared_ptr<const ScriptedAnswer> withoutRange;

    // Nothing is sent for this long after the request has arrived (a slow server).
    std::chrono::milliseconds replyDelay{0};
    // Faults, counted in bytes of the reply, head and body together.
    std::size_t closeAfter = kWholeReply;  // the connection is closed after this many bytes
    // Then nothing is sent until the client leaves; the size of Reply() sends it whole
    // and holds the connection open.
    std::size_t stallAfter = kWholeReply;
    // The head goes out in one piece, the body in pieces of chunkBytes with chunkDelay
    // after each piece but the last.
    std::size_t chunkBytes = kWholeReply;
    std::chrono::milliseconds chunkDelay{0};

    // The reply as it goes out when no fault cuts it short.
    std::string Reply() const;
    // Bytes of the reply up to and including the blank line after the header fields.
    std::size_t HeadSize() const;
};

// Convenience for the common cases.
ScriptedAnswer Status(int code, std::string body = {});
ScriptedAnswer Redirect(int code, std::string location);

// Listens on a free port of 127.0.0.1 from construction to destruction. Each connection
// gets its own thread: the request head is read and recorded, then the answer for its
// target is played. Answers are looked up by the whole target, then by its path alone
// (the part before "?"), then the default answer serves. A connection whose first byte
// cannot start a request (a TLS hello, say) is recorded and closed unanswered.
// Destruction stops every connection at once, also those that stall or wait for a
// client that never sends.
class LoopbackHttpServer {
public:
    explicit LoopbackHttpServer(ScriptedAnswer defaultAnswer = {});
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    // Answers requests for this target (or path) from now on.
    void SetAnswer(std::string target, ScriptedAnswer answer);

    std::uint16_t Port() const { return port_; }
    // "http://127.0.0.1:<port>" followed by the target.
    std::string Address(std::string_view target = "/") const;

    // The raw request heads received so far (each up to and including its blank line),
    // in the order they arrived.
    std::vector<std::string> Requests() const;
    // The same, forgotten once taken, for a caller that makes requests without end.
    std::vector<std::string> TakeRequests();
    // Waits until at least count heads have arrived; false when the time ran out.
    bool WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;
    // Waits until the heads of at least count replies have been handed to the network
    // whole; false when the time ran out.
    bool WaitForRepliedHeads(std::size_t count, std::chrono::milliseconds timeout) const;
    // Waits until every connection accepted so far has been served and closed (after a
    // client that has closed its side); false when the time ran out.
    bool WaitUntilIdle(std::chrono::milliseconds timeout) const;
    // The most requests answered at one time: from a request's head until its reply's
    // last piece is sent.
    std::size_t MostAnsweredAtOnce() const;

private:
    struct Connection;
    void AcceptLoop();
    void Serve(const LoopbackSocket& socket);
    ScriptedAnswer AnswerFor(std::string_view head) const;

    StopSignal stop_;
    LoopbackSocket listener_;
    std::uint16_t port_ = 0;

    mutable std::mutex mutex_;
    mutable std::condition_variable requestArrived_;
    mutable std::condition_variable headSent_;
    std::size_t headsSent_ = 0;
    ScriptedAnswer defaultAnswer_;
    std::map<std::string, ScriptedAnswer, std::less<>> answers_;
    std::vector<std::string> requests_;
    std::size_t serving_ = 0;  // connections accepted and not yet closed
    std::size_t answering_ = 0;
    std::size_t mostAnswering_ = 0;
    mutable std::condition_variable connectionClosed_;

    std::list<std::unique_ptr<Connection>> connections_;  // the acceptor's alone
    std::thread acceptor_;
};

// A server that comes right on the second try: target is answered 503 with "Retry-After:
// 1" until the server's first reply has gone out, then with then. The returned thread
// makes the change; its end waits for it (or for the first reply, at most 10 s).
std::jthread BusyOnceThen(LoopbackHttpServer& server, std::string target, ScriptedAnswer then);

// Requests stop once count requests have arrived (or 10 s have passed).
std::jthread StopAfterRequests(const LoopbackHttpServer& server, std::size_t count,
                               std::stop_source stop);

// Clears the proxy variables from the environment (once per process), so that no test's
// traffic leaves the machine through a proxy. Both classes below call it.
void KeepProxiesAway();

// A port of 127.0.0.1 on which connections are refused for as long as this lives.
class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    std::uint16_t Port() const { return socket_.Port(); }

private:
    LoopbackSocket socket_;
};

}  // namespace kavuro::test
