/*
 * Keeps groups as files in the current directory: an index file lists the group keys, and each
 * group has a member file named by its key plus ".grp". GroupFiles decides once, when it is built,
 * whether a name can serve as a file name, and the functions that read or write a member file
 * check that before touching the disk. Additions append to existing files. Rewrites and removals
 * build the whole new content and hand it to FileReplacement, whose Commit is called only after
 * the old file has been read through. PurgeContactFromGroups walks the index and rewrites only the
 * groups that hold the contact.
 */
#include "store/groups.h"

#include "store/text_file.h"
#include "store/text_rules.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <string_view>

namespace vornik::store {

namespace {

// Only a–z are folded, so `upper` must already be uppercase; the four-iterator std::equal also
// requires equal lengths, so "COM" never matches "COM1".
bool EqualsIgnoringCase(std::string_view text, std::string_view upper) {
    return std::equal(text.begin(), text.end(), upper.begin(), upper.end(), [](char c, char u) {
        return (c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) == u;
    });
}

bool IsDeviceName(std::string_view name) {
    static constexpr std::array<std::string_view, 22> kDevices = {
        "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
        "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};
    // Windows takes the part before the first dot, trailing blanks dropped, as the device.
    std::string_view base = name.substr(0, name.find('.'));
    const auto last = base.find_last_not_of(' ');
    base = last == std::string_view::npos ? std::string_view() : base.substr(0, last + 1);
    return std::any_of(kDevices.begin(), kDevices.end(), [&](std::string_view d) { return EqualsIgnoringCase(base, d); });
}

// Checked for every index line of a cascade, so without a string of its own.
bool IsUsableName(std::string_view name) {
    for (char c : name) {
        // These characters cover the path separators and the drive colon, so a usable name can
        // never point outside the current directory.
        if (IsControlCharacter(static_cast<unsigned char>(c)) || std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos) {
            return false;
        }
    }
    // A group named "grpnames", in any letter case, would have the index file itself as its member
    // file.
    return !IsDeviceName(name) && !EqualsIgnoringCase(name, "GRPNAMES");
}

}  // namespace

// `usable_` reads `name_` after the move; this works because `name_` is declared first and so is
// initialized first.
GroupFiles::GroupFiles(std::string groupName) : name_(std::move(groupName)), usable_(IsUsableName(name_)) {}

// The short-circuit keeps an unusable name from ever reaching the file system.
bool GroupFiles::MemberFileExists() const { return usable_ && FileExists(MemberFile()); }

void GroupFiles::RequireUsable() const {
    if (!usable_) throw FileError(FileErrorKind::InvalidFileName, MemberFile(), EINVAL);
}

void LoadGroupNames(std::vector<std::string>& lines) {
    // When the load reports that there is no index, an empty index is created and closed at once.
    if (!LoadTrimmedLinesIfPresent(kGroupIndexFile, lines)) TextFile::OpenAnew(kGroupIndexFile).Close();
}

GroupList LoadGroupNames() {
    std::vector<std::string> lines;
    LoadGroupNames(lines);
    return GroupList(std::move(lines));
}

MemberList LoadGroupMembers(const std::string& nameText) {
    const GroupFiles files(nameText);
    std::vector<std::string> lines;
    if (files.Usable()) LoadTrimmedLinesIfPresent(files.MemberFile(), lines);
    return MemberList(std::move(lines));
}

std::optional<AddedMember> AddGroupMember(const std::string& nameText, const std::string& contactLine,
                                          GroupList& groups) {
    AddedMember added{GroupKey(nameText), false};
    if (added.Key.empty()) return std::nullopt;
    const GroupFiles files(added.Key);
    // Throws before any file is opened or created, so an unusable key leaves nothing behind.
    files.RequireUsable();

    std::optional<TextFile> members;
    if (FileExists(files.MemberFile())) {
        members = TextFile::OpenForAppending(files.MemberFile());
    } else {
        members = TextFile::OpenAnew(files.MemberFile());
        // Without an index the key is recorded in the list alone; the index is never created here.
        if (FileExists(kGroupIndexFile)) {
            TextFile index = TextFile::OpenForAppending(kGroupIndexFile);
            index.WriteLine(added.Key);
            index.Close();
        }
        // The key enters `groups` before the contact is written, so if that write throws, the list
        // still matches the member file that now exists.
        added.Created = true;
        groups.Insert(added.Key);
    }
    members->WriteLine(contactLine);
    members->Close();
    return added;
}

std::optional<std::size_t> CountGroupRecipients(const std::string& groupText) {
    const std::string key = GroupKey(groupText);
    const GroupFiles files(key);
    if (key.empty() || !files.Usable()) return std::nullopt;
    std::optional<TextFile> members = TextFile::OpenForReadingIfPresent(files.MemberFile());
    if (!members) return std::nullopt;
    std::size_t count = 0;
    // Every line is read and counted, empty ones included, and the text of each is discarded.
    for (; !members->AtEnd(); ++count) members->ReadLineView();
    members->Close();
    return count;
}

void RewriteGroup(const std::string& nameText, const MemberList& members) {
    const GroupFiles files(GroupKey(nameText));
    if (!files.MemberFileExists()) return;
    std::vector<std::string> lines;
    lines.reserve(members.Size());
    // Members are written without their outer blanks, whatever the list holds.
    for (std::string_view member : members) lines.push_back(TrimBlanks(member));
    ReplaceFileLines(files.MemberFile(), lines);
}

bool DeleteGroup(const std::string& key) {
    const GroupFiles files(key);
    if (!files.MemberFileExists()) return false;
    EraseFile(files.MemberFile());

    TextFile index = TextFile::OpenForReading(kGroupIndexFile);
    FileReplacement replacement(kGroupIndexFile);
    while (!index.AtEnd()) {
        // The kept lines are written back with their spaces removed as well, not as they stood.
        const std::string line = RemoveSpaces(index.ReadLineView());
        if (line != key) replacement.File().WriteLine(line);
    }
    index.Close();
    // Commit comes after the index has been read to its end and closed, so the replacement never
    // takes its place while it is still open.
    replacement.Commit();
    return true;
}

void PurgeContactFromGroups(const std::string& contactLine) {
    std::optional<TextFile> index = TextFile::OpenForReadingIfPresent(kGroupIndexFile);
    if (!index) return;
    std::string memberFile;
    while (!index->AtEnd()) {
        // The index line names the files as it stands, blanks and all.
        const std::string_view groupName = index->ReadLineView();
        if (!IsUsableName(groupName)) continue;
        // One string is reused for every member file name, rather than building a new one on each
        // index line.
        memberFile.assign(groupName).append(".grp");
        std::optional<TextFile> members = TextFile::OpenForReadingIfPresent(memberFile);
        if (!members) continue;

        const bool found = members->ReadPastLine(contactLine);
        // A group without the contact is only read, never touched. One that holds it is read again from its
        // first line for what it keeps, which is built once.
        std::string kept;
        if (found) {
            members->Rewind();
            while (!members->AtEnd()) {
                const std::string_view line = members->ReadLineView();
                // The kept lines are rejoined with CRLF endings, the same endings the file's other
                // writes use.
                if (line != contactLine) kept.append(line).append("\r\n");
            }
        }
        members->Close();
        // The member file is closed before its replacement is made, including for groups that are
        // only read.
        if (!found) continue;

        FileReplacement replacement(memberFile);
        replacement.File().Write(kept);
        replacement.Commit();
    }
    index->Close();
}

}  // namespace vornik::store
