#pragma once

#include <functional>

// The program's run, from Qt's start to the end of its event loop.
namespace vornik::ui {

// Starts Qt, enters the start directory (the desktop data folder when the desktop option is there), makes the
// windows, shows the main window and runs until it closes; gives the exit code. `shown` runs once the main
// window is shown and before the event loop starts.
int RunProgram(int argc, char** argv, const std::function<void()>& shown = {});

}  // namespace vornik::ui
