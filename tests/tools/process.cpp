#include "process.h"

#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vornik::test {

Process::Process(std::vector<std::string> argv, const std::string& outputFile, const std::string& input) {
    std::string inputFile;
    if (!input.empty()) {
        inputFile = outputFile + ".in";
        std::ofstream(inputFile, std::ios::binary) << input;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
        const int out = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, 1);
        ::dup2(out, 2);
        const int in = ::open(inputFile.empty() ? "/dev/null" : inputFile.c_str(), O_RDONLY);
        ::dup2(in, 0);
        std::vector<char*> args;
        for (auto& arg : argv) args.push_back(arg.data());
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
}

Process::~Process() {
    if (pid_ > 0 && Running()) Stop();
}

bool Process::Running() {
    if (pid_ <= 0) return false;
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        pid_ = -1;
        return false;
    }
    return true;
}

int Process::Wait() {
    if (pid_ > 0) {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        pid_ = -1;
    }
    return status_;
}

int Process::Stop() {
    if (pid_ > 0) ::kill(pid_, SIGTERM);
    return Wait();
}

bool WaitFor(const std::function<bool()>& condition, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

int Run(const std::vector<std::string>& argv, std::string& output, const std::string& input) {
    char name[] = "/tmp/vornik-run-XXXXXX";
    const int fd = ::mkstemp(name);
    ::close(fd);
    Process process(argv, name, input);
    const int status = process.Wait();
    std::ifstream in(name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    output = text.str();
    ::unlink(name);
    ::unlink((std::string(name) + ".in").c_str());
    return status;
}

}  // namespace vornik::test
