#pragma once

#include <stdexcept>
#include <string>

namespace vornik::platform {

// Why a file step failed. The kinds are the ones a user can tell apart and act on.
enum class FileErrorKind {
    MissingFile,
    InvalidFileName,
    AccessDenied,
    DiskFull,
    InvalidNumber,
    IoError,
};

// The one failure every file step throws. `what()` is the text the error box shows: Windows-1250 bytes,
// naming the file, ending in a full stop.
class FileError : public std::runtime_error {
public:
    FileError(FileErrorKind kind, std::string fileName, int systemError = 0);

    FileErrorKind kind() const noexcept { return kind_; }
    const std::string& fileName() const noexcept { return fileName_; }
    int systemError() const noexcept { return systemError_; }

    // The kind that an errno value of the C library stands for.
    static FileErrorKind KindOfErrno(int err) noexcept;
    // Throws the FileError that errno `err` stands for.
    [[noreturn]] static void ThrowErrno(int err, const std::string& fileName);

private:
    FileErrorKind kind_;
    std::string fileName_;
    int systemError_;
};

// The user's text for a failure, in Windows-1250.
std::string FileErrorText(FileErrorKind kind, const std::string& fileName, int systemError);

}  // namespace vornik::platform
