#pragma once

#include "dispatch/outbox.h"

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

struct Forms {
    dispatch::DispatchSettings Settings;
    TForm1* Form1 = nullptr;  // main window
    TForm2* Form2 = nullptr;  // outbox location
    TForm3* Form3 = nullptr;  // sent list
    TForm4* Form4 = nullptr;  // item viewer
    TForm5* Form5 = nullptr;  // folder chooser
    TForm6* Form6 = nullptr;  // phonebook
    TForm7* Form7 = nullptr;  // groups
    TForm8* Form8 = nullptr;  // info
};

// Creates the eight windows in order, running each one's creation handler, and connects them. The main
// window owns the others; deleting it deletes them all.
void CreateForms(Forms& forms);

// Prepares the application: the Hungarian texts of the platform's standard buttons and the windows' font.
void PrepareApplication();

}  // namespace vornik::ui
