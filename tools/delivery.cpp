#include "delivery.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <langinfo.h>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : name) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char mark[24];
    std::snprintf(mark, sizeof mark, "~%08llx.txt", static_cast<unsigned long long>(hash & 0xffffffffu));
    return name.substr(0, 200) + mark;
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
    // The child tells why its exec failed through this pipe; a successful exec closes it unseen.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        problem = std::string("cannot start a process: ") + std::strerror(errno);
        return RunResult::Failed;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        problem = std::string("cannot start a process: ") + std::strerror(errno);
        ::close(report[0]);
        ::close(report[1]);
        return RunResult::Failed;
    }
    if (child == 0) {
        ::close(report[0]);
        const int in = ::open("/dev/null", O_RDONLY);
        if (in >= 0) ::dup2(in, STDIN_FILENO);
        // Without a UTF-8 locale, programs such as Gammu's take the text's accented letters for garbage.
        if (giveUtf8Locale_) ::setenv("LC_ALL", "C.UTF-8", 1);
        ::execvp(argv[0], argv.data());
        const int err = errno;
        (void)!::write(report[1], &err, sizeof err);
        ::_exit(127);
    }
    ::close(report[1]);
    int execError = 0;
    const bool execFailed = ::read(report[0], &execError, sizeof execError) == sizeof execError;
    ::close(report[0]);
    int status = 0;
    if (execFailed) {
        ::waitpid(child, &status, 0);
        if (execError == E2BIG) {
            problem = "the message is too long for the arguments of " + Name();
            return RunResult::MessageRefused;
        }
        problem = "cannot run " + Name() + ": " + std::strerror(execError);
        return RunResult::Failed;
    }
    const auto deadline = Clock::now() + limit;
    for (;;) {
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child) break;
        if (done < 0 && errno != EINTR) {
            problem = std::string("lost the delivery program: ") + std::strerror(errno);
            return RunResult::Failed;
        }
        if (Clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            problem = Name() + " ran for more than " + std::to_string(limit.count()) + " seconds";
            return RunResult::Failed;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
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
