#include "delivery.h"

#include "dispatch/outbox_contract.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string_view>

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace vornik::tools {

namespace {

using Clock = std::chrono::steady_clock;

// The names "failed" may hold: a name plus ".reason" must fit the system's limit on one name.
constexpr std::size_t kNameLimit = 255;
constexpr const char* kReasonSuffix = ".reason";

bool OwnLocaleIsUtf8() {
    // The environment's locale, as a child would get it, without changing the stand-in's own.
    locale_t locale = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (locale == static_cast<locale_t>(0)) return false;
    const std::string codeset = ::nl_langinfo_l(CODESET, locale);
    ::freelocale(locale);
    return codeset == "UTF-8";
}

bool Executable(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// A name that fits beside its reason file: a long one keeps its start, gets a mark of the whole, and keeps
// ".txt".
std::string NameThatFits(const std::string& name) {
    if (name.size() + std::strlen(kReasonSuffix) + 8 <= kNameLimit) return name;
    char mark[16];
    std::snprintf(mark, sizeof mark, "~%08llx", static_cast<unsigned long long>(Fingerprint(name) & 0xffffffffu));
    return name.substr(0, 200) + mark + std::string(dispatch::kMessageFileSuffix);
}

// The stand-in's environment for the program, with a UTF-8 locale put in when asked: without one, programs
// such as Gammu's take the text's accented letters for garbage.
std::vector<std::string> ChildEnvironment(bool giveUtf8Locale) {
    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string_view entry = *variable;
        if (giveUtf8Locale && entry.starts_with("LC_ALL=")) continue;
        environment.emplace_back(entry);
    }
    if (giveUtf8Locale) environment.emplace_back("LC_ALL=C.UTF-8");
    return environment;
}

// The child's file actions, released however the run ends.
class SpawnActions {
public:
    SpawnActions() { ::posix_spawn_file_actions_init(&actions_); }
    ~SpawnActions() { ::posix_spawn_file_actions_destroy(&actions_); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;

    // The program reads nothing from the stand-in's terminal or service socket. An error number, or 0.
    int StdinFromDevNull() {
        return ::posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    const posix_spawn_file_actions_t* Get() const { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

// Whether the process behind `pidfd` ends within `limit`. The descriptor becomes readable when it ends: no
// polling, and no wake-ups while it runs.
bool EndsWithin(int pidfd, std::chrono::seconds limit) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd ready{pidfd, POLLIN, 0};
        const int n = ::poll(&ready, 1, static_cast<int>(std::min<long long>(left, INT_MAX)));
        if (n > 0) return true;
        // A signal to the stand-in wakes it early; the program keeps the rest of its time. Any other failure
        // leaves the run untimed rather than killed for nothing.
        if (n < 0 && errno != EINTR) return true;
    }
}

enum class Wait { Ended, TooLong, Lost };

// Reaps `child` into `status`, killing it once it runs past `limit`.
Wait WaitAtMost(pid_t child, std::chrono::seconds limit, int& status) {
    Wait result = Wait::Ended;
    // Without pidfd_open (a kernel before 5.3) the run cannot be timed, only waited for.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
    if (pidfd >= 0) {
        if (!EndsWithin(pidfd, limit)) {
            ::kill(child, SIGKILL);
            result = Wait::TooLong;
        }
        ::close(pidfd);
    }
    for (;;) {
        if (::waitpid(child, &status, 0) == child) return result;
        if (errno != EINTR) return Wait::Lost;
    }
}

}  // namespace

DeliveryProgram::DeliveryProgram(std::vector<std::string> command)
    : command_(std::move(command)), giveUtf8Locale_(!OwnLocaleIsUtf8()) {}

bool DeliveryProgram::Runnable(std::string& problem) const {
    const std::string& program = command_.front();
    if (program.find('/') != std::string::npos) {
        if (Executable(program)) return true;
        problem = program + " cannot be run";
        return false;
    }
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    for (std::size_t at = 0; at <= dirs.size();) {
        std::size_t end = dirs.find(':', at);
        if (end == std::string::npos) end = dirs.size();
        const std::string dir = end > at ? dirs.substr(at, end - at) : ".";
        if (Executable(dir + "/" + program)) return true;
        at = end + 1;
    }
    problem = program + " is not found on the PATH";
    return false;
}

RunResult DeliveryProgram::Run(const Message& message, std::string& problem, std::chrono::seconds limit) const {
    const std::vector<std::string> arguments = ExpandArguments(command_, message);
    std::vector<char*> argv;
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const std::vector<std::string> environment = ChildEnvironment(giveUtf8Locale_);
    std::vector<char*> envp;
    for (const auto& variable : environment) envp.push_back(const_cast<char*>(variable.c_str()));
    envp.push_back(nullptr);

    SpawnActions actions;
    if (const int err = actions.StdinFromDevNull()) {
        problem = std::string("cannot start a process: ") + std::strerror(err);
        return RunResult::Failed;
    }
    pid_t child = -1;
    // glibc reports a failed exec as the return value, so that a message too long for the arguments is told
    // apart from a program that cannot run.
    const int spawnError = ::posix_spawnp(&child, argv[0], actions.Get(), nullptr, argv.data(), envp.data());
    if (spawnError == E2BIG) {
        problem = "the message is too long for the arguments of " + Name();
        return RunResult::MessageRefused;
    }
    if (spawnError != 0) {
        problem = "cannot run " + Name() + ": " + std::strerror(spawnError);
        return RunResult::Failed;
    }
    int status = 0;
    switch (WaitAtMost(child, limit, status)) {
        case Wait::Ended: break;
        case Wait::TooLong:
            problem = Name() + " ran for more than " + std::to_string(limit.count()) + " seconds";
            return RunResult::Failed;
        case Wait::Lost:
            problem = std::string("lost the delivery program: ") + std::strerror(errno);
            return RunResult::Failed;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return RunResult::Delivered;
    problem = Name() + (WIFEXITED(status) ? " exited with status " + std::to_string(WEXITSTATUS(status))
                                          : std::string(" was stopped by a signal"));
    return RunResult::Failed;
}

std::optional<fs::path> FailedFolder::SetAside(const fs::path& entry, const std::string& why, const std::string* bytes,
                                               std::string& problem) const {
    std::error_code ec;
    fs::create_directories(folder_, ec);
    const std::string name = NameThatFits(entry.filename().string());
    fs::path target = folder_ / name;
    for (int n = 1; fs::symlink_status(target, ec).type() != fs::file_type::not_found; ++n) {
        target = folder_ / (name + "." + std::to_string(n));
    }
    // The reason first: a file in failed/ always says why it is there.
    const fs::path reasonFile = target.string() + kReasonSuffix;
    {
        std::ofstream reason(reasonFile);
        reason << why << "\n";
        reason.close();
        if (!reason) {
            problem = "cannot write " + reasonFile.string();
            fs::remove(reasonFile, ec);
            return std::nullopt;
        }
    }
    if (::rename(entry.c_str(), target.c_str()) == 0) return target;
    const int err = errno;
    // Another file system: a read file is copied, and the original goes only once the copy stands whole.
    if (err == EXDEV && bytes != nullptr) {
        std::ofstream copy(target, std::ios::binary);
        copy << *bytes;
        copy.close();
        if (copy && fs::file_size(target, ec) == bytes->size() && ::unlink(entry.c_str()) == 0) return target;
        fs::remove(target, ec);
    }
    problem = "cannot move it to " + folder_.string() + ": " + std::strerror(err);
    fs::remove(reasonFile, ec);
    return std::nullopt;
}

}  // namespace vornik::tools
