#pragma once

#include <QIcon>
#include <QString>

// What a start from the desktop needs beyond a start from a terminal: the program's icon, and a working folder
// that does not depend on where the launcher happened to start the program.
namespace vornik::ui {

// The option the desktop entry starts the program with.
inline constexpr const char* kDesktopOption = "--desktop";

// VornikSender's icon, drawn as SVG and built into the program.
QIcon ProgramIcon();

// Gives the application its icon and tells the desktop which entry it belongs to, so that the window, the
// task bar and a Wayland compositor (which takes the icon from the entry) show the same icon.
void SetProgramIcon();

// The working folder of a start from the desktop: "vornik-sender" in $XDG_DATA_HOME, or in ~/.local/share
// when that is unset or not an absolute path (the XDG base directory rules).
QString DesktopDataFolder();

// True when the arguments hold the desktop option.
bool HasDesktopOption(int argc, char** argv);

// Takes the desktop option out of the arguments. When it was there, creates the desktop data folder (with
// the missing folders above it, each for the user alone) and makes it the current directory, so that the
// program keeps its working files there; without it the current directory stays, as from a terminal.
// Returns false after showing the error box when the folder cannot be made or entered.
bool EnterDesktopFolder(int& argc, char** argv);

}  // namespace vornik::ui
