/*
 * Starts test programs with fork and execvpe, sending their stdout and stderr to a file and
 * reading their stdin from a file. Spawn does the start. Reap and ReapIfEnded turn waitpid results
 * into Ending values. Process owns one pid: once the child is reaped it keeps the status and sets
 * the pid to -1, so later calls never wait again. Run combines these with a temporary output file.
 */
#include "process.h"

#include <cerrno>
#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vornik::test {

std::string Ending::Told() const {
    if (Killed) return "killed by signal " + std::to_string(Signal);
    return "exited with status " + std::to_string(Status);
}

pid_t Spawn(std::vector<std::string> argv, const std::string& outputFile, SpawnOptions options) {
    std::vector<char*> args;
    // The pointers point into `argv`, which is held by value, so they stay valid until the exec.
    for (auto& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    std::vector<char*> environment;
    if (options.Environment) {
        for (auto& setting : *options.Environment) environment.push_back(setting.data());
        environment.push_back(nullptr);
    }
    // Without an Environment setting, the child inherits the test's own environment.
    char** const env = options.Environment ? environment.data() : environ;
    const Gate gate = options.StartGate;
    const bool ownGroup = options.OwnGroup;
    // Read before the fork so the child can compare it with getppid. A parent that died before
    // PR_SET_PDEATHSIG took hold would otherwise never send the signal.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (ownGroup) {
            ::setpgid(0, 0);
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            // The test process ended before the request took hold.
            if (::getppid() != parent) ::_exit(127);
        }
        // Close-on-exec, so that the program keeps only the copies as its stdout, stderr and stdin.
        const int out = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ::dup2(out, 1);
        ::dup2(out, 2);
        // Input is /dev/null unless Process wrote a ".in" file beside the output file.
        const int in = ::open(options.Input.c_str(), O_RDONLY | O_CLOEXEC);
        ::dup2(in, 0);
        // The child must close its own copy of the write end. Otherwise its read would never see
        // end of file, because the child itself would still hold a writer.
        if (gate.Read >= 0) {
            ::close(gate.Write);
            char byte;
            // The loop retries only on EINTR. It ends on end of file when the test closes its
            // write end, or on a byte.
            while (::read(gate.Read, &byte, 1) < 0 && errno == EINTR) {
            }
        }
        ::execvpe(args[0], args.data(), env);
        ::_exit(127);
    }
    // Set here too, so that a signal to the group right after the start finds it.
    if (pid > 0 && ownGroup) ::setpgid(pid, pid);
    return pid;
}

namespace {

// A normal exit(3) gives Killed false, Signal 0 and Status 3. A kill gives Status -1, so callers
// that read only Status see -1 for any signal.
Ending EndingOf(int status) {
    Ending ending;
    ending.Killed = WIFSIGNALED(status);
    ending.Signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    ending.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return ending;
}

}  // namespace

Ending Reap(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return EndingOf(status);
}

std::optional<Ending> ReapIfEnded(pid_t pid) {
    int status = 0;
    // Returns nothing both while the child runs, when waitpid returns 0, and when waitpid fails.
    if (::waitpid(pid, &status, WNOHANG) != pid) return std::nullopt;
    return EndingOf(status);
}

Process::Process(std::vector<std::string> argv, const std::string& outputFile, const std::string& input) {
    SpawnOptions options;
    // Empty input leaves stdin on /dev/null; otherwise the input is written out before the spawn.
    if (!input.empty()) {
        options.Input = outputFile + ".in";
        std::ofstream(options.Input, std::ios::binary) << input;
    }
    pid_ = Spawn(std::move(argv), outputFile, std::move(options));
}

Process::~Process() {
    // Running reaps a child that has already ended, so only a live one gets SIGTERM.
    if (pid_ > 0 && Running()) Stop();
}

bool Process::Running() {
    if (pid_ <= 0) return false;
    // Once the child has ended, its status is cached and the pid cleared, so Wait then returns the
    // cached status at once.
    const auto ending = ReapIfEnded(pid_);
    if (!ending) return true;
    status_ = ending->Status;
    pid_ = -1;
    return false;
}

int Process::Wait() {
    if (pid_ > 0) {
        status_ = Reap(pid_).Status;
        pid_ = -1;
    }
    return status_;
}

int Process::Stop() {
    // A child that dies from this SIGTERM reports -1, because Reap gives Status -1 for signals.
    if (pid_ > 0) ::kill(pid_, SIGTERM);
    return Wait();
}

bool WaitFor(const std::function<bool()>& condition, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is checked at least once, even with a zero limit, and then polled every 20 ms.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

int Run(const std::vector<std::string>& argv, std::string& output, const std::string& input) {
    char name[] = "/tmp/vornik-run-XXXXXX";
    // mkstemp only reserves a unique name. Spawn reopens the file with O_TRUNC in the child.
    const int fd = ::mkstemp(name);
    ::close(fd);
    Process process(argv, name, input);
    const int status = process.Wait();
    // Read only after Wait, so everything the program wrote is in the file. The ".in" file is
    // unlinked whether or not input was given.
    std::ifstream in(name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    output = text.str();
    ::unlink(name);
    ::unlink((std::string(name) + ".in").c_str());
    return status;
}

}  // namespace vornik::test
