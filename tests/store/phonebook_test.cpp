/*
 * Checks how contacts are loaded from, added to, saved to and deleted from phbook.txt, with
 * deletion cascading into the group member files. Loaded contacts are trimmed lines kept in
 * collation order. A Phonebook pairs that list with the PhonebookModified flag, which
 * SavePhonebook reads before it writes. Planted file faults show that a failed load keeps the
 * lines read so far and a failed save keeps the old file.
 */
#include "store/phonebook.h"

#include "store/collation.h"
#include "store/groups.h"
#include "store/text_file.h"
#include "store/text_rules.h"
#include "support/start_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>

namespace vornik::store {
namespace {

// Each test runs in the start directory that StartDirTest provides.
class PhonebookTest : public test::StartDirTest {};

using Lines = std::vector<std::string>;

TEST_F(PhonebookTest, LoadsTrimmedSortedLinesAndNothingWithoutAFile) {
    EXPECT_TRUE(LoadPhonebook().Empty());
    WriteBytes("phbook.txt", "  Zoli;3  \r\nAnna;1\r\n\r\nBela;2\n");
    // A bare LF ends a line too, and the empty line is kept as a contact that sorts first.
    EXPECT_EQ(LoadPhonebook().Items(), (Lines{"", "Anna;1", "Bela;2", "Zoli;3"}));
}

TEST_F(PhonebookTest, LoadsALargeFileAsTheTrimmedLinesSortedOneByOne) {
    // Every byte but the line ends and Ctrl-Z, blanks around and inside, CR LF and LF alike, a last line
    // without an end, and lines equal once trimmed.
    std::mt19937 random(5);
    std::string file;
    Lines trimmed;
    for (int i = 0; i < 20000; ++i) {
        std::string line(random() % 10, ' ');
        for (char& c : line) {
            // About one draw in eight gives a blank. Any other draw that hits CR, LF or Ctrl-Z is
            // drawn again, so no line breaks early.
            do c = static_cast<char>(random() % 8 == 0 ? ' ' : random() % 256);
            while (c == '\r' || c == '\n' || c == '\x1A');
        }
        // Every seventh line repeats one already made, so equal contacts appear.
        if (i % 7 == 0 && !trimmed.empty()) line = trimmed[random() % trimmed.size()];
        if (i + 1 == 20000) line = "last";
        const std::string blanks(random() % 3, ' ');
        // Zero to two blanks pad each side, CR LF and LF alternate at random, and the last line
        // has no ending.
        file += blanks + line + blanks + (i + 1 == 20000 ? "" : random() % 2 ? "\r\n" : "\n");
        trimmed.push_back(TrimBlanks(line));
    }
    WriteBytes("phbook.txt", file);
    // A stable sort keeps file order among lines the collation ranks equal, so the loader must
    // keep that order too.
    std::stable_sort(trimmed.begin(), trimmed.end(), CollateLess{});
    ContactList contacts = LoadPhonebook();
    EXPECT_TRUE(contacts.Items() == trimmed);

    // Growing the list moves it out of the file's buffer; it stays the same list.
    const ContactList loaded = contacts;
    // The insert goes into the list after the copy was taken.
    contacts.Insert(" x");
    // upper_bound puts " x" after any entries the collation ranks equal to it, matching where
    // Insert places it.
    trimmed.insert(std::upper_bound(trimmed.begin(), trimmed.end(), std::string(" x"), CollateLess{}), " x");
    EXPECT_TRUE(contacts.Items() == trimmed);
    // The copy keeps its old size, so the insert did not reach it.
    EXPECT_EQ(loaded.Size() + 1, contacts.Size());
}

TEST_F(PhonebookTest, AReadFailureKeepsTheContactsReadBeforeIt) {
    WriteBytes("phbook.txt", "c;3\r\n a;1\r\nb;2\r\n");
    // The third ReadLine on phbook.txt fails, after "c;3" and " a;1" have been read.
    InjectFileFault({FileStep::ReadLine, FileErrorKind::IoError, "phbook.txt", 3});
    ContactList contacts(Lines{"old"});
    EXPECT_THROW(LoadPhonebook(contacts), FileError);
    // The old "old" entry is gone and the two lines read before the failure stay, trimmed and
    // sorted.
    EXPECT_EQ(contacts.Items(), (Lines{"a;1", "c;3"}));
}

TEST_F(PhonebookTest, AddsTheCleanedEntryOrNothing) {
    Phonebook book;
    EXPECT_TRUE(AddContact(book, "  Kis Anna  ", "+36 30-123 45"));
    // The name is trimmed, blanks and dashes are stripped from the number while "+" stays, and a
    // ";" joins the two parts.
    EXPECT_EQ(book.Contacts.Items(), Lines{"Kis Anna;+363012345"});
    EXPECT_TRUE(book.PhonebookModified);

    Phonebook untouched;
    EXPECT_FALSE(AddContact(untouched, "   ", "123"));
    // A number of only blanks and dashes is empty after cleaning, so nothing is added.
    EXPECT_FALSE(AddContact(untouched, "Anna", " - -"));
    EXPECT_TRUE(untouched.Contacts.Empty());
    // Refused adds leave the flag unset.
    EXPECT_FALSE(untouched.PhonebookModified);

    // No check of characters or of duplicates.
    EXPECT_TRUE(AddContact(book, "a;b", "(06)1/234"));
    EXPECT_TRUE(AddContact(book, "Kis Anna", "+36 30 123 45"));
    // Parentheses and a slash stay in the number, a ";" in the name is kept, and the equal entry
    // is added a second time.
    EXPECT_EQ(book.Contacts.Items(), (Lines{"a;b;(06)1/234", "Kis Anna;+363012345", "Kis Anna;+363012345"}));
}

TEST_F(PhonebookTest, SavesSortedOnlyWhenModified) {
    WriteBytes("phbook.txt", "b;2\r\n\r\na;1\r\n");
    Phonebook book{LoadPhonebook(), false};
    SavePhonebook(book);
    // Unmodified, the file is not rewritten, unsorted order and blank line included.
    EXPECT_EQ(ReadBytes("phbook.txt"), "b;2\r\n\r\na;1\r\n");

    AddContact(book, "c", "3");
    AddContact(book, "c", "3");
    SavePhonebook(book);
    // A modified book writes the whole list sorted with CR LF, blank entry first and duplicates
    // kept.
    EXPECT_EQ(ReadBytes("phbook.txt"), "\r\na;1\r\nb;2\r\nc;3\r\nc;3\r\n");

    Phonebook emptied{ContactList{}, true};
    SavePhonebook(emptied);
    // An emptied, modified book leaves an empty file.
    EXPECT_EQ(ReadBytes("phbook.txt"), "");
}

TEST_F(PhonebookTest, AFailedSaveLeavesThePhonebookWhole) {
    WriteBytes("phbook.txt", "old;1\r\n");
    Phonebook book{LoadPhonebook(), false};
    AddContact(book, "new", "2");
    for (FileStep step : {FileStep::CreateTemporary, FileStep::Write, FileStep::Close, FileStep::Rename}) {
        InjectFileFault({step, FileErrorKind::DiskFull, {}});
        EXPECT_THROW(SavePhonebook(book), FileError);
        // Every failing step throws and leaves the old bytes in place.
        EXPECT_EQ(ReadBytes("phbook.txt"), "old;1\r\n");
    }
    SavePhonebook(book);
    // The earlier failed saves did not clear the flag, so this save still writes.
    EXPECT_EQ(ReadBytes("phbook.txt"), "new;2\r\nold;1\r\n");
}

TEST_F(PhonebookTest, DeletingOneOfTwoEqualEntriesPurgesEveryEqualLineFromEveryGroup) {
    // Team appears twice, Gone has no member file, and Kis Csop has a blank.
    WriteBytes("grpnames.grp", "Team\r\nTeam\r\nOther\r\nGone\r\nKis Csop\r\n");
    WriteBytes("Team.grp", "Anna;1\r\nBela;2\r\nBela;2 \r\nbela;2\r\nBela;2\r\nCili;3\r\n");
    WriteBytes("Other.grp", "Cili;3\r\nDezso;4\r\n");
    // The index line with blanks names its files with the blanks.
    WriteBytes("Kis Csop.grp", "Bela;2\r\n");
    WriteBytes("KisCsop.grp", "Bela;2\r\n");

    Phonebook book{ContactList({"Bela;2", "Anna;1", "Bela;2"}), false};
    // The list sorts to Anna;1, Bela;2, Bela;2, so index 1 is the first of the two equal entries.
    DeleteContact(book, 1);

    EXPECT_EQ(book.Contacts.Items(), (Lines{"Anna;1", "Bela;2"}));
    EXPECT_TRUE(book.PhonebookModified);
    // Every exact "Bela;2" line left Team.grp even though an equal entry stays in the book.
    // "Bela;2 " and "bela;2" do not match and stay. The second Team index line found nothing more
    // to take.
    EXPECT_EQ(ReadBytes("Team.grp"), "Anna;1\r\nBela;2 \r\nbela;2\r\nCili;3\r\n");
    EXPECT_EQ(ReadBytes("Other.grp"), "Cili;3\r\nDezso;4\r\n");
    // The index line is used as it stands, blank included, so Kis Csop.grp is purged and
    // KisCsop.grp is not.
    EXPECT_EQ(ReadBytes("Kis Csop.grp"), "");
    EXPECT_EQ(ReadBytes("KisCsop.grp"), "Bela;2\r\n");
    EXPECT_FALSE(Exists("Team.$$$"));
    EXPECT_FALSE(Exists("Gone.grp"));
}

TEST_F(PhonebookTest, WithoutAnIndexTheContactStillLeavesThePhonebook) {
    WriteBytes("Team.grp", "Anna;1\r\n");
    Phonebook book{ContactList({"Anna;1"}), false};
    // The contact is removed even though there is no index for the cascade to read.
    DeleteContact(book, 0);
    EXPECT_TRUE(book.Contacts.Empty());
    EXPECT_EQ(ReadBytes("Team.grp"), "Anna;1\r\n");
}

TEST_F(PhonebookTest, AFailedCascadeLeavesEachGroupWholeAndTheEntryDeleted) {
    WriteBytes("grpnames.grp", "A\r\nB\r\n");
    WriteBytes("A.grp", "x;1\r\ny;2\r\n");
    WriteBytes("B.grp", "x;1\r\n");
    Phonebook book{ContactList({"x;1"}), false};
    InjectFileFault({FileStep::Write, FileErrorKind::DiskFull, "B.grp"});
    EXPECT_THROW(DeleteContact(book, 0), FileError);
    // The entry is removed and the flag is set before the cascade throws.
    EXPECT_TRUE(book.Contacts.Empty());
    EXPECT_TRUE(book.PhonebookModified);
    // A was purged before B's write failed.
    EXPECT_EQ(ReadBytes("A.grp"), "y;2\r\n");
    // B keeps its old content.
    EXPECT_EQ(ReadBytes("B.grp"), "x;1\r\n");
}

TEST_F(PhonebookTest, IndexLinesThatLeaveTheStartDirectoryAreSkipped) {
    std::filesystem::create_directory("sub");
    WriteBytes("sub/Team.grp", "x;1\r\n");
    WriteBytes("grpnames.grp", "sub/Team\r\nsub\\Team\r\n../x\r\nCON\r\n");
    Phonebook book{ContactList({"x;1"}), false};
    DeleteContact(book, 0);
    // Both separators, a parent reference and a device name are skipped, so the file in sub is
    // untouched.
    EXPECT_EQ(ReadBytes("sub/Team.grp"), "x;1\r\n");
}

}  // namespace
}  // namespace vornik::store
