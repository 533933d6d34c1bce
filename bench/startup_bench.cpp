// Starting the program with a large phonebook (in order, as the program saves it, and in no order), from the
// process's creation until its event loop is idle with the main window shown, beside a minimal Qt Widgets program (one window, one empty combo box) started the
// same way: what the program's own start costs on top of Qt's. Usage: startup_bench [count ...] (the
// phonebook sizes; by default 1,000, 100,000 and 1,000,000). QT_QPA_PLATFORM chooses the platform both run
// on, offscreen by default.
#include "compare.h"
#include "fixtures.h"
#include "store/collation.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Runs `program` in the current directory and waits for its end; exits the benchmark when it fails.
void Run(const std::string& program) {
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    // Qt's remarks about the missing display go nowhere; a failure shows in the exit status.
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int err = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (err != 0) {
        std::fprintf(stderr, "cannot start %s: %s\n", program.c_str(), std::strerror(err));
        std::exit(1);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s did not start cleanly (status %d)\n", program.c_str(), status);
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<long> counts;
    for (int i = 1; i < argc; ++i) counts.push_back(std::atol(argv[i]));
    if (counts.empty()) counts = {1000, 100000, 1000000};
    // Qt's offscreen platform unless another is asked for: on a display ("xcb"), both programs also wait for
    // the display server, as they do for a user.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const std::string platform = std::getenv("QT_QPA_PLATFORM");

    const vornik::bench::ScratchStartDir scratch("vornik-startup");
    fs::create_directory("out");
    std::ofstream("sendcfg.txt", std::ios::binary) << "out\\\r\n0\r\n";

    for (const long count : counts) {
        // The phonebook as the program leaves it, in order; and as a hand or another program may leave it.
        std::vector<std::string> contacts = vornik::bench::ContactLines(static_cast<std::size_t>(count));
        std::vector<std::string> sorted = contacts;
        std::stable_sort(sorted.begin(), sorted.end(), vornik::store::CollateLess{});
        for (const bool inOrder : {true, false}) {
            vornik::bench::WriteLines("phbook.txt", inOrder ? sorted : contacts);
            vornik::bench::Comparison comparison;
            comparison.Operation = std::string(inOrder ? "start-up to an idle window" : "start-up, phonebook in no order") +
                                   " (" + platform + ")";
            comparison.Size = std::to_string(count);
            comparison.Ours = [] { Run(VORNIK_STARTUP_PROBE); };
            comparison.Bare = [] { Run(VORNIK_EMPTY_QT_PROGRAM); };
            comparison.Goal = 1.5;
            comparison.Rounds = count >= 1000000 ? 5 : 11;
            vornik::bench::Compare(comparison);
        }
    }

    return 0;
}
