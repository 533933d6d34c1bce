#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

// What the operating system gives the program, behind one set of functions for Linux and Windows.
namespace vornik::platform {

// The computer's name as a station name: on Windows the system's computer name, elsewhere the host name
// up to its first "." (what a NetBIOS name would be). Empty when it cannot be read.
std::string ComputerName();

// The full path of the process's current directory; empty when it cannot be read.
std::string CurrentDir();

// Makes `dir`, a path of the system's own (the start directory, a folder the user browsed to), the process's
// current directory; throws FileError when it cannot be entered. A "\" in it is part of a name where the
// system allows that.
void SetCurrentDir(const std::string& dir);

// Stored paths use "\" as their separator, as the user wrote them. Where the system's separator is "/",
// a "\" is taken as the separator when the file is opened; the stored text itself never changes.
std::string NativePath(const std::string& path);

// True where the system names files in UTF-8 (Linux and the other POSIX systems); false where its file
// functions take the program's own code page as they are (Windows's ANSI functions).
bool FileNamesAreUtf8();

// The functions below take paths of the system's own (separators and encoding already converted) and
// return 0 or the errno value of the failure.

// True when something of that name exists, a dangling symbolic link included.
bool PathExists(const std::string& path);

// The file that `path` leads to: symbolic links at its end followed to their target, which need not exist.
std::string FollowLinks(const std::string& path);

// 0 when this process may write the existing file `path` in place, else why not (EACCES, EROFS).
int CheckWritable(const std::string& path);

// Gives `file` the permission bits of the existing file `model`, and its owner where the process may.
int CopyPermissions(std::FILE* file, const std::string& model);

// Renames `from` to `to`, replacing `to` in one atomic step when it exists.
int RenameReplacing(const std::string& from, const std::string& to);

// Gives the closed file `from` the name `to` in one step, only while no file is named `to`: EEXIST when one
// is, ENOTSUP when the file system offers no such step.
int RenameNoReplace(const std::string& from, const std::string& to);

// Gives the closed file `from` the second name `to`, only while no file is named `to`: EEXIST when one is,
// ENOTSUP when the file system has no hard links.
int LinkNoReplace(const std::string& from, const std::string& to);

// Deletes a file.
int RemoveFile(const std::string& path);

// Cuts the file back to `size` bytes.
int TruncateFile(const std::string& path, unsigned long long size);

// Pushes what the C library wrote to `file` down to the disk, so that a rename that follows cannot
// publish a file whose content is still in flight.
int SyncToDisk(std::FILE* file);

// A new file written with single unbuffered writes: what one Write hands over reaches the system whole, and
// no library buffer can hold part of it back.
class NewFile {
public:
    NewFile() = default;
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    ~NewFile();
    // Creates `path`; EEXIST when a file of that name exists.
    int Create(const std::string& path);
    int Write(const char* data, std::size_t size);
    int Close();

private:
    int fd_ = -1;
};

// A whole file's bytes in one buffer of their own. Nothing is written into the buffer before the file's
// bytes are read into it, so that a large file costs its read and no more.
class FileBytes {
public:
    FileBytes() = default;
    char* Data() noexcept { return data_.get(); }
    const char* Data() const noexcept { return data_.get(); }
    std::size_t Size() const noexcept { return size_; }

private:
    friend int ReadWholeFile(const std::string& path, FileBytes& bytes);
    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
};

// Reads the existing file `path` whole: one read sized by the file's size, more only where the file grew
// meanwhile or the system gave less than asked. 0, or an errno value (EACCES for anything but a regular file).
int ReadWholeFile(const std::string& path, FileBytes& bytes);

// An exclusive advisory lock on a lock file, held until Release or the end of the object, and released by
// the system when the process dies.
class FileLock {
public:
    FileLock() = default;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();
    // Waits for the lock on `path`, creating the file when it is missing; ETIMEDOUT when another holder
    // keeps it longer than `patience`.
    int Acquire(const std::string& path, std::chrono::milliseconds patience = std::chrono::milliseconds(5000));
    void Release();

private:
    int fd_ = -1;
};

// This process's number, to make names that no other process of the program uses at the same time.
long ProcessId();

}  // namespace vornik::platform
