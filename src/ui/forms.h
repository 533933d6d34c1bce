#pragma once

#include "dispatch/outbox.h"
#include "store/groups.h"
#include "store/phonebook.h"

#include <exception>
#include <future>

// The program's composition: the one place that knows all eight windows. It owns the dispatch settings they
// share, creates the windows once each, runs the creation handlers in the order of start-up (each sees the
// work of those before it), and wires the windows together, so that no window knows another.
namespace vornik::ui {

class TForm1;
class TForm2;
class TForm3;
class TForm4;
class TForm5;
class TForm6;
class TForm7;
class TForm8;

// The phonebook as a thread read it ahead, with the failure that stopped the reading, if one did.
struct PreloadedPhonebook {
    store::ContactList Contacts;
    std::exception_ptr Failure;
};

// The program's windows. The main window, the outbox location and the phonebook are made at start, as their
// creation handlers run then; the others are made when first asked for, by the program as the user opens
// them or by whoever calls their accessor, so that a start makes no window it does not need.
class Forms {
public:
    dispatch::DispatchSettings Settings;
    // Set by PreloadPhonebook; the main window's creation takes it.
    std::future<PreloadedPhonebook> Phonebook;
    TForm1* Form1 = nullptr;  // main window
    TForm2* Form2 = nullptr;  // outbox location
    TForm6* Form6 = nullptr;  // phonebook

    TForm3* Form3();  // sent list
    TForm4* Form4();  // item viewer
    TForm5* Form5();  // folder chooser
    TForm7* Form7();  // groups
    TForm8* Form8();  // info

private:
    friend void CreateForms(Forms& forms);
    TForm3* form3_ = nullptr;
    TForm4* form4_ = nullptr;
    TForm5* form5_ = nullptr;
    TForm7* form7_ = nullptr;
    TForm8* form8_ = nullptr;
    // The group index as the start read it, until the groups window is made with it.
    store::GroupList groupNames_;
};

// Starts reading the start directory's phonebook on a thread of its own, so that it is read and sorted while
// Qt and the windows are set up; CreateForms then takes it as the main window's creation would have read it,
// failure included. Called once the current directory is the start directory, before CreateForms.
void PreloadPhonebook(Forms& forms);

// Creates the windows of the start, runs the creation handlers in order (the groups window's reading of the
// group index included, for the window made later), and connects them. The main window owns the others;
// deleting it deletes them all.
void CreateForms(Forms& forms);

// Prepares the application: the Hungarian texts of the platform's standard buttons and the windows' font.
void PrepareApplication();

}  // namespace vornik::ui
