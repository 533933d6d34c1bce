#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace vornik::test {

// How a started program ended: killed by a signal, or with an exit status.
struct Ending {
    bool Killed = false;
    int Signal = 0;
    int Status = -1;  // -1 when it was killed

    // "killed by signal 9" or "exited with status 3", for failure messages.
    std::string Told() const;
};

// Both ends of a pipe whose closing releases every child waiting on it at the same instant.
struct Gate {
    int Read = -1;
    int Write = -1;
};

// What a started program gets besides its command line and its output file.
struct SpawnOptions {
    std::string Input = "/dev/null";  // read as its stdin
    std::optional<std::vector<std::string>> Environment;  // "NAME=value" settings in place of the test's own
    // With a gate, the child waits for it to open before the exec, so that children started one after the
    // other still race each other.
    Gate StartGate;
    // A process group of its own, led by the child, so that one signal also stops what it starts; and the
    // child dies with the test process, however that ends.
    bool OwnGroup = false;
};

// Starts a program by fork and exec (looked up on PATH), with its stdout and stderr in `outputFile`.
// Everything the child needs is made before the fork, as the test may have threads of its own.
pid_t Spawn(std::vector<std::string> argv, const std::string& outputFile, SpawnOptions options = {});
// Waits for the end of a spawned program.
Ending Reap(pid_t pid);
// How a spawned program ended, once it has; nothing while it runs.
std::optional<Ending> ReapIfEnded(pid_t pid);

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
