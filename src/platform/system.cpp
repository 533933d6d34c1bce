#include "platform/system.h"

#include "platform/system_os.h"

#include <algorithm>
#include <cerrno>
#include <thread>

namespace vornik::platform {

NewFile::~NewFile() {
    if (fd_ >= 0) Close();
}

int NewFile::Write(const char* data, std::size_t size) {
    while (size > 0) {
        const long long written = os::WriteSome(fd_, data, size);
        if (written < 0 && errno == EINTR) continue;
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
    // A file on a network share reports a failed write only here.
    return os::CloseFile(fd);
}

FileLock::~FileLock() { Release(); }

int FileLock::Acquire(const std::string& path, std::chrono::milliseconds patience) {
    Release();
    int fd = -1;
    if (int err = os::OpenLockFile(path, fd); err != 0) return err;
    // Polled rather than waited for without end: a holder that hangs (stopped, or on a share that went
    // away) must not freeze every other sender.
    const auto deadline = std::chrono::steady_clock::now() + patience;
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        const int err = os::TryLock(fd);
        if (err == 0) break;
        if (err != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
            os::CloseFile(fd);
            return err == EWOULDBLOCK ? ETIMEDOUT : err;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
    fd_ = fd;
    return 0;
}

void FileLock::Release() {
    if (fd_ >= 0) {
        os::CloseFile(fd_);
        fd_ = -1;
    }
}

}  // namespace vornik::platform
