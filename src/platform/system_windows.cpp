#include "platform/system.h"

#include "platform/file_error.h"
#include "platform/system_os.h"

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>

// File names go to the system as the store keeps them, Windows-1250 bytes, through the ANSI functions
// ("...A"), rather than converted to UTF-16 for the wide ones: the store opens its files with the C
// library's fopen, which takes ANSI names, and a name must mean the same file to both. The ANSI code page of
// the Hungarian Windows the program is made for is 1250, and the files its earlier versions left in the
// start directory are named in it.
namespace vornik::platform {

namespace {

// The errno value that stands for a Windows error, so that the layers above see one set of failures.
int ErrnoOf(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
        case ERROR_INVALID_DRIVE: return ENOENT;
        case ERROR_ALREADY_EXISTS:
        case ERROR_FILE_EXISTS: return EEXIST;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION: return EACCES;
        case ERROR_WRITE_PROTECT: return EROFS;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return ENOSPC;
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_FILENAME_EXCED_RANGE:
        case ERROR_DIRECTORY: return EINVAL;
        case ERROR_NOT_SAME_DEVICE: return EXDEV;
        case ERROR_NOT_SUPPORTED:
        case ERROR_INVALID_FUNCTION:
        case ERROR_CALL_NOT_IMPLEMENTED: return ENOTSUP;
        default: return EIO;
    }
}

int LastErrno() { return ErrnoOf(GetLastError()); }

}  // namespace

std::string ComputerName() {
    char buffer[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = sizeof buffer;
    if (!GetComputerNameA(buffer, &size)) return {};
    return std::string(buffer, size);
}

std::string CurrentDir() {
    std::vector<char> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetCurrentDirectoryA(static_cast<DWORD>(buffer.size()), buffer.data());
        if (length == 0) return {};
        if (length < buffer.size()) return std::string(buffer.data(), length);
        // Too small: the length asked for counts the terminating NUL.
        buffer.resize(length);
    }
}

void SetCurrentDir(const std::string& dir) {
    if (!SetCurrentDirectoryA(dir.c_str())) FileError::ThrowErrno(LastErrno(), dir);
}

// "\" is the system's own separator, and "/" is taken as one too: nothing to convert.
std::string NativePath(const std::string& path) { return path; }

bool FileNamesAreUtf8() { return false; }

bool PathExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Links on Windows are rare and need rights a user seldom has; the file system follows them by itself.
std::string FollowLinks(const std::string& path) { return path; }

int CheckWritable(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return LastErrno();
    return (attributes & FILE_ATTRIBUTE_READONLY) ? EACCES : 0;
}

// A new file in a folder takes the folder's access rules, the way the file it replaces got them; the one
// attribute that forbids writing was refused by CheckWritable already.
int CopyPermissions(std::FILE*, const std::string&) { return 0; }

int RenameReplacing(const std::string& from, const std::string& to) {
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ? 0 : LastErrno();
}

// Without MOVEFILE_REPLACE_EXISTING the move refuses a name that is taken.
int RenameNoReplace(const std::string& from, const std::string& to) {
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH) ? 0 : LastErrno();
}

int LinkNoReplace(const std::string& from, const std::string& to) {
    if (CreateHardLinkA(to.c_str(), from.c_str(), nullptr)) return 0;
    const int err = LastErrno();
    // FAT and many shares have no hard links and say so in several ways; only a taken name is a refusal.
    return err == EEXIST || err == EACCES || err == ENOENT || err == ENOSPC ? err : ENOTSUP;
}

int RemoveFile(const std::string& path) { return DeleteFileA(path.c_str()) ? 0 : LastErrno(); }

int TruncateFile(const std::string& path, unsigned long long size) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return LastErrno();
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(size);
    const bool cut = SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    const int err = cut ? 0 : LastErrno();
    CloseHandle(file);
    return err;
}

int SyncToDisk(std::FILE* file) {
    if (std::fflush(file) != 0) return errno;
    return _commit(_fileno(file)) == 0 ? 0 : errno;
}

int NewFile::Create(const std::string& path) {
    // Others may read it while it is written, but nobody else may write it.
    if (const int err = _sopen_s(&fd_, path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                                 _SH_DENYWR, _S_IREAD | _S_IWRITE);
        err != 0) {
        fd_ = -1;
        return err;
    }
    return 0;
}

long ProcessId() { return static_cast<long>(GetCurrentProcessId()); }

namespace os {

int OpenLockFile(const std::string& path, int& fd) {
    // Every kind of sharing, so that the lock, not the opening, is what makes a second sender wait; a
    // read-only lock file still locks.
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
        handle = CreateFileA(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND ? EACCES : LastErrno();
    }
    if (handle == INVALID_HANDLE_VALUE) return LastErrno();
    fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_NOINHERIT);
    if (fd < 0) {
        CloseHandle(handle);
        return EMFILE;
    }
    return 0;
}

int TryLock(int fd) {
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    OVERLAPPED overlapped = {};
    if (LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &overlapped)) return 0;
    const DWORD error = GetLastError();
    return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? EWOULDBLOCK : ENOLCK;
}

long long WriteSome(int fd, const char* data, std::size_t size) {
    // One write takes at most what an unsigned int counts; the caller hands over the rest.
    const unsigned chunk = size > 0x40000000u ? 0x40000000u : static_cast<unsigned>(size);
    return _write(fd, data, chunk);
}

int CloseFile(int fd) { return _close(fd) == 0 ? 0 : errno; }

int OpenForReading(const std::string& path, int& fd, unsigned long long& size) {
    // Others may go on reading and writing it: a sender appending to the day's log must not be refused.
    if (const int err = _sopen_s(&fd, path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT, _SH_DENYNO, 0); err != 0) {
        fd = -1;
        return err;
    }
    struct _stat64 status {};
    const int statError = _fstat64(fd, &status) == 0 ? 0 : errno;
    if (statError != 0 || (status.st_mode & _S_IFREG) == 0) {
        _close(fd);
        // A directory or a device (the console, a port) is no file of ours.
        return statError != 0 ? statError : EACCES;
    }
    size = static_cast<unsigned long long>(status.st_size);
    return 0;
}

long long ReadSome(int fd, char* data, std::size_t size) {
    const unsigned chunk = size > 0x40000000u ? 0x40000000u : static_cast<unsigned>(size);
    return _read(fd, data, chunk);
}

}  // namespace os

}  // namespace vornik::platform
