#include "journal.h"

#include "message_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vornik::tools {

namespace {

// The records a restart has to know: a run removes the files of a batch right after the batch reached the
// disk, so only the last batches can have files still waiting. This reaches far beyond them.
constexpr off_t kTailToRead = 4 * 1024 * 1024;

std::string Failure(const char* what, const std::filesystem::path& path) {
    return std::string(what) + " the journal " + path.string() + ": " + std::strerror(errno);
}

bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

bool Journal::Open(std::string& problem) {
    const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        problem = Failure("cannot open", path_);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        problem = Failure("cannot read", path_);
        ::close(fd);
        return false;
    }
    const off_t start = std::max<off_t>(0, st.st_size - kTailToRead);
    std::string tail(static_cast<std::size_t>(st.st_size - start), '\0');
    std::size_t got = 0;
    while (got < tail.size()) {
        const ssize_t n = ::pread(fd, tail.data() + got, tail.size() - got, start + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    tail.resize(got);
    // A record that a crash cut off has no line end; it stands for no delivery (its file is still in the
    // outbox) and would spoil the next record's line.
    if (!tail.empty() && tail.back() != '\n') {
        const std::size_t lastEnd = tail.rfind('\n');
        const std::size_t keep = lastEnd == std::string::npos ? 0 : lastEnd + 1;
        if (::ftruncate(fd, start + static_cast<off_t>(keep)) != 0 || ::fsync(fd) != 0) {
            problem = Failure("cannot repair", path_);
            ::close(fd);
            return false;
        }
        tail.resize(keep);
    }
    ::close(fd);
    for (std::size_t at = 0; at < tail.size();) {
        std::size_t end = tail.find('\n', at);
        if (end == std::string::npos) end = tail.size();
        if (auto key = IdentityKeyOfRecord(tail.substr(at, end - at))) known_.insert(*key);
        at = end + 1;
    }
    return true;
}

bool Journal::Append(const std::vector<std::string>& lines, std::string& problem) {
    std::string bytes;
    for (const auto& line : lines) {
        bytes += line;
        bytes += '\n';
    }
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        problem = Failure("cannot open", path_);
        return false;
    }
    struct stat before {};
    const bool measured = ::fstat(fd, &before) == 0;
    const bool written = measured && WriteAll(fd, bytes) && ::fsync(fd) == 0;
    if (!written) {
        problem = Failure("cannot write", path_);
        if (measured && ::ftruncate(fd, before.st_size) != 0) problem += " (and cannot cut it back)";
    }
    ::close(fd);
    return written;
}

}  // namespace vornik::tools
