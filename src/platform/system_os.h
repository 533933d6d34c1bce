#pragma once

#include <cstddef>
#include <string>

// What system.cpp asks of the operating system; system_posix.cpp and system_windows.cpp each give it. The
// descriptors are the C library's file numbers on both, so that one set of classes serves both.
namespace vornik::platform::os {

// Opens the lock file `path`, creating it when it is missing; 0 and `fd`, or an errno value.
int OpenLockFile(const std::string& path, int& fd);

// 0 when the exclusive lock on `fd` was taken, EWOULDBLOCK while another holder has it, else an errno value.
int TryLock(int fd);

// Hands part or all of `data` to the system: how much it took, or -1 with errno set.
long long WriteSome(int fd, const char* data, std::size_t size);

// 0, or the errno value of the failure.
int CloseFile(int fd);

// Opens an existing regular file for reading and tells its size; 0, or an errno value (EACCES for anything
// but a regular file: a directory, a FIFO, a device).
int OpenForReading(const std::string& path, int& fd, unsigned long long& size);

// Reads up to `size` bytes: how many it read (0 at the end), or -1 with errno set.
long long ReadSome(int fd, char* data, std::size_t size);

}  // namespace vornik::platform::os
