#include "platform/system.h"

#include "platform/file_error.h"
#include "platform/system_os.h"

#include <cerrno>
#include <climits>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vornik::platform {

namespace {

// The answers of a file system that has no such step, as opposed to one that refused this file.
bool NotOffered(int err) {
    return err == EINVAL || err == ENOSYS || err == ENOTSUP || err == EOPNOTSUPP || err == EPERM;
}

// A share may answer a name that another computer took a moment ago with some other refusal (sshfs says
// EPERM): a name that stands is taken, whatever the answer said.
int TakenOr(int err, const std::string& name) {
    struct stat st;
    return err != EEXIST && ::lstat(name.c_str(), &st) == 0 ? EEXIST : err;
}

#ifdef RENAME_NOREPLACE
int RenameExclusive(const std::string& from, const std::string& to) {
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
}
#else
// A C library without the step (glibc before 2.28, the BSDs) answers as a file system without it would.
int RenameExclusive(const std::string&, const std::string&) {
    errno = ENOTSUP;
    return -1;
}
#endif

}  // namespace

std::string ComputerName() {
    char buffer[256] = {};
    if (gethostname(buffer, sizeof buffer - 1) != 0) return {};
    std::string name(buffer);
    if (auto dot = name.find('.'); dot != std::string::npos) name.resize(dot);
    return name;
}

std::string CurrentDir() {
    std::vector<char> buffer(4096);
    for (;;) {
        if (getcwd(buffer.data(), buffer.size()) != nullptr) return buffer.data();
        if (errno != ERANGE) return {};
        buffer.resize(buffer.size() * 2);
    }
}

void SetCurrentDir(const std::string& dir) {
    if (chdir(dir.c_str()) != 0) FileError::ThrowErrno(errno, dir);
}

std::string NativePath(const std::string& path) {
    std::string native = path;
    for (char& c : native) {
        if (c == '\\') c = '/';
    }
    return native;
}

bool FileNamesAreUtf8() { return true; }

bool PathExists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

std::string FollowLinks(const std::string& path) {
    std::string current = path;
    // The system's own limit on links in a row; a loop ends there and fails where the file is opened.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
        const ssize_t length = ::readlink(current.c_str(), target.data(), target.size());
        if (length < 0 || static_cast<std::size_t>(length) >= target.size()) return current;
        std::string next(target.data(), static_cast<std::size_t>(length));
        if (next.empty()) return current;
        if (next.front() != '/') {
            const auto slash = current.rfind('/');
            if (slash != std::string::npos) next = current.substr(0, slash + 1) + next;
        }
        current = next;
    }
    return current;
}

int CheckWritable(const std::string& path) {
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
}

int CopyPermissions(std::FILE* file, const std::string& model) {
    struct stat st;
    if (::stat(model.c_str(), &st) != 0) return errno;
    const int fd = fileno(file);
    // Only root may give a file away; anybody else keeps the file as their own, as an editor's save does.
    if (::fchown(fd, st.st_uid, st.st_gid) != 0 && errno != EPERM) return errno;
    return ::fchmod(fd, st.st_mode & 07777) == 0 ? 0 : errno;
}

int RenameReplacing(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int RenameNoReplace(const std::string& from, const std::string& to) {
    if (RenameExclusive(from, to) == 0) return 0;
    const int err = TakenOr(errno, to);
    return NotOffered(err) ? ENOTSUP : err;
}

int LinkNoReplace(const std::string& from, const std::string& to) {
    if (::link(from.c_str(), to.c_str()) == 0) return 0;
    const int err = TakenOr(errno, to);
    return NotOffered(err) ? ENOTSUP : err;
}

int RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0 ? 0 : errno; }

int TruncateFile(const std::string& path, unsigned long long size) {
    return ::truncate(path.c_str(), static_cast<off_t>(size)) == 0 ? 0 : errno;
}

int SyncToDisk(std::FILE* file) {
    if (std::fflush(file) != 0) return errno;
    return fsync(fileno(file)) == 0 ? 0 : errno;
}

int NewFile::Create(const std::string& path) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0) return TakenOr(errno, path);
    return 0;
}

long ProcessId() { return static_cast<long>(::getpid()); }

namespace os {

int OpenLockFile(const std::string& path, int& fd) {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EACCES) {
        // A lock file that somebody made read-only still locks; one that a folder refused stays refused.
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return errno == ENOENT ? EACCES : errno;
    }
    return fd < 0 ? errno : 0;
}

int TryLock(int fd) {
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR) return errno;
    }
    return 0;
}

long long WriteSome(int fd, const char* data, std::size_t size) { return ::write(fd, data, size); }

int CloseFile(int fd) { return ::close(fd) == 0 ? 0 : errno; }

int OpenForReading(const std::string& path, int& fd, unsigned long long& size) {
    // Without waiting: a FIFO's opening would wait for a writer that may never come. The system ignores the
    // flag for the regular file that is read.
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return errno == EISDIR ? EACCES : errno;
    struct stat status {};
    const int statError = ::fstat(fd, &status) == 0 ? 0 : errno;
    if (statError != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        // A directory, a FIFO or a device (through a link, say) is no file of ours: the last two could be read
        // without end.
        return statError != 0 ? statError : EACCES;
    }
    size = static_cast<unsigned long long>(status.st_size);
    return 0;
}

long long ReadSome(int fd, char* data, std::size_t size) { return ::read(fd, data, size); }

}  // namespace os

}  // namespace vornik::platform
