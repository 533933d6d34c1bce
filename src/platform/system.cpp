#include "platform/system.h"

#include "platform/file_error.h"

#include <cerrno>
#include <algorithm>
#include <climits>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vornik::platform {

std::string ComputerName() {
#ifdef _WIN32
    char buffer[256];
    DWORD size = sizeof buffer;
    if (!GetComputerNameA(buffer, &size)) return {};
    return std::string(buffer, size);
#else
    char buffer[256] = {};
    if (gethostname(buffer, sizeof buffer - 1) != 0) return {};
    std::string name(buffer);
    if (auto dot = name.find('.'); dot != std::string::npos) name.resize(dot);
    return name;
#endif
}

std::string CurrentDir() {
    std::vector<char> buffer(4096);
    for (;;) {
#ifdef _WIN32
        if (_getcwd(buffer.data(), static_cast<int>(buffer.size())) != nullptr) return buffer.data();
#else
        if (getcwd(buffer.data(), buffer.size()) != nullptr) return buffer.data();
#endif
        if (errno != ERANGE) return {};
        buffer.resize(buffer.size() * 2);
    }
}

void SetCurrentDir(const std::string& dir) {
#ifdef _WIN32
    if (_chdir(dir.c_str()) != 0) FileError::ThrowErrno(errno, dir);
#else
    if (chdir(dir.c_str()) != 0) FileError::ThrowErrno(errno, dir);
#endif
}

std::string NativePath(const std::string& path) {
#ifdef _WIN32
    return path;
#else
    std::string native = path;
    for (char& c : native) {
        if (c == '\\') c = '/';
    }
    return native;
#endif
}

bool FileNamesAreUtf8() {
#ifdef _WIN32
    return false;
#else
    return true;
#endif
}

bool PathExists(const std::string& path) {
#ifdef _WIN32
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
#else
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
#endif
}

std::string FollowLinks(const std::string& path) {
#ifdef _WIN32
    return path;
#else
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
#endif
}

int CheckWritable(const std::string& path) {
#ifdef _WIN32
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return ENOENT;
    return (attributes & FILE_ATTRIBUTE_READONLY) ? EACCES : 0;
#else
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
#endif
}

int CopyPermissions(std::FILE* file, const std::string& model) {
#ifdef _WIN32
    (void)file;
    (void)model;
    return 0;
#else
    struct stat st;
    if (::stat(model.c_str(), &st) != 0) return errno;
    const int fd = fileno(file);
    // Only root may give a file away; anybody else keeps the file as their own, as an editor's save does.
    if (::fchown(fd, st.st_uid, st.st_gid) != 0 && errno != EPERM) return errno;
    return ::fchmod(fd, st.st_mode & 07777) == 0 ? 0 : errno;
#endif
}

int RenameReplacing(const std::string& from, const std::string& to) {
#ifdef _WIN32
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
    return GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
#else
    return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
#endif
}

namespace {

// The answers of a file system that has no such step, as opposed to one that refused this file.
bool NotOffered(int err) {
    return err == EINVAL || err == ENOSYS || err == ENOTSUP || err == EOPNOTSUPP || err == EPERM;
}

#ifndef _WIN32
// A share may answer a name that another computer took a moment ago with some other refusal (sshfs says
// EPERM): a name that stands is taken, whatever the answer said.
int TakenOr(int err, const std::string& name) {
    struct stat st;
    return err != EEXIST && ::lstat(name.c_str(), &st) == 0 ? EEXIST : err;
}
#endif

}  // namespace

int RenameNoReplace(const std::string& from, const std::string& to) {
#ifdef _WIN32
    // Without MOVEFILE_REPLACE_EXISTING the move refuses a name that is taken.
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return 0;
    switch (GetLastError()) {
        case ERROR_ALREADY_EXISTS:
        case ERROR_FILE_EXISTS: return EEXIST;
        case ERROR_ACCESS_DENIED: return EACCES;
        case ERROR_NOT_SUPPORTED:
        case ERROR_INVALID_FUNCTION: return ENOTSUP;
        default: return EIO;
    }
#elif defined(RENAME_NOREPLACE)
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    const int err = TakenOr(errno, to);
    return NotOffered(err) ? ENOTSUP : err;
#else
    (void)from;
    (void)to;
    return ENOTSUP;
#endif
}

int LinkNoReplace(const std::string& from, const std::string& to) {
#ifdef _WIN32
    if (CreateHardLinkA(to.c_str(), from.c_str(), nullptr)) return 0;
    switch (GetLastError()) {
        case ERROR_ALREADY_EXISTS:
        case ERROR_FILE_EXISTS: return EEXIST;
        case ERROR_ACCESS_DENIED: return EACCES;
        default: return ENOTSUP;
    }
#else
    if (::link(from.c_str(), to.c_str()) == 0) return 0;
    const int err = TakenOr(errno, to);
    return NotOffered(err) ? ENOTSUP : err;
#endif
}

int RemoveFile(const std::string& path) {
#ifdef _WIN32
    return ::_unlink(path.c_str()) == 0 ? 0 : errno;
#else
    return ::unlink(path.c_str()) == 0 ? 0 : errno;
#endif
}

int TruncateFile(const std::string& path, unsigned long long size) {
#ifdef _WIN32
    int fd = -1;
    if (_sopen_s(&fd, path.c_str(), _O_RDWR | _O_BINARY, _SH_DENYNO, _S_IREAD | _S_IWRITE) != 0) return errno;
    const int result = _chsize_s(fd, static_cast<__int64>(size));
    _close(fd);
    return result;
#else
    return ::truncate(path.c_str(), static_cast<off_t>(size)) == 0 ? 0 : errno;
#endif
}

int SyncToDisk(std::FILE* file) {
    if (std::fflush(file) != 0) return errno;
#ifdef _WIN32
    return _commit(_fileno(file)) == 0 ? 0 : errno;
#else
    return fsync(fileno(file)) == 0 ? 0 : errno;
#endif
}

NewFile::~NewFile() {
    if (fd_ >= 0) Close();
}

int NewFile::Create(const std::string& path) {
#ifdef _WIN32
    if (_sopen_s(&fd_, path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _SH_DENYWR, _S_IREAD | _S_IWRITE) != 0) {
        fd_ = -1;
        return errno;
    }
#else
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0) return TakenOr(errno, path);
#endif
    return 0;
}

int NewFile::Write(const char* data, std::size_t size) {
    while (size > 0) {
#ifdef _WIN32
        const int written = _write(fd_, data, static_cast<unsigned>(size));
#else
        const ssize_t written = ::write(fd_, data, size);
        if (written < 0 && errno == EINTR) continue;
#endif
        if (written < 0) return errno;
        // A full disk takes part of a write and refuses the rest without a word.
        if (written == 0) return ENOSPC;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

int NewFile::Close() {
    if (fd_ < 0) return 0;
    const int fd = fd_;
    fd_ = -1;
#ifdef _WIN32
    return _close(fd) == 0 ? 0 : errno;
#else
    // A file on a network share reports a failed write only here.
    return ::close(fd) == 0 ? 0 : errno;
#endif
}

FileLock::~FileLock() { Release(); }

int FileLock::Acquire(const std::string& path, std::chrono::milliseconds patience) {
    Release();
    // Polled rather than waited for without end: a holder that hangs (stopped, or on a share that went
    // away) must not freeze every other sender.
    const auto deadline = std::chrono::steady_clock::now() + patience;
    auto pause = std::chrono::milliseconds(1);
    auto waitOrGiveUp = [&] {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
        return true;
    };
#ifdef _WIN32
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
    for (;;) {
        OVERLAPPED overlapped = {};
        if (LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &overlapped)) break;
        const DWORD error = GetLastError();
        if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) {
            CloseHandle(handle);
            return ENOLCK;
        }
        if (!waitOrGiveUp()) {
            CloseHandle(handle);
            return ETIMEDOUT;
        }
    }
    handle_ = handle;
    return 0;
#else
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EACCES) {
        // A lock file that somebody made read-only still locks; one that a folder refused stays refused.
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return errno == ENOENT ? EACCES : errno;
    }
    if (fd < 0) return errno;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        if (err == EINTR) continue;
        if (err != EWOULDBLOCK || !waitOrGiveUp()) {
            ::close(fd);
            return err == EWOULDBLOCK ? ETIMEDOUT : err;
        }
    }
    fd_ = fd;
    return 0;
#endif
}

void FileLock::Release() {
#ifdef _WIN32
    if (handle_ != nullptr) {
        CloseHandle(static_cast<HANDLE>(handle_));
        handle_ = nullptr;
    }
#else
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
#endif
}

long ProcessId() {
#ifdef _WIN32
    return static_cast<long>(GetCurrentProcessId());
#else
    return static_cast<long>(::getpid());
#endif
}

}  // namespace vornik::platform
