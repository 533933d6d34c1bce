#include "store/text_file.h"

#include "platform/system.h"

#include <cerrno>
#include <filesystem>
#include <limits>
#include <system_error>
#include <utility>

namespace vornik::store {

namespace {

constexpr char kCtrlZ = 0x1A;
constexpr std::size_t kBufferSize = 64 * 1024;

std::vector<FileFault>& Faults() {
    static std::vector<FileFault> faults;
    return faults;
}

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

// Throws the fault a test planted for this step on this file, if its turn has come.
void CheckFault(FileStep step, const std::string& name) {
    auto& faults = Faults();
    for (auto it = faults.begin(); it != faults.end(); ++it) {
        if (it->step != step || (!it->fileName.empty() && it->fileName != name)) continue;
        if (--it->occurrence > 0) continue;
        FileErrorKind kind = it->kind;
        faults.erase(it);
        throw FileError(kind, name, ErrnoOfKind(kind));
    }
}

std::FILE* OpenOrThrow(const std::string& name, const char* mode) {
    std::FILE* file = std::fopen(platform::NativePath(name).c_str(), mode);
    if (file == nullptr) FileError::ThrowErrno(errno == EISDIR ? EACCES : errno, name);
    return file;
}

bool IsDirectory(const std::string& name) {
    std::error_code ec;
    return std::filesystem::is_directory(platform::NativePath(name), ec);
}

}  // namespace

TextFile::TextFile(std::FILE* file, std::string name) : file_(file), name_(std::move(name)) {}

TextFile::TextFile(TextFile&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)),
      name_(std::move(other.name_)),
      buffer_(std::move(other.buffer_)),
      pos_(other.pos_),
      len_(other.len_),
      ended_(other.ended_) {}

TextFile& TextFile::operator=(TextFile&& other) noexcept {
    if (this != &other) {
        if (file_) std::fclose(file_);
        file_ = std::exchange(other.file_, nullptr);
        name_ = std::move(other.name_);
        buffer_ = std::move(other.buffer_);
        pos_ = other.pos_;
        len_ = other.len_;
        ended_ = other.ended_;
    }
    return *this;
}

TextFile::~TextFile() {
    if (file_) std::fclose(file_);
}

TextFile TextFile::OpenForReading(const std::string& name) {
    CheckFault(FileStep::OpenForReading, name);
    // A directory opens for reading on some systems; it is no file of ours.
    if (IsDirectory(name)) throw FileError(FileErrorKind::AccessDenied, name, EACCES);
    return TextFile(OpenOrThrow(name, "rb"), name);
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

std::optional<TextFile> TextFile::CreateIfAbsent(const std::string& name) {
    CheckFault(FileStep::CreateIfAbsent, name);
    std::FILE* file = std::fopen(platform::NativePath(name).c_str(), "wbx");
    if (file == nullptr) {
        if (errno == EEXIST) return std::nullopt;
        FileError::ThrowErrno(errno == EISDIR ? EACCES : errno, name);
    }
    return TextFile(file, name);
}

TextFile TextFile::OpenForAdding(const std::string& name) {
    return FileExists(name) ? OpenForAppending(name) : OpenAnew(name);
}

void TextFile::FailWith(int err) { FileError::ThrowErrno(err == 0 ? EIO : err, name_); }

bool TextFile::Fill() {
    if (buffer_.empty()) buffer_.resize(kBufferSize);
    pos_ = 0;
    len_ = std::fread(buffer_.data(), 1, buffer_.size(), file_);
    if (len_ == 0 && std::ferror(file_)) FailWith(errno);
    return len_ > 0;
}

int TextFile::Peek() {
    if (ended_) return -1;
    if (pos_ == len_ && !Fill()) {
        ended_ = true;
        return -1;
    }
    char c = buffer_[pos_];
    if (c == kCtrlZ) {
        ended_ = true;
        return -1;
    }
    return static_cast<unsigned char>(c);
}

bool TextFile::AtEnd() {
    CheckFault(FileStep::EndTest, name_);
    return Peek() < 0;
}

std::string TextFile::ReadLine() {
    CheckFault(FileStep::ReadLine, name_);
    std::string line;
    for (;;) {
        if (Peek() < 0) break;
        // Take the run of plain bytes in one go; long lines stay cheap.
        std::size_t start = pos_;
        while (pos_ < len_) {
            char c = buffer_[pos_];
            if (c == '\n' || c == '\r' || c == kCtrlZ) break;
            ++pos_;
        }
        line.append(buffer_.data() + start, pos_ - start);
        if (pos_ == len_) continue;
        char c = buffer_[pos_];
        if (c == kCtrlZ) continue;  // Peek() ends the file
        Advance();
        if (c == '\n') break;
        // A CR is never text: before an LF it belongs to the line end, alone it is dropped.
    }
    return line;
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
    std::FILE* file = std::exchange(file_, nullptr);
    if (std::fclose(file) != 0) FailWith(errno);
}

void TextFile::CloseDurably() {
    CheckFault(FileStep::Close, name_);
    if (int err = platform::SyncToDisk(file_); err != 0) FailWith(err);
    std::FILE* file = std::exchange(file_, nullptr);
    if (std::fclose(file) != 0) FailWith(errno);
}

bool FileExists(const std::string& name) {
    std::error_code ec;
    return std::filesystem::is_regular_file(platform::NativePath(name), ec);
}

std::uintmax_t FileSize(const std::string& name) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(platform::NativePath(name), ec);
    return ec ? 0 : size;
}

void EraseFile(const std::string& name) {
    CheckFault(FileStep::Erase, name);
    if (IsDirectory(name)) throw FileError(FileErrorKind::AccessDenied, name, EACCES);
    std::error_code ec;
    if (!std::filesystem::remove(platform::NativePath(name), ec)) {
        int err = ec ? ec.value() : ENOENT;
        FileError::ThrowErrno(err, name);
    }
}

void RenameFile(const std::string& from, const std::string& to) {
    CheckFault(FileStep::Rename, from);
    if (FileExists(to) || IsDirectory(to)) throw FileError(FileErrorKind::IoError, to, EEXIST);
    if (!FileExists(from)) throw FileError(FileErrorKind::MissingFile, from, ENOENT);
    if (int err = platform::RenameReplacing(from, to); err != 0) FileError::ThrowErrno(err, from);
}

FileReplacement::FileReplacement(std::string target, std::string sibling)
    : target_(std::move(target)), file_(TextFile::OpenAnew(sibling)) {}

void FileReplacement::Commit() {
    file_.CloseDurably();
    CheckFault(FileStep::Rename, file_.Name());
    if (int err = platform::RenameReplacing(file_.Name(), target_); err != 0) {
        FileError::ThrowErrno(err, target_);
    }
}

void ReplaceFileLines(const std::string& name, const std::vector<std::string>& lines,
                      const std::string& sibling) {
    FileReplacement replacement(name, sibling.empty() ? name + ".new" : sibling);
    std::string content;
    for (const auto& line : lines) {
        content += line;
        content += "\r\n";
    }
    replacement.File().Write(content);
    replacement.Commit();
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

void InjectFileFault(FileFault fault) { Faults().push_back(std::move(fault)); }

void ClearFileFaults() { Faults().clear(); }

}  // namespace vornik::store
