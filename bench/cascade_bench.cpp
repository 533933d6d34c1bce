// Two operations that go through many working files, each beside a bare C loop of what any program doing the
// same job cannot do without, on the same fixture:
// - "delete cascade": taking a deleted contact out of every group. The bare loop reads the index, and for
//   each group opens its member file, asks its size, reads it in one read and closes it, looks for the
//   contact as a whole line, and only where it is there writes the kept lines to a temporary file, makes
//   them durable and renames the temporary over the member file.
// - "group send": one message file per member of a group. The bare loop reads the member file and, per
//   member, creates a private name exclusively, writes the message in one write, closes it and renames it to
//   its final name without ever replacing one. It stores no counter and logs nothing, which the program does
//   once per send.
// Usage: cascade_bench [cascade GROUPSxMEMBERS ...] [send MEMBERS ...]; by default the cascade at 1,000,
// 10,000 and 100,000 groups of 100 members and the send at 1,000 and 100,000 members.
#include "bare_io.h"
#include "compare.h"
#include "fixtures.h"

#include "dispatch/outbox.h"
#include "store/groups.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace vornik;

using bench::Fail;
using bench::ForEachLine;
using bench::ReadWhole;

// ---- delete cascade ----

std::string GroupKey(std::size_t group) { return "Csoport" + std::to_string(group); }

// Removes every line equal to `contact` from the member file of every group of the index.
void BareCascade(const std::string& contact) {
    bench::ReadBuffer index, members;
    const std::size_t indexSize = ReadWhole("grpnames.grp", index);
    std::string path, kept;
    ForEachLine(index.data(), indexSize, [&](std::string_view key) {
        path.assign(key).append(".grp");
        const std::size_t size = ReadWhole(path.c_str(), members);
        bool found = false;
        ForEachLine(members.data(), size, [&](std::string_view line) { found = found || line == contact; });
        if (!found) return;
        kept.clear();
        ForEachLine(members.data(), size, [&](std::string_view line) {
            if (line != contact) kept.append(line).append("\r\n");
        });
        const std::string temporary = path + ".tmp";
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) Fail("open the temporary");
        if (::write(fd, kept.data(), kept.size()) != static_cast<ssize_t>(kept.size())) Fail("write");
        if (::fsync(fd) != 0) Fail("fsync");
        if (::close(fd) != 0) Fail("close");
        if (::rename(temporary.c_str(), path.c_str()) != 0) Fail("rename");
    });
}

void CompareCascade(std::size_t groups, std::size_t members) {
    const bench::ScratchStartDir scratch("vornik-cascade");
    const std::vector<std::string> contacts = bench::ContactLines(groups * members);
    const std::string contact = "Deleted Contact;+36301234567";
    // The contact is in a few groups: the first, one in the middle and the last, at the end, the start and
    // the middle of their members.
    const std::vector<std::size_t> holders = {0, groups / 2, groups - 1};
    std::vector<std::string> keys;
    std::vector<std::string> holderContents(holders.size());
    for (std::size_t group = 0; group < groups; ++group) {
        keys.push_back(GroupKey(group));
        std::vector<std::string> lines(contacts.begin() + static_cast<std::ptrdiff_t>(group * members),
                                       contacts.begin() + static_cast<std::ptrdiff_t>((group + 1) * members));
        const auto holder = std::find(holders.begin(), holders.end(), group);
        if (holder != holders.end()) {
            const std::size_t which = static_cast<std::size_t>(holder - holders.begin());
            const std::size_t at = which == 0 ? lines.size() : which == 1 ? 0 : lines.size() / 2;
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), contact);
            for (const auto& line : lines) holderContents[which] += line + "\r\n";
        }
        bench::WriteLines(keys.back() + ".grp", lines);
    }
    bench::WriteLines("grpnames.grp", keys);

    // Only the groups that held the contact were rewritten; they get it back.
    const auto restore = [&] {
        for (std::size_t i = 0; i < holders.size(); ++i) {
            std::ofstream(GroupKey(holders[i]) + ".grp", std::ios::binary | std::ios::trunc) << holderContents[i];
        }
    };
    bench::Comparison comparison;
    comparison.Operation = "delete cascade";
    comparison.Size = std::to_string(groups) + "x" + std::to_string(members);
    comparison.Prepare = restore;
    comparison.Ours = [&] { store::PurgeContactFromGroups(contact); };
    comparison.Bare = [&] { BareCascade(contact); };
    comparison.Goal = 1.2;
    comparison.Rounds = groups >= 100000 ? 5 : 15;
    bench::Compare(comparison);

    // Both must have done the job.
    restore();
    store::PurgeContactFromGroups(contact);
    if (store::LoadGroupMembers(GroupKey(holders[1])).Size() != members) {
        std::fprintf(stderr, "the cascade left the contact in a group\n");
        std::exit(1);
    }
}

// ---- group send ----

constexpr const char* kStation = "PC01";

std::string Text() {
    std::string text;
    while (text.size() < 160) text += "Holnap reggel 8-kor gyules a nagyteremben, kerem pontosan erkezzenek. ";
    text.resize(160);
    return text;
}

// Takes every message out of the outbox, as a server that keeps up would.
void EmptyOutbox() {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator("out")) {
        if (entry.path().filename() != dispatch::kServerMarker) files.push_back(entry.path());
    }
    for (const auto& file : files) fs::remove(file);
}

// Appends the decimal digits of `number` to `out`.
void AppendNumber(std::string& out, unsigned long number) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    out.append(digits, end);
}

// The bare sender numbers its messages on from send to send, as a sender must, in a range of its own so that
// it never meets a name the other side used; its one private name serves every message in turn.
void BareSend(const std::string& text) {
    static unsigned long number = 1000000000;
    bench::ReadBuffer members;
    const std::size_t size = ReadWhole("G.grp", members);
    std::string content, final;
    const std::string temporary = "out/" + std::string(kStation) + ".tmp";
    ForEachLine(members.data(), size, [&](std::string_view line) {
        ++number;
        const auto semicolon = line.find(';');
        content.assign(semicolon == std::string_view::npos ? line : line.substr(semicolon + 1));
        content.append("\r\n").append(text).append("\r\n");
        final.assign("out/").append(kStation);
        AppendNumber(final, number);
        final.append(".txt");
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) Fail("open");
        if (::write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size())) Fail("write");
        if (::close(fd) != 0) Fail("close");
        if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, final.c_str(), RENAME_NOREPLACE) != 0) Fail("rename");
    });
}

void CompareSend(std::size_t members) {
    const bench::ScratchStartDir scratch("vornik-cascade");
    fs::create_directory("out");
    std::ofstream("out/" + std::string(dispatch::kServerMarker));
    bench::WriteLines("G.grp", bench::ContactLines(members));
    bench::WriteLines("grpnames.grp", {"G"});
    dispatch::DispatchSettings settings{"out\\", 0, kStation, scratch.Dir().string()};
    const std::string text = Text();

    bench::Comparison comparison;
    comparison.Operation = "group send";
    comparison.Size = std::to_string(members);
    comparison.Prepare = EmptyOutbox;
    comparison.Ours = [&] {
        if (dispatch::SendToGroup(settings, "G", text) != dispatch::SendOutcome::Sent) {
            std::fprintf(stderr, "the group send failed\n");
            std::exit(1);
        }
    };
    comparison.Bare = [&] { BareSend(text); };
    comparison.Goal = 1.1;
    comparison.Rounds = members >= 100000 ? 5 : 31;
    bench::Compare(comparison);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::pair<std::size_t, std::size_t>> cascades;
    std::vector<std::size_t> sends;
    bool toSend = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "cascade" || arg == "send") {
            toSend = arg == "send";
            continue;
        }
        if (toSend) {
            sends.push_back(std::stoul(arg));
        } else {
            const auto x = arg.find('x');
            cascades.emplace_back(std::stoul(arg), x == std::string::npos ? 100 : std::stoul(arg.substr(x + 1)));
        }
    }
    if (argc == 1) {
        cascades = {{1000, 100}, {10000, 100}, {100000, 100}};
        sends = {1000, 100000};
    }
    for (const auto& [groups, members] : cascades) CompareCascade(groups, members);
    for (std::size_t members : sends) CompareSend(members);
    return 0;
}
