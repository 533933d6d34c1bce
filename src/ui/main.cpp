// VornikSender: composes short text messages and hands them to the SMS server's outbox.
#include "ui/program.h"

#include <cstdio>
#include <string_view>

namespace {

constexpr const char* kHelp = R"(Usage: vornik-sender [--desktop]
       vornik-sender --help | --version

VornikSender composes short text messages and hands them to the SMS server's
outbox. It works in the current directory, its start directory, which holds
its working files ("sendcfg.txt", the phonebook, the groups and the day's sent
logs). With --desktop, as its desktop entry starts it, it works in its data
folder instead: $XDG_DATA_HOME/vornik-sender, by default
~/.local/share/vornik-sender, made on the first start.
It takes no other arguments (any others are ignored).
)";

}  // namespace

int main(int argc, char** argv) {
    // Answered before Qt starts, so that they work where no display can be had.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kHelp, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::puts("vornik-sender (VornikSender) " VORNIK_VERSION);
            return 0;
        }
    }
    return vornik::ui::RunProgram(argc, argv);
}
