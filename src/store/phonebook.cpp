#include "store/phonebook.h"

#include "store/groups.h"
#include "store/text_file.h"
#include "store/text_rules.h"

namespace vornik::store {

namespace {

// The lines read, trimmed in place (only their spans change), become the list, the file's buffer its own.
void Take(FileLines& lines, ContactList& contacts) {
    const char* bytes = lines.Bytes.Data();
    for (LineSpan& span : lines.Lines) {
        const std::string_view text = TrimmedView({bytes + span.Start, span.Length});
        span = {text.empty() ? span.Start : static_cast<std::size_t>(text.data() - bytes), text.size()};
    }
    contacts.Adopt(std::move(lines.Bytes), std::move(lines.Lines));
}

}  // namespace

void LoadPhonebook(ContactList& contacts) {
    contacts.Clear();
    FileLines lines;
    try {
        // The open tells whether there is a file; no look before it.
        if (!ReadFileLinesIfPresent(kPhonebookFile, lines)) return;
    } catch (...) {
        Take(lines, contacts);
        throw;
    }
    Take(lines, contacts);
}

ContactList LoadPhonebook() {
    ContactList contacts;
    LoadPhonebook(contacts);
    return contacts;
}

bool AddContact(Phonebook& phonebook, const std::string& nameText, const std::string& phoneText) {
    std::string name = TrimBlanks(nameText);
    std::string phone = RemoveSpacesAndDashes(phoneText);
    if (name.empty() || phone.empty()) return false;
    phonebook.Contacts.Insert(name + ";" + phone);
    phonebook.PhonebookModified = true;
    return true;
}

void DeleteContact(Phonebook& phonebook, std::size_t index) {
    if (index >= phonebook.Contacts.Size()) return;
    const std::string removed(phonebook.Contacts.At(index));
    phonebook.Contacts.RemoveAt(index);
    phonebook.PhonebookModified = true;
    PurgeContactFromGroups(removed);
}

void SavePhonebook(const Phonebook& phonebook) {
    if (!phonebook.PhonebookModified) return;
    // Straight from the list's buffer into the file's content, with no string per line.
    std::string content;
    for (std::string_view entry : phonebook.Contacts) {
        content += TrimmedView(entry);
        content += "\r\n";
    }
    FileReplacement replacement(kPhonebookFile);
    replacement.File().Write(content);
    replacement.Commit();
}

}  // namespace vornik::store
