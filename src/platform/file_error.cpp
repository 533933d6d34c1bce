/*
 * Builds the user's failure texts and the FileError that carries them. The constructor hands the
 * text from FileErrorText to runtime_error, KindOfErrno sorts errno values into kinds, and
 * ThrowErrno joins the two. The texts are fixed byte strings, so what() does not depend on the
 * process's locale.
 */
#include "platform/file_error.h"

#include <cerrno>

namespace vornik::platform {

namespace {

// Hungarian texts, already in Windows-1250 (the bytes of á, é, ó, ő, ú... are written out so that the
// source file's own encoding cannot change them).
constexpr const char* kMissing = "A f\xE1jl nem tal\xE1lhat\xF3";                 // A fájl nem található
constexpr const char* kInvalidName = "\xC9rv\xE9nytelen f\xE1jln\xE9v";           // Érvénytelen fájlnév
constexpr const char* kAccess = "A hozz\xE1" "f\xE9r\xE9s megtagadva";             // A hozzáférés megtagadva
constexpr const char* kDiskFull = "Megtelt a lemez";
constexpr const char* kInvalidNumber = "\xC9rv\xE9nytelen sz\xE1m\xE9rt\xE9k";    // Érvénytelen számérték
constexpr const char* kIoError = "Be- \xE9s kimeneti hiba";                        // Be- és kimeneti hiba

}  // namespace

// Only IoError adds the system number, since the other kinds already tell the user what went
// wrong. For IoError with 5 on "a.txt", the result is the I/O text, then " (5)", then ":
// \"a.txt\".".
std::string FileErrorText(FileErrorKind kind, const std::string& fileName, int systemError) {
    std::string text;
    switch (kind) {
        case FileErrorKind::MissingFile: text = kMissing; break;
        case FileErrorKind::InvalidFileName: text = kInvalidName; break;
        case FileErrorKind::AccessDenied: text = kAccess; break;
        case FileErrorKind::DiskFull: text = kDiskFull; break;
        case FileErrorKind::InvalidNumber: text = kInvalidNumber; break;
        case FileErrorKind::IoError:
            text = kIoError;
            text += " (" + std::to_string(systemError) + ")";
            break;
    }
    text += ": \"" + fileName + "\".";
    return text;
}

// The base is built from fileName before fileName_ moves out of it, because base classes are
// initialised before members.
FileError::FileError(FileErrorKind kind, std::string fileName, int systemError)
    : std::runtime_error(FileErrorText(kind, fileName, systemError)),
      kind_(kind),
      fileName_(std::move(fileName)),
      systemError_(systemError) {}

FileErrorKind FileError::KindOfErrno(int err) noexcept {
    switch (err) {
        case ENOENT:
        case ENOTDIR:
            return FileErrorKind::MissingFile;
        case EINVAL:
        case ENAMETOOLONG:
        case EILSEQ:
        case EISDIR:
            return FileErrorKind::InvalidFileName;
        case EACCES:
        case EPERM:
        case EROFS:
        case EBUSY:
            return FileErrorKind::AccessDenied;
        // A file grown too large (EFBIG) and a used-up quota (EDQUOT, only where the system
        // defines it) are shown as a full disk.
        case ENOSPC:
#ifdef EDQUOT
        case EDQUOT:
#endif
        case EFBIG:
            return FileErrorKind::DiskFull;
        // Any other errno value, EIO for one, becomes IoError, and ThrowErrno keeps the number so
        // that the text shows it.
        default:
            return FileErrorKind::IoError;
    }
}

void FileError::ThrowErrno(int err, const std::string& fileName) {
    throw FileError(KindOfErrno(err), fileName, err);
}

}  // namespace vornik::platform
