/*
 * Runs the scripted server. An acceptor thread hands each connection to a thread of its own, which
 * reads the request head, records it, picks the answer, plays it out piece by piece with the
 * answer's delays and cut-offs, and then lingers until the client closes. The recorded heads, the
 * answer table and the counters all live under mutex_, and condition variables wake the tests that
 * wait on them. Destruction raises stop_ to end every wait, then joins the acceptor and each
 * connection thread. Helpers build common answers and time a change of answer, or a stop, against
 * the server's counters.
 */
#include "support/loopback_http_server.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "support/environment.h"

namespace kavuro::test {
namespace {

// A head that grows past this without a blank line ends reading; it is recorded as it stands and
// left unanswered.
constexpr std::size_t kMaxHead = 64 * 1024;
constexpr std::chrono::milliseconds kLinger{
    2000};  // how long a finished reply waits for the client to close

// A case-insensitive prefix match: each field character is lowered before comparison, so
// "CONTENT-LENGTH: 5" matches and "Content-Type: x" does not.
bool IsContentLengthField(std::string_view field) {
    constexpr std::string_view name = "content-length:";
    if (field.size() < name.size()) {
        return false;
    }
    return std::equal(name.begin(), name.end(), field.begin(), [](char a, char b) {
        return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b);
    });
}

// Status(200, "hi") gives "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\n"; a Content-Length already
// among the fields suppresses the added one.
std::string HeadOf(const ScriptedAnswer& answer) {
    std::string head = answer.statusLine + "\r\n";
    for (const std::string& field : answer.fields) {
        head += field + "\r\n";
    }
    if (answer.contentLength &&
        std::none_of(answer.fields.begin(), answer.fields.end(), IsContentLengthField)) {
        head += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n";
    }
    return head + "\r\n";
}

// Codes without an entry still build a status line, for example "HTTP/1.0 503 Whatever".
std::string_view ReasonFor(int code) {
    switch (code) {
        case 200:
            return "OK";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 303:
            return "See Other";
        case 307:
            return "Temporary Redirect";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        default:
            return "Whatever";
    }
}

using Wait = LoopbackSocket::Wait;

}  // namespace

void KeepProxiesAway() {
    static std::once_flag once;
    // call_once clears the variables only once, even when servers are built on several threads;
    // for libcurl, "*" in no_proxy means that no host goes through a proxy.
    std::call_once(once, [] {
        for (const char* name :
             {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
            UnsetEnvironment(name);
        }
        SetEnvironment("no_proxy", "*");
        SetEnvironment("NO_PROXY", "*");
    });
}

std::string ScriptedAnswer::Reply() const {
    return raw ? *raw : HeadOf(*this) + body;
}

std::size_t ScriptedAnswer::HeadSize() const {
    if (!raw) {
        return HeadOf(*this).size();
    }
    // For raw "HTTP/1.0 200 OK\r\n\r\nhi" the head is 19 bytes; with no blank line the whole raw
    // reply counts as head.
    const std::size_t end = raw->find("\r\n\r\n");
    return end == std::string::npos ? raw->size() : end + 4;
}

ScriptedAnswer Status(int code, std::string body) {
    ScriptedAnswer answer;
    answer.statusLine = "HTTP/1.0 " + std::to_string(code) + " " + std::string(ReasonFor(code));
    answer.body = std::move(body);
    return answer;
}

ScriptedAnswer Redirect(int code, std::string location) {
    ScriptedAnswer answer = Status(code, "moved");
    answer.fields.push_back("Location: " + location);
    return answer;
}

std::jthread BusyOnceThen(LoopbackHttpServer& server, std::string target, ScriptedAnswer then) {
    ScriptedAnswer busy = Status(503, "busy");
    busy.fields = {"Retry-After: 1"};
    server.SetAnswer(target, busy);
    // The 503 is in place before the thread starts; if no head goes out within 10 s the busy
    // answer stays. The thread holds server by reference, so the server must outlive it.
    return std::jthread([&server, target = std::move(target), then = std::move(then)] {
        if (server.WaitForRepliedHeads(1, std::chrono::seconds(10))) {
            server.SetAnswer(target, then);
        }
    });
}

std::jthread StopAfterRequests(const LoopbackHttpServer& server, std::size_t count,
                               std::stop_source stop) {
    return std::jthread([&server, count, stop]() mutable {
        // The stop is requested even when fewer requests arrive before the timeout.
        server.WaitForRequests(count, std::chrono::seconds(10));
        stop.request_stop();
    });
}

// done is set as the thread's last step, so the acceptor can join it without blocking.
struct LoopbackHttpServer::Connection {
    std::thread thread;
    std::atomic<bool> done{false};
};

LoopbackHttpServer::LoopbackHttpServer(ScriptedAnswer defaultAnswer)
    : defaultAnswer_(std::move(defaultAnswer)) {
    KeepProxiesAway();
    listener_ = LoopbackSocket::Bind(true);
    port_ = listener_.Port();
    acceptor_ = std::thread([this] { AcceptLoop(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
    // Raised first so that stalled or waiting connections return; only then can the joins finish.
    // After the acceptor has joined, connections_ no longer changes.
    stop_.Raise();
    acceptor_.join();
    for (const auto& connection : connections_) {
        connection->thread.join();
    }
}

void LoopbackHttpServer::SetAnswer(std::string target, ScriptedAnswer answer) {
    const std::lock_guard lock(mutex_);
    // Replaces any earlier answer for the target; a connection that has already copied its answer
    // keeps the old one.
    answers_.insert_or_assign(std::move(target), std::move(answer));
}

std::string LoopbackHttpServer::Address(std::string_view target) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(target);
}

std::vector<std::string> LoopbackHttpServer::Requests() const {
    const std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<std::string> LoopbackHttpServer::TakeRequests() {
    const std::lock_guard lock(mutex_);
    return std::exchange(requests_, {});
}

bool LoopbackHttpServer::WaitForRequests(std::size_t count,
                                         std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return requestArrived_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

bool LoopbackHttpServer::WaitForRepliedHeads(std::size_t count,
                                             std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return headSent_.wait_for(lock, timeout, [&] { return headsSent_ >= count; });
}

bool LoopbackHttpServer::WaitUntilIdle(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return connectionClosed_.wait_for(lock, timeout, [&] { return serving_ == 0; });
}

std::size_t LoopbackHttpServer::MostAnsweredAtOnce() const {
    const std::lock_guard lock(mutex_);
    return mostAnswering_;
}

void LoopbackHttpServer::AcceptLoop() {
    // Ends when the wait reports anything but Ready, such as stop_ being raised; a failed accept
    // is skipped.
    while (listener_.WaitReadable(stop_, LoopbackSocket::kForever) == Wait::Ready) {
        LoopbackSocket socket = listener_.Accept();
        if (!socket.IsOpen()) {
            continue;
        }
        // Finished threads are joined and dropped here, the only place connections_ changes while
        // the server runs.
        connections_.remove_if([](const std::unique_ptr<Connection>& connection) {
            if (!connection->done) {
                return false;
            }
            connection->thread.join();
            return true;
        });
        {
            const std::lock_guard lock(mutex_);
            // Counted before the thread starts, so WaitUntilIdle cannot see zero between an accept
            // and its thread starting.
            ++serving_;
        }
        auto& connection = connections_.emplace_back(std::make_unique<Connection>());
        connection->thread =
            std::thread([this, socket = std::move(socket), done = &connection->done]() mutable {
                Serve(socket);
                // The socket is closed before serving_ drops, so an idle server has closed every
                // connection.
                socket = LoopbackSocket();
                {
                    const std::lock_guard lock(mutex_);
                    --serving_;
                    connectionClosed_.notify_all();
                }
                *done = true;
            });
    }
}

ScriptedAnswer LoopbackHttpServer::AnswerFor(std::string_view head) const {
    // The target runs from the first space to the next space, CR or LF: "GET /file?x=1 HTTP/1.1"
    // looks up "/file?x=1" and then "/file"; the transparent comparator lets a string_view do the
    // lookup.
    const std::size_t targetStart = head.find(' ');
    std::string_view target;
    if (targetStart != std::string_view::npos) {
        target = head.substr(targetStart + 1);
        target = target.substr(0, target.find_first_of(" \r\n"));
    }
    const std::lock_guard lock(mutex_);
    auto found = answers_.find(target);
    if (found == answers_.end()) {
        found = answers_.find(target.substr(0, target.find('?')));
    }
    const ScriptedAnswer& answer = found != answers_.end() ? found->second : defaultAnswer_;
    // The request line is not preceded by CRLF, so only a header field can match; the match is
    // case-sensitive.
    if (answer.withoutRange && head.find("\r\nRange:") == std::string_view::npos) {
        return *answer.withoutRange;
    }
    // Returned by value, so a later SetAnswer does not change a reply already under way.
    return answer;
}

void LoopbackHttpServer::Serve(const LoopbackSocket& socket) {
    // The request head, up to its blank line.
    std::string head;
    std::size_t headEnd = std::string::npos;
    bool isRequest = true;
    while (headEnd == std::string::npos && isRequest && head.size() < kMaxHead) {
        if (socket.WaitReadable(stop_, LoopbackSocket::kForever) != Wait::Ready) {
            return;
        }
        char buffer[4096];
        const std::ptrdiff_t got = socket.Receive(buffer, sizeof buffer);
        // A read that would block goes back to waiting.
        if (got == LoopbackSocket::kTryAgain) {
            continue;
        }
        // A closed or failed connection ends reading; any partial head is still recorded below.
        if (got <= 0) {
            break;
        }
        head.append(buffer, static_cast<std::size_t>(got));
        headEnd = head.find("\r\n\r\n");
        // A first byte outside A–Z, such as a TLS hello's, ends reading after the first receive.
        isRequest = head[0] >= 'A' && head[0] <= 'Z';
    }
    if (headEnd != std::string::npos) {
        // Bytes after the blank line, such as a request body, are dropped from the record.
        head.resize(headEnd + 4);
    }
    if (!head.empty()) {
        const std::lock_guard lock(mutex_);
        requests_.push_back(head);
        requestArrived_.notify_all();
    }
    if (headEnd == std::string::npos) {
        return;
    }
    // From the request to the reply's last piece: what a client has under way.
    {
        const std::lock_guard lock(mutex_);
        // mostAnswering_ keeps the highest count answering_ has reached.
        mostAnswering_ = std::max(mostAnswering_, ++answering_);
    }
    // Brings answering_ down exactly once, whether End runs early or the destructor runs on any
    // return.
    struct AnswerEnd {
        LoopbackHttpServer& server;
        bool ended = false;
        void End() {
            if (!std::exchange(ended, true)) {
                const std::lock_guard lock(server.mutex_);
                --server.answering_;
            }
        }
        ~AnswerEnd() { End(); }
    } answerEnd{*this};

    const ScriptedAnswer answer = AnswerFor(head);
    // Per the header, destruction ends a connection at once, so a delay cut short by stop_ leaves
    // without sending.
    if (answer.replyDelay.count() > 0 && stop_.WaitFor(answer.replyDelay)) {
        return;
    }
    const std::string reply = answer.Reply();
    // The reply is cut at the lower of the two fault points: with a 100-byte reply and closeAfter
    // 30, 30 bytes go out.
    const std::size_t end = std::min({reply.size(), answer.closeAfter, answer.stallAfter});
    const std::size_t headSize = answer.HeadSize();
    const std::size_t chunk = std::max<std::size_t>(answer.chunkBytes, 1);
    std::size_t sent = 0;
    bool headCounted = false;
    while (sent < end) {
        // With a 38-byte head, a 10-byte body and chunkBytes 4, pieces end at 38, 42, 46 and 48; a
        // cut inside the head ends the first piece there.
        const std::size_t pieceEnd =
            sent < headSize ? std::min(end, headSize) : sent + std::min(end - sent, chunk);
        // Ended before the last piece goes: once it is out, the client may ask again
        // before this thread is back.
        if (pieceEnd == reply.size()) {
            answerEnd.End();
        }
        while (sent < pieceEnd) {
            // Send may take only part of the piece, so the loop continues until the piece is out.
            const std::ptrdiff_t put = socket.Send(reply.data() + sent, pieceEnd - sent);
            if (put >= 0) {
                sent += static_cast<std::size_t>(put);
            } else if (put == LoopbackSocket::kTryAgain) {
                if (socket.WaitWritable(stop_, LoopbackSocket::kForever) != Wait::Ready) {
                    return;
                }
            } else {
                return;  // the client has gone
            }
        }
        // A reply cut inside its head never counts toward headsSent_.
        if (!headCounted && sent >= headSize) {
            headCounted = true;
            const std::lock_guard lock(mutex_);
            ++headsSent_;
            headSent_.notify_all();
        }
        // The delay follows every piece but the last.
        if (answer.chunkDelay.count() > 0 && sent < end && stop_.WaitFor(answer.chunkDelay)) {
            return;
        }
    }

    // It stalls only when the stall point lies within the reply and before any close point;
    // stallAfter equal to the reply's size sends the reply whole and holds the connection open.
    const bool stalls = answer.stallAfter <= reply.size() && answer.stallAfter < answer.closeAfter;
    if (!stalls) {
        // Ending the sending side marks where the reply ends for a client that has no length to go
        // by.
        socket.ShutdownSending();
    }
    // Read until the client closes, so that closing never resets a connection whose
    // reply the client has not read yet. A stalled reply waits here as long as the
    // client does.
    const std::chrono::milliseconds timeout = stalls ? LoopbackSocket::kForever : kLinger;
    // Data or a read that would block keeps lingering; a close or a failure ends the connection,
    // and so does kLinger passing without either.
    while (socket.WaitReadable(stop_, timeout) == Wait::Ready) {
        char buffer[4096];
        const std::ptrdiff_t got = socket.Receive(buffer, sizeof buffer);
        if (got == 0 || got == LoopbackSocket::kFailed) {
            return;
        }
    }
}

RefusingPort::RefusingPort() {
    // Called here so that a client aimed at this port does not reach it through a proxy.
    KeepProxiesAway();
    socket_ = LoopbackSocket::Bind(false);
}

RefusingPort::~RefusingPort() = default;

}  // namespace kavuro::test
