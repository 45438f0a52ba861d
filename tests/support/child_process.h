// A program run as a child process: its standard input given, its standard output and
// error gathered, its exit code or signal kept. The platform's half is
// child_process_posix.cpp (and its Windows twin).
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace kavuro::test {

struct ChildResult {
    int exitCode = -1;  // -1 when it ended by a signal
    int signal = 0;
    std::string out;
    std::string err;
};

class ChildProcess {
public:
    // Starts program with arguments; input goes to its standard input, which is then closed.
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                 std::string input = {});
    // Kills the child if it has not been waited for.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const;
    // Sends the signal (SIGINT, SIGTERM from <csignal>, or the platform's own).
    void Signal(int signal);

    // Feeds the input, gathers both outputs until they close, then reaps the child.
    ChildResult Wait();

private:
    struct Platform;
    std::unique_ptr<Platform> platform_;
};

}  // namespace kavuro::test
