#include "store/phonebook.h"

#include "store/groups.h"
#include "store/text_file.h"
#include "store/text_rules.h"

namespace vornik::store {

void LoadPhonebook(std::vector<std::string>& lines) {
    if (FileExists(kPhonebookFile)) LoadTrimmedLines(kPhonebookFile, lines);
}

ContactList LoadPhonebook() {
    std::vector<std::string> lines;
    LoadPhonebook(lines);
    return ContactList(std::move(lines));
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
    std::vector<std::string> lines;
    lines.reserve(phonebook.Contacts.Size());
    for (const auto& entry : phonebook.Contacts.Items()) lines.push_back(TrimBlanks(entry));
    ReplaceFileLines(kPhonebookFile, lines);
}

}  // namespace vornik::store
