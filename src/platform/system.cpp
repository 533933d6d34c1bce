#include "platform/system.h"

#include "platform/file_error.h"

#include <cerrno>
#include <climits>
#include <vector>

#ifdef _WIN32
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>
#else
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

int RenameReplacing(const std::string& from, const std::string& to) {
#ifdef _WIN32
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
    return GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
#else
    return std::rename(NativePath(from).c_str(), NativePath(to).c_str()) == 0 ? 0 : errno;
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
    return ::truncate(NativePath(path).c_str(), static_cast<off_t>(size)) == 0 ? 0 : errno;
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

}  // namespace vornik::platform
