#pragma once

#include "dispatch/outbox.h"
#include "store/phonebook.h"

#include <exception>
#include <future>

// The program's composition: the one place that knows all eight windows. It owns the dispatch settings they
// share, creates the windows once each, in the order of start-up (each creation handler sees the work of
// those before it), and wires them together, so that no window knows another.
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

struct Forms {
    dispatch::DispatchSettings Settings;
    // Set by PreloadPhonebook; the main window's creation takes it.
    std::future<PreloadedPhonebook> Phonebook;
    TForm1* Form1 = nullptr;  // main window
    TForm2* Form2 = nullptr;  // outbox location
    TForm3* Form3 = nullptr;  // sent list
    TForm4* Form4 = nullptr;  // item viewer
    TForm5* Form5 = nullptr;  // folder chooser
    TForm6* Form6 = nullptr;  // phonebook
    TForm7* Form7 = nullptr;  // groups
    TForm8* Form8 = nullptr;  // info
};

// Starts reading the start directory's phonebook on a thread of its own, so that it is read and sorted while
// Qt and the windows are set up; CreateForms then takes it as the main window's creation would have read it,
// failure included. Called once the current directory is the start directory, before CreateForms.
void PreloadPhonebook(Forms& forms);

// Creates the eight windows in order, running each one's creation handler, and connects them. The main
// window owns the others; deleting it deletes them all.
void CreateForms(Forms& forms);

// Prepares the application: the Hungarian texts of the platform's standard buttons and the windows' font.
void PrepareApplication();

}  // namespace vornik::ui
