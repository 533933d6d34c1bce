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

int ReadWholeFile(const std::string& path, FileBytes& bytes) {
    int fd = -1;
    unsigned long long expected = 0;
    if (int err = os::OpenForReading(path, fd, expected); err != 0) return err;
    // One byte more than the file holds, so that a file that grew since its size was read is noticed.
    std::size_t capacity = static_cast<std::size_t>(expected) + 1;
    std::unique_ptr<char[]> data(new char[capacity]);
    std::size_t size = 0;
    for (;;) {
        if (size == capacity) {
            capacity *= 2;
            std::unique_ptr<char[]> larger(new char[capacity]);
            std::copy(data.get(), data.get() + size, larger.get());
            data = std::move(larger);
        }
        const long long got = os::ReadSome(fd, data.get() + size, capacity - size);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            const int err = errno;
            os::CloseFile(fd);
            return err;
        }
        size += static_cast<std::size_t>(got);
        // Less than asked once the whole size is in is the end: the read that would only say so is saved.
        if (got == 0 || (size < capacity && size >= expected)) break;
    }
    os::CloseFile(fd);
    bytes.data_ = std::move(data);
    bytes.size_ = size;
    return 0;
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
