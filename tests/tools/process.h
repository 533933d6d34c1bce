#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace vornik::test {

// A program started by a test, with its output in a file; stopped with SIGTERM when the test is done.
class Process {
public:
    Process(std::vector<std::string> argv, const std::string& outputFile, const std::string& input = {});
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // Sends SIGTERM and waits for the end; gives the exit status (or -1).
    int Stop();
    // Waits for the end; gives the exit status (or -1).
    int Wait();
    bool Running();

private:
    pid_t pid_ = -1;
    int status_ = -1;
};

// Waits until `condition` holds, for at most `limit`; gives whether it held.
bool WaitFor(const std::function<bool()>& condition, std::chrono::seconds limit = std::chrono::seconds(30));

// Runs a program to its end; gives its exit status and, in `output`, what it wrote to stdout and stderr.
int Run(const std::vector<std::string>& argv, std::string& output, const std::string& input = {});

}  // namespace vornik::test
