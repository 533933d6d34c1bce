#pragma once

#include "store/sorted_list.h"

#include <cstddef>
#include <string>
#include <vector>

// The phonebook: one contact line ("name;number") per entry, kept sorted, stored in "phbook.txt".
namespace vornik::store {

using ContactList = SortedList;

inline constexpr const char* kPhonebookFile = "phbook.txt";

struct Phonebook {
    ContactList Contacts;
    // Set by every add and delete; the save at the window's close writes the file only when it is set.
    bool PhonebookModified = false;
};

// The contacts of "phbook.txt", each line without its outer blanks; empty when there is no file. The list
// keeps the file's bytes as they were read, with no string per line.
ContactList LoadPhonebook();
// The same into `contacts`: after a failure, the lines read before it, and the failure goes on.
void LoadPhonebook(ContactList& contacts);

// Adds "name;number" from the typed texts (the name without its outer blanks, the number without blanks
// and dashes). False, with nothing changed, when either comes out empty.
bool AddContact(Phonebook& phonebook, const std::string& nameText, const std::string& phoneText);

// Removes the entry at `index` and takes the same line out of every group.
void DeleteContact(Phonebook& phonebook, std::size_t index);

// Rewrites "phbook.txt" from the list, when the list was changed.
void SavePhonebook(const Phonebook& phonebook);

}  // namespace vornik::store
