#include "store/text_file.h"

#include "platform/system.h"
#include "store/cp1250.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <system_error>
#include <utility>

namespace vornik::store {

namespace {

constexpr char kCtrlZ = 0x1A;

// Every line read asks for a planted fault, so the usual answer, none, must cost next to nothing: the list is
// set up before the program runs, and an empty one is told at once.
constinit std::vector<FileFault> planted;

int ErrnoOfKind(FileErrorKind kind) {
    switch (kind) {
        case FileErrorKind::MissingFile: return ENOENT;
        case FileErrorKind::InvalidFileName: return EINVAL;
        case FileErrorKind::AccessDenied: return EACCES;
        case FileErrorKind::DiskFull: return ENOSPC;
        case FileErrorKind::InvalidNumber: return 0;
        case FileErrorKind::IoError: return EIO;
    }
    return EIO;
}

std::optional<FileErrorKind> TakePlantedFault(FileStep step, const std::string& name) {
    for (auto it = planted.begin(); it != planted.end(); ++it) {
        if (it->step != step || (!it->fileName.empty() && it->fileName != name)) continue;
        if (--it->occurrence > 0) continue;
        FileErrorKind kind = it->kind;
        planted.erase(it);
        return kind;
    }
    return std::nullopt;
}

// The fault a test planted for this step on this file, if its turn has come.
inline std::optional<FileErrorKind> PlantedFault(FileStep step, const std::string& name) {
    if (planted.empty()) return std::nullopt;
    return TakePlantedFault(step, name);
}

void CheckFault(FileStep step, const std::string& name) {
    if (auto kind = PlantedFault(step, name)) throw FileError(*kind, name, ErrnoOfKind(*kind));
}

// The errno value of a planted fault, for steps whose failure is a result rather than an error; 0 when none.
int FaultErrno(FileStep step, const std::string& name) {
    auto kind = PlantedFault(step, name);
    if (!kind) return 0;
    const int err = ErrnoOfKind(*kind);
    return err == 0 ? EIO : err;
}

std::FILE* OpenSystemPath(const std::string& path, const char* mode, const std::string& shownName) {
    std::FILE* file = std::fopen(path.c_str(), mode);
    if (file == nullptr) FileError::ThrowErrno(errno == EISDIR ? EACCES : errno, shownName);
    return file;
}

std::FILE* OpenOrThrow(const std::string& name, const char* mode) { return OpenSystemPath(SystemPath(name), mode, name); }

bool IsDirectoryPath(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

bool IsDirectory(const std::string& name) { return IsDirectoryPath(SystemPath(name)); }

bool IsFilePath(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// A name part that no other process of the program uses at the same time, nor this one twice.
std::string UniquePart() {
    static unsigned sequence = 0;
    return std::to_string(platform::ProcessId()) + "-" + std::to_string(sequence++);
}

}  // namespace

TextFile::TextFile(std::FILE* file, std::string name) : file_(file), name_(std::move(name)) {}

TextFile::TextFile(platform::FileBytes bytes, std::string name)
    : name_(std::move(name)), bytes_(std::move(bytes)), len_(bytes_.Size()) {
    if (len_ == 0) return;
    if (const void* ctrlZ = std::memchr(bytes_.Data(), kCtrlZ, len_)) {
        len_ = static_cast<std::size_t>(static_cast<const char*>(ctrlZ) - bytes_.Data());
    }
}

TextFile::TextFile(TextFile&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)),
      name_(std::move(other.name_)),
      bytes_(std::move(other.bytes_)),
      pos_(std::exchange(other.pos_, 0)),
      len_(std::exchange(other.len_, 0)),
      scratch_(std::move(other.scratch_)) {}

TextFile& TextFile::operator=(TextFile&& other) noexcept {
    if (this != &other) {
        if (file_) std::fclose(file_);
        file_ = std::exchange(other.file_, nullptr);
        name_ = std::move(other.name_);
        bytes_ = std::move(other.bytes_);
        pos_ = std::exchange(other.pos_, 0);
        len_ = std::exchange(other.len_, 0);
        scratch_ = std::move(other.scratch_);
    }
    return *this;
}

TextFile::~TextFile() {
    if (file_) std::fclose(file_);
}

TextFile TextFile::OpenForReading(const std::string& name) {
    CheckFault(FileStep::OpenForReading, name);
    platform::FileBytes bytes;
    // A directory is no file of ours: the read refuses it with the access failure.
    if (int err = platform::ReadWholeFile(SystemPath(name), bytes); err != 0) FileError::ThrowErrno(err, name);
    return TextFile(std::move(bytes), name);
}

std::optional<TextFile> TextFile::OpenForReadingIfPresent(const std::string& name) {
    const std::string path = SystemPath(name);
    // A planted failure stands for the open's own, which only a file that is there can meet.
    if (auto kind = PlantedFault(FileStep::OpenForReading, name)) {
        if (!IsFilePath(path)) return std::nullopt;
        throw FileError(*kind, name, ErrnoOfKind(*kind));
    }
    platform::FileBytes bytes;
    if (int err = platform::ReadWholeFile(path, bytes); err != 0) {
        // Only a failed open pays for the second look that tells a refused file from no file.
        if (err == ENOENT || !IsFilePath(path)) return std::nullopt;
        FileError::ThrowErrno(err, name);
    }
    return TextFile(std::move(bytes), name);
}

TextFile TextFile::OpenAnew(const std::string& name) {
    CheckFault(FileStep::OpenAnew, name);
    return TextFile(OpenOrThrow(name, "wb"), name);
}

TextFile TextFile::OpenForAppending(const std::string& name) {
    CheckFault(FileStep::OpenForAppending, name);
    if (!FileExists(name)) FileError::ThrowErrno(IsDirectory(name) ? EACCES : ENOENT, name);
    return TextFile(OpenOrThrow(name, "ab"), name);
}

TextFile TextFile::OpenForAdding(const std::string& name) {
    CheckFault(FileStep::OpenForAppending, name);
    // Never an existence test and then a create that truncates: another writer may create the file between
    // the two, and its first line would be lost.
    return TextFile(OpenOrThrow(name, "ab"), name);
}

void TextFile::FailWith(int err) { FileError::ThrowErrno(err == 0 ? EIO : err, name_); }

bool TextFile::AtEnd() {
    CheckFault(FileStep::EndTest, name_);
    return pos_ >= len_;
}

std::string_view TextFile::NextRawLine() noexcept {
    const char* begin = bytes_.Data() + pos_;
    const std::size_t left = len_ - pos_;
    const void* lf = std::memchr(begin, '\n', left);
    std::string_view line(begin, lf != nullptr ? static_cast<std::size_t>(static_cast<const char*>(lf) - begin) : left);
    pos_ += line.size() + (lf != nullptr ? 1 : 0);
    // A CR is never text: before the LF it belongs to the line end, alone it is dropped.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

std::string_view TextFile::ReadLineView() {
    CheckFault(FileStep::ReadLine, name_);
    if (pos_ >= len_) return {};
    const std::string_view line = NextRawLine();
    if (line.find('\r') == std::string_view::npos) return line;
    scratch_.clear();
    for (char c : line) {
        if (c != '\r') scratch_ += c;
    }
    return scratch_;
}

bool TextFile::ReadPastLine(std::string_view wanted) {
    // No line read holds a CR.
    const bool possible = wanted.find('\r') == std::string_view::npos;
    while (!AtEnd()) {
        CheckFault(FileStep::ReadLine, name_);
        const std::string_view raw = NextRawLine();
        // Dropping the CRs left in the line only shortens it, and a line as long as `wanted` keeps none where
        // it equals it; a longer one is compared without its CRs, up to the first byte that differs.
        if (!possible || raw.size() < wanted.size()) continue;
        if (raw.size() == wanted.size()) {
            if (raw == wanted) return true;
            continue;
        }
        std::size_t matched = 0;
        bool differs = false;
        for (char c : raw) {
            if (c == '\r') continue;
            differs = matched == wanted.size() || c != wanted[matched];
            if (differs) break;
            ++matched;
        }
        if (!differs && matched == wanted.size()) return true;
    }
    return false;
}

std::string TextFile::ReadLine() { return std::string(ReadLineView()); }

void TextFile::ReadRestInto(FileLines& into) {
    try {
        // Each line is one read, as ReadLine's are, and is split off where it lies in the buffer.
        while (!AtEnd()) {
            CheckFault(FileStep::ReadLine, name_);
            const std::size_t start = pos_;
            char* const line = bytes_.Data() + start;
            std::size_t length = NextRawLine().size();
            // A CR inside the line is dropped, the rest closing up in place.
            if (std::memchr(line, '\r', length) != nullptr) {
                length = static_cast<std::size_t>(std::remove(line, line + length, '\r') - line);
            }
            into.Lines.push_back({start, length});
        }
    } catch (...) {
        into.Bytes = std::move(bytes_);
        throw;
    }
    into.Bytes = std::move(bytes_);
}

void ReadFileLines(const std::string& name, FileLines& into) {
    into.Lines.clear();
    TextFile::OpenForReading(name).ReadRestInto(into);
}

bool ReadFileLinesIfPresent(const std::string& name, FileLines& into) {
    into.Lines.clear();
    std::optional<TextFile> file = TextFile::OpenForReadingIfPresent(name);
    if (!file) return false;
    file->ReadRestInto(into);
    return true;
}

std::int32_t TextFile::ReadNumber() {
    CheckFault(FileStep::ReadNumber, name_);
    int c = Peek();
    while (c >= 0 && c <= 0x20) {
        Advance();
        c = Peek();
    }
    if (c < 0) return 0;
    std::string text;
    while (c > 0x20 && text.size() < 32) {
        text += static_cast<char>(c);
        Advance();
        c = Peek();
    }
    auto number = ParseWholeNumber(text);
    if (!number) throw FileError(FileErrorKind::InvalidNumber, name_);
    return *number;
}

void TextFile::Write(std::string_view text) {
    CheckFault(FileStep::Write, name_);
    if (text.empty()) return;
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) FailWith(errno);
}

void TextFile::WriteNumber(std::int32_t number) { Write(std::to_string(number)); }

void TextFile::EndLine() { Write("\r\n"); }

void TextFile::WriteLine(std::string_view text) {
    // One write per line: a failure never leaves a line without its end behind a later one.
    std::string line;
    line.reserve(text.size() + 2);
    line.append(text);
    line.append("\r\n");
    Write(line);
}

void TextFile::WriteOut() {
    CheckFault(FileStep::WriteOut, name_);
    if (std::fflush(file_) != 0) FailWith(errno);
}

void TextFile::Close() {
    CheckFault(FileStep::Close, name_);
    // A file read was closed once its bytes were in; what is left of it is the buffer.
    bytes_ = {};
    pos_ = len_ = 0;
    std::FILE* file = std::exchange(file_, nullptr);
    if (file != nullptr && std::fclose(file) != 0) FailWith(errno);
}

void TextFile::CloseDurably() {
    CheckFault(FileStep::Close, name_);
    if (int err = platform::SyncToDisk(file_); err != 0) FailWith(err);
    std::FILE* file = std::exchange(file_, nullptr);
    if (std::fclose(file) != 0) FailWith(errno);
}

bool FileExists(const std::string& name) { return IsFilePath(SystemPath(name)); }

std::uintmax_t FileSize(const std::string& name) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(SystemPath(name), ec);
    return ec ? 0 : size;
}

void EraseFile(const std::string& name) {
    CheckFault(FileStep::Erase, name);
    if (IsDirectory(name)) throw FileError(FileErrorKind::AccessDenied, name, EACCES);
    std::error_code ec;
    if (!std::filesystem::remove(SystemPath(name), ec)) {
        int err = ec ? ec.value() : ENOENT;
        FileError::ThrowErrno(err, name);
    }
}

void RenameFile(const std::string& from, const std::string& to) {
    CheckFault(FileStep::Rename, from);
    if (FileExists(to) || IsDirectory(to)) throw FileError(FileErrorKind::IoError, to, EEXIST);
    if (!FileExists(from)) throw FileError(FileErrorKind::MissingFile, from, ENOENT);
    if (int err = platform::RenameReplacing(SystemPath(from), SystemPath(to)); err != 0) {
        FileError::ThrowErrno(err, from);
    }
}

std::string SystemPath(const std::string& name) {
    std::string native = platform::NativePath(name);
    if (!platform::FileNamesAreUtf8()) return native;
    if (std::all_of(native.begin(), native.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        return native;
    }
    std::string utf8 = Utf8FromCp1250(native);
    // A member file copied from a Windows computer may bear its name's Windows-1250 bytes as they were. Only
    // a working file's own name is looked for so: some shares answer a name that is not UTF-8 with an error
    // that takes the whole share away for seconds, and the outbox is often on one.
    if (native.find('/') == std::string::npos && !platform::PathExists(utf8) && platform::PathExists(native)) {
        return native;
    }
    return utf8;
}

FileReplacement::FileReplacement(std::string target) : target_(std::move(target)) {
    CheckFault(FileStep::CreateTemporary, target_);
    destination_ = platform::FollowLinks(SystemPath(target_));
    if (IsDirectoryPath(destination_)) throw FileError(FileErrorKind::AccessDenied, target_, EACCES);
    const bool exists = platform::PathExists(destination_);
    // A file that may not be written in place may not be replaced either.
    if (exists) {
        if (int err = platform::CheckWritable(destination_); err != 0) FileError::ThrowErrno(err, target_);
    }
    std::FILE* file = nullptr;
    int err = EEXIST;
    while (err == EEXIST) {
        temporary_ = destination_ + "." + UniquePart() + ".tmp";
        file = std::fopen(temporary_.c_str(), "wbx");
        err = file != nullptr ? 0 : errno;
    }
    if (file == nullptr) {
        temporary_.clear();
        // The directory takes no new file, but the file itself may be written: a plain save in place.
        if (exists && (err == EACCES || err == EPERM)) {
            file_.emplace(TextFile(OpenSystemPath(destination_, "wb", target_), target_));
            return;
        }
        FileError::ThrowErrno(err, target_);
    }
    file_.emplace(TextFile(file, target_));
    if (exists) {
        if (int permissionError = platform::CopyPermissions(file, destination_); permissionError != 0) {
            file_.reset();
            platform::RemoveFile(temporary_);
            FileError::ThrowErrno(permissionError, target_);
        }
    }
}

FileReplacement::~FileReplacement() {
    if (temporary_.empty()) return;
    file_.reset();
    platform::RemoveFile(temporary_);
}

void FileReplacement::Commit() {
    file_->CloseDurably();
    if (temporary_.empty()) return;
    CheckFault(FileStep::Rename, target_);
    if (int err = platform::RenameReplacing(temporary_, destination_); err != 0) FileError::ThrowErrno(err, target_);
    temporary_.clear();
}

void ReplaceFileLines(const std::string& name, const std::vector<std::string>& lines) {
    FileReplacement replacement(name);
    std::string content;
    for (const auto& line : lines) {
        content += line;
        content += "\r\n";
    }
    replacement.File().Write(content);
    replacement.Commit();
}

namespace {

std::optional<PublishMethod>& ForcedMethod() {
    static std::optional<PublishMethod> method;
    return method;
}

// Directories found to lack the better steps, so that every further file there goes the known way at once.
std::map<std::string, PublishMethod>& KnownMethods() {
    static std::map<std::string, PublishMethod> methods;
    return methods;
}

// Writes a whole content into a new file; any failure removes the file again. Throws FileError naming
// `shownName`, except for the creation, whose errno value it gives.
int WriteNewFile(const std::string& path, const std::string& content, const std::string& shownName) {
    platform::NewFile file;
    if (int err = file.Create(path); err != 0) return err;
    int err = FaultErrno(FileStep::Write, shownName);
    if (err == 0) err = file.Write(content.data(), content.size());
    if (err == 0) err = FaultErrno(FileStep::Close, shownName);
    if (err == 0) err = file.Close();
    if (err != 0) {
        file.Close();
        platform::RemoveFile(path);
        FileError::ThrowErrno(err, shownName);
    }
    return 0;
}

}  // namespace

void ForcePublishMethodForTesting(std::optional<PublishMethod> method) {
    ForcedMethod() = method;
    KnownMethods().clear();
}

PendingFile::PendingFile(std::string dir, std::string content, PublishMethod method)
    : dir_(std::move(dir)), content_(std::move(content)), method_(method) {}

std::unique_ptr<PendingFile> PendingFile::Write(const std::string& dir, const std::string& prefix, std::string content,
                                                const std::string& shownName) {
    PublishMethod method = PublishMethod::RenameNoReplace;
    if (ForcedMethod()) {
        method = *ForcedMethod();
    } else if (auto known = KnownMethods().find(dir); known != KnownMethods().end()) {
        method = known->second;
    }
    std::unique_ptr<PendingFile> pending(new PendingFile(dir, std::move(content), method));
    if (method == PublishMethod::CreateInPlace) return pending;

    int err = FaultErrno(FileStep::CreateTemporary, shownName);
    if (err != 0) return nullptr;
    // One name for every file that this process writes here in turn, and another only while that one is
    // taken: the system then finds the name it just gave up at once, where a fresh name for every message
    // makes each creation search the outbox directory.
    // The process number only makes a clash with another sender rare; the exclusive creation rules it out,
    // so the number asked for once still serves after a fork.
    static const std::string processPart = std::to_string(platform::ProcessId());
    const std::string stem = dir + prefix + "-" + processPart;
    unsigned attempt = 0;
    do {
        pending->temporary_ = SystemPath(attempt == 0 ? stem + ".tmp" : stem + "-" + std::to_string(attempt) + ".tmp");
        ++attempt;
        err = WriteNewFile(pending->temporary_, pending->content_, shownName);
    } while (err == EEXIST);
    if (err != 0) {
        pending->temporary_.clear();
        return nullptr;
    }
    return pending;
}

PendingFile::~PendingFile() { Discard(); }

void PendingFile::Discard() noexcept {
    if (temporary_.empty()) return;
    platform::RemoveFile(temporary_);
    temporary_.clear();
}

Publication PendingFile::PublishAs(const std::string& finalName) {
    if (method_ == PublishMethod::CreateInPlace) return CreateInPlace(finalName);
    const std::string path = SystemPath(finalName);
    for (;;) {
        int err = FaultErrno(FileStep::Publish, finalName);
        if (err == 0) {
            err = method_ == PublishMethod::RenameNoReplace ? platform::RenameNoReplace(temporary_, path)
                                                            : platform::LinkNoReplace(temporary_, path);
        }
        if (err == 0) break;
        if (err == EEXIST) return Publication::NameTaken;
        if (err != ENOTSUP || ForcedMethod()) return Publication::Refused;
        // The file system lacks this step: the next best one, for every further file of this directory too.
        method_ = method_ == PublishMethod::RenameNoReplace ? PublishMethod::LinkAndUnlink : PublishMethod::CreateInPlace;
        KnownMethods()[dir_] = method_;
        if (method_ == PublishMethod::CreateInPlace) {
            Discard();
            return CreateInPlace(finalName);
        }
    }
    if (method_ == PublishMethod::LinkAndUnlink) {
        // The file stands whole under its final name; a temporary name left behind is only clutter, and
        // the server never takes it.
        if (FaultErrno(FileStep::Erase, finalName) == 0) platform::RemoveFile(temporary_);
    }
    temporary_.clear();
    return Publication::Published;
}

Publication PendingFile::CreateInPlace(const std::string& finalName) {
    const std::string path = SystemPath(finalName);
    int err = FaultErrno(FileStep::Publish, finalName);
    if (err == 0) err = WriteNewFile(path, content_, finalName);
    if (err == 0) return Publication::Published;
    return err == EEXIST ? Publication::NameTaken : Publication::Refused;
}

OperationLock::OperationLock(const std::string& name) {
    CheckFault(FileStep::Lock, name);
    const int err = lock_.Acquire(SystemPath(name));
    if (err == 0) return;
    // A file system without locks, a start directory that takes no new file, or a holder that does not let
    // go: the operation goes on unlocked, as a single sender always could. What the lock guards is never
    // lost without it: the settings are replaced in one step and the log is appended to.
    if (err == ENOLCK || err == ENOTSUP || err == EOPNOTSUPP || err == ENOSYS || err == EINVAL || err == EACCES ||
        err == EPERM || err == EROFS || err == ETIMEDOUT) {
        return;
    }
    FileError::ThrowErrno(err, name);
}

std::optional<std::int32_t> ParseWholeNumber(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i == text.size()) return std::nullopt;
    const std::int64_t limit = negative ? std::int64_t{1} << 31 : (std::int64_t{1} << 31) - 1;
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return std::nullopt;
        }
        value = value * base + digit;
        if (value > limit) return std::nullopt;
    }
    return static_cast<std::int32_t>(negative ? -value : value);
}

void InjectFileFault(FileFault fault) { planted.push_back(std::move(fault)); }

void ClearFileFaults() { planted.clear(); }

}  // namespace vornik::store
