#pragma once

#include "store/sorted_list.h"

#include <optional>
#include <string>
#include <vector>

// Groups: the index "grpnames.grp" lists the group keys, and each group's member file (its key followed
// by ".grp") holds one contact line per member.
namespace vornik::store {

using GroupList = SortedList;
using MemberList = SortedList;

inline constexpr const char* kGroupIndexFile = "grpnames.grp";

// The files of one group, named from a group name as it stands (a key, or an index line). A name that
// could reach outside the start directory, a device or the index itself is not usable: its files never
// exist, and creating one fails with the invalid-file-name failure.
class GroupFiles {
public:
    explicit GroupFiles(std::string groupName);

    bool Usable() const noexcept { return usable_; }
    std::string MemberFile() const { return name_ + ".grp"; }
    bool MemberFileExists() const;
    // Throws the invalid-file-name failure for an unusable name.
    void RequireUsable() const;

private:
    std::string name_;
    bool usable_;
};

// The sorted, trimmed lines of the index; creates an empty index when there is none.
GroupList LoadGroupNames();
// The same lines, unsorted, appended to `lines` as they are read: after a failure, those read before it.
void LoadGroupNames(std::vector<std::string>& lines);

// The sorted, trimmed member lines of the group named by `nameText` as it stands (blanks are not removed).
MemberList LoadGroupMembers(const std::string& nameText);

struct AddedMember {
    std::string Key;
    bool Created = false;
};

// Appends `contactLine` to the group `GroupKey(nameText)`, creating the group (member file and index line)
// when it has no member file. The key of a new group enters `groups` as soon as the group exists, before
// the contact is written. Nothing happens, and nothing is given, for an empty key.
std::optional<AddedMember> AddGroupMember(const std::string& nameText, const std::string& contactLine,
                                          GroupList& groups);

// How many messages a send to the group `groupText` places: one per line of the member file of its key, empty
// lines too. Nothing when the key is empty or the group has no member file.
std::optional<std::size_t> CountGroupRecipients(const std::string& groupText);

// Rewrites the member file of `GroupKey(nameText)` from `members`, when the group has a member file.
void RewriteGroup(const std::string& nameText, const MemberList& members);

// Erases the group `key` and takes every index line equal to it (blanks removed) out of the index. False,
// with nothing changed, when the group has no member file.
bool DeleteGroup(const std::string& key);

// Removes every member line equal to `contactLine` from every group the index lists.
void PurgeContactFromGroups(const std::string& contactLine);

}  // namespace vornik::store
