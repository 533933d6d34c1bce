#pragma once

#include "platform/file_error.h"
#include "platform/system.h"

#include <cstdint>
#include <cstdio>
#include <memory>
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
    ReadLine,
    ReadNumber,
    EndTest,
    Write,
    WriteOut,
    Close,
    Erase,
    Rename,
    // Creating a temporary file under a name of its own, for a rewrite or a new message file.
    CreateTemporary,
    // Giving a finished temporary file its final name.
    Publish,
    Lock,
};

class TextFile {
public:
    static TextFile OpenForReading(const std::string& name);
    // The same for a file that may be absent: nothing where FileExists would say there is no file (nothing
    // of that name, a directory, a name the system refuses), the failure of the open otherwise.
    static std::optional<TextFile> OpenForReadingIfPresent(const std::string& name);
    // Creates the file, or empties an existing one.
    static TextFile OpenAnew(const std::string& name);
    // The file must exist; what is written goes after its last byte.
    static TextFile OpenForAppending(const std::string& name);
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
    // The next line without a string of its own: valid until the next read or the end of the object.
    std::string_view ReadLineView();
    // Reads lines up to and including the first that equals `wanted`: false when none does, and the file was
    // read to its end. Each line counts as one read, without a view of its own.
    bool ReadPastLine(std::string_view wanted);
    // Goes back to the first line of a file open for reading.
    void Rewind() noexcept { pos_ = 0; }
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
    friend class FileReplacement;
    friend void ReadFileLines(const std::string& name, struct FileLines& into);
    friend bool ReadFileLinesIfPresent(const std::string& name, struct FileLines& into);
    TextFile(std::FILE* file, std::string name);
    // Moves the remaining lines into `into`, the buffer with them.
    void ReadRestInto(FileLines& into);
    TextFile(platform::FileBytes bytes, std::string name);
    // The next line's bytes before its CRs are dropped; there must be one.
    std::string_view NextRawLine() noexcept;
    int Peek() const noexcept { return pos_ < len_ ? static_cast<unsigned char>(bytes_.Data()[pos_]) : -1; }
    void Advance() { ++pos_; }
    [[noreturn]] void FailWith(int err);

    std::FILE* file_ = nullptr;  // a file open for writing
    std::string name_;
    // A file open for reading was read whole when it was opened; what is left to read is [pos_, len_), and
    // len_ stops at the first Ctrl-Z.
    platform::FileBytes bytes_;
    std::size_t pos_ = 0;
    std::size_t len_ = 0;
    // The last line read, where dropping a lone CR made it differ from the file's bytes.
    std::string scratch_;
};

// Where a line stands in a buffer.
struct LineSpan {
    std::size_t Start;
    std::size_t Length;
};

// A whole file's lines for the large lists, without a string for each: every line stays in the file's own
// buffer (a line's dropped CRs squeezed out in place) and is a span of it.
struct FileLines {
    platform::FileBytes Bytes;
    std::vector<LineSpan> Lines;
};

// Reads the lines of an existing file into `into`. After a failure, `into` holds the lines read before it.
void ReadFileLines(const std::string& name, FileLines& into);
// The same for a file that may be absent (as TextFile::OpenForReadingIfPresent): false, with no lines, then.
bool ReadFileLinesIfPresent(const std::string& name, FileLines& into);

// True only for an existing file (not a directory); never fails: a name the file system refuses is
// simply not there.
bool FileExists(const std::string& name);
// The size of an existing file in bytes; 0 when it cannot be read.
std::uintmax_t FileSize(const std::string& name);
// Deletes a closed file; a missing file is a failure.
void EraseFile(const std::string& name);
// Gives a closed file a new name; fails when a file of the new name exists.
void RenameFile(const std::string& from, const std::string& to);

// The name under which the system knows a working file's name (Windows-1250 bytes, "\" as separator): where
// file names are UTF-8, the name converted to it, unless only a file copied with its Windows-1250 bytes as
// they were bears the name.
std::string SystemPath(const std::string& name);

// Rewrites a file as a careful editor saves it. The new content goes to a temporary file of this process's
// own beside the file, which then takes the file's place in one atomic rename, so that the file is never
// seen short or empty and several writers never share a temporary. The file keeps its permission bits (and
// owner where the process may), a symbolic link stays and its target is rewritten, a file that may not be
// written is refused with the access failure, and every failure names the user's file and leaves no
// temporary behind. Where the directory takes no new file but the file itself is writable, the file is
// written in place.
class FileReplacement {
public:
    explicit FileReplacement(std::string target);
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;
    ~FileReplacement();
    TextFile& File() { return *file_; }
    void Commit();

private:
    std::string target_;
    std::string destination_;  // the system's path of the file that is rewritten, links followed
    std::string temporary_;    // empty when writing in place
    std::optional<TextFile> file_;
};

// Writes `lines` over `name` through a FileReplacement.
void ReplaceFileLines(const std::string& name, const std::vector<std::string>& lines);

// How a finished file gets its final name without ever replacing another: the best the file system offers.
enum class PublishMethod {
    RenameNoReplace,
    LinkAndUnlink,
    // Neither is offered: the final name is created exclusively and written in one write.
    CreateInPlace,
};

// What became of a file that was to be published under a final name.
enum class Publication { Published, NameTaken, Refused };

// A new file that appears whole under its final name or not at all. Its content is written under a
// temporary name of this process's own (ending in ".tmp"), then published under a final name that it never
// replaces. A failure, or the end of the object before publishing, removes the temporary; a killed process
// can leave only a temporary behind.
class PendingFile {
public:
    // Writes `content` to a new temporary in `dir` (a stored path ending in "\", or empty for the current
    // directory) whose name starts with `prefix`. Nothing when the temporary cannot be created; a failure
    // to write it throws FileError naming `shownName`.
    static std::unique_ptr<PendingFile> Write(const std::string& dir, const std::string& prefix, std::string content,
                                              const std::string& shownName);
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    ~PendingFile();
    // Gives the file the name `finalName`, unless a file of that name exists (NameTaken: the file stays
    // pending) or the directory refuses it (Refused). A failure to write it in place throws FileError.
    Publication PublishAs(const std::string& finalName);

private:
    PendingFile(std::string dir, std::string content, PublishMethod method);
    Publication CreateInPlace(const std::string& finalName);
    void Discard() noexcept;

    std::string dir_;
    std::string content_;
    std::string temporary_;  // the system's path; empty once published, or when written in place
    PublishMethod method_;
};

// Where tests make a file system without the better steps: the method every directory then uses.
void ForcePublishMethodForTesting(std::optional<PublishMethod> method);

// An exclusive lock on the lock file `name`, across processes, for the length of one operation. Where the
// file system has no locks, the lock file cannot be made, or another holder keeps it for seconds, the
// operation goes on without one.
class OperationLock {
public:
    explicit OperationLock(const std::string& name);

private:
    platform::FileLock lock_;
};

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
