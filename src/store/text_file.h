#pragma once

#include "platform/file_error.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The file steps that every working file goes through, with the reading and writing rules of the
// program's line-oriented text files:
// - every line written ends in CR LF;
// - LF or CR LF ends a line read, a CR not followed by LF is dropped, Ctrl-Z ends the file, every other
//   byte (NUL and TAB too) is text, and lines have no length limit.
// Every step but the existence test throws platform::FileError when it fails.
namespace vornik::store {

using platform::FileError;
using platform::FileErrorKind;

enum class FileStep {
    OpenForReading,
    OpenAnew,
    OpenForAppending,
    CreateIfAbsent,
    ReadLine,
    ReadNumber,
    EndTest,
    Write,
    WriteOut,
    Close,
    Erase,
    Rename,
};

class TextFile {
public:
    static TextFile OpenForReading(const std::string& name);
    // Creates the file, or empties an existing one.
    static TextFile OpenAnew(const std::string& name);
    // The file must exist; what is written goes after its last byte.
    static TextFile OpenForAppending(const std::string& name);
    // Creates the file only when no file of that name exists yet; gives nothing when one does.
    static std::optional<TextFile> CreateIfAbsent(const std::string& name);
    // Opens for appending when the file exists, creates it otherwise.
    static TextFile OpenForAdding(const std::string& name);

    TextFile(TextFile&& other) noexcept;
    TextFile& operator=(TextFile&& other) noexcept;
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;
    // Releases a file that a failure left open, without reporting anything more.
    ~TextFile();

    const std::string& Name() const noexcept { return name_; }

    // True when no byte is left to read or the next byte is a Ctrl-Z.
    bool AtEnd();
    std::string ReadLine();
    // The whole-number rule: blanks and control bytes are skipped across lines, nothing before the end
    // gives 0, and the run of bytes above 0x20 that follows must be a signed 32-bit number.
    std::int32_t ReadNumber();

    void Write(std::string_view text);
    void WriteNumber(std::int32_t number);
    void EndLine();
    void WriteLine(std::string_view text);
    // Makes what was written so far reach the file; the file stays open.
    void WriteOut();
    void Close();
    // Close, after making sure the content is on the disk (for a file about to replace another).
    void CloseDurably();

private:
    TextFile(std::FILE* file, std::string name);
    int Peek();
    void Advance() { ++pos_; }
    bool Fill();
    [[noreturn]] void FailWith(int err);

    std::FILE* file_ = nullptr;
    std::string name_;
    std::vector<char> buffer_;
    std::size_t pos_ = 0;
    std::size_t len_ = 0;
    bool ended_ = false;
};

// True only for an existing file (not a directory); never fails: a name the file system refuses is
// simply not there.
bool FileExists(const std::string& name);
// The size of an existing file in bytes; 0 when it cannot be read.
std::uintmax_t FileSize(const std::string& name);
// Deletes a closed file; a missing file is a failure.
void EraseFile(const std::string& name);
// Gives a closed file a new name; fails when a file of the new name exists.
void RenameFile(const std::string& from, const std::string& to);

// Rewrites a file without ever losing it: the new content goes to `sibling`, which then takes the file's
// place in one atomic rename. A failure at any step leaves the old file whole.
class FileReplacement {
public:
    FileReplacement(std::string target, std::string sibling);
    TextFile& File() { return file_; }
    void Commit();

private:
    std::string target_;
    TextFile file_;
};

// Writes `lines` over `name` through a replacement by way of `sibling` (by default `name` followed by
// ".new").
void ReplaceFileLines(const std::string& name, const std::vector<std::string>& lines,
                      const std::string& sibling = {});

// The text of a whole number, or nothing when it is not one under the whole-number rule.
std::optional<std::int32_t> ParseWholeNumber(std::string_view text);

// The test seam: the chosen step fails with the chosen kind, for any file or for one file name, on its
// `occurrence`-th use from now. Each fault fires once.
struct FileFault {
    FileStep step;
    FileErrorKind kind;
    std::string fileName;  // empty: any file
    int occurrence = 1;
};
void InjectFileFault(FileFault fault);
void ClearFileFaults();

}  // namespace vornik::store
