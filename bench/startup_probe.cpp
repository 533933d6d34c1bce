// The program's own run, as vornik-sender makes it in its start directory, ended as soon as it is idle; the
// start-up benchmark runs it in a start directory with a large phonebook.
#include "startup_idle.h"
#include "ui/program.h"

int main(int argc, char** argv) { return vornik::ui::RunProgram(argc, argv, vornik::bench::EndWhenIdle); }
