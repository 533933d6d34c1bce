// Putting a group's messages into the outbox: a group send of 10,000 members through the dispatch library,
// beside a bare loop of the system calls that any writer of whole, never-overwriting message files cannot
// do without (exclusive create of a private name, one write, close, link to the final name, unlink of the
// private name). The per-message times of the two, and their ratio printed at the end, tell what the
// library costs on top of the file system itself.
#include "dispatch/outbox.h"
#include "fixtures.h"
#include "ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace vornik;

constexpr int kMembers = 10000;
constexpr const char* kStation = "PC01";

std::string Phone(int member) { return "+3630" + std::to_string(1000000 + member); }

std::string Text() {
    std::string text;
    while (text.size() < 160) text += "Holnap reggel 8-kor gyules a nagyteremben, kerem pontosan erkezzenek. ";
    text.resize(160);
    return text;
}

// A start directory of its own, with an outbox that the server's marker says is taking messages.
struct OutboxStartDir : bench::ScratchStartDir {
    OutboxStartDir() : bench::ScratchStartDir("vornik-publish") {
        fs::create_directory("out");
        std::ofstream("out/" + std::string(dispatch::kServerMarker));
    }
};

// Takes every message (and any leftover) out of the outbox, as a server that keeps up would, so that each
// iteration writes into an outbox of the same size.
void EmptyOutbox() {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator("out")) {
        if (entry.path().filename() != dispatch::kServerMarker) files.push_back(entry.path());
    }
    for (const auto& file : files) fs::remove(file);
}

void PerMessage(benchmark::State& state) {
    state.counters["per_message"] = benchmark::Counter(
        kMembers, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_GroupSend(benchmark::State& state) {
    OutboxStartDir scratch;
    std::string members;
    for (int i = 0; i < kMembers; ++i) members += "Tag " + std::to_string(i) + ";" + Phone(i) + "\r\n";
    std::ofstream("G.grp", std::ios::binary) << members;
    std::ofstream("grpnames.grp", std::ios::binary) << "G\r\n";

    dispatch::DispatchSettings settings;
    settings.OutboxDir = "out\\";
    settings.StationName = kStation;
    settings.StartDir = scratch.Dir().string();
    const std::string text = Text();

    for (auto _ : state) {
        if (dispatch::SendToGroup(settings, "G", text) != dispatch::SendOutcome::Sent) {
            state.SkipWithError("the group send failed");
            break;
        }
        state.PauseTiming();
        EmptyOutbox();
        state.ResumeTiming();
    }
    PerMessage(state);
}
BENCHMARK(BM_GroupSend)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

// A bare loop of the system calls that write each message whole under a private name, with `publish` giving
// it its final name.
void BareLoop(benchmark::State& state, bool (*publish)(const char* privateName, const char* finalName)) {
    OutboxStartDir scratch;
    const std::string text = Text();
    std::vector<std::string> contents, privateNames, finalNames;
    for (int i = 0; i < kMembers; ++i) {
        contents.push_back(Phone(i) + "\r\n" + text + "\r\n");
        privateNames.push_back("out/" + std::string(kStation) + std::to_string(i + 1) + ".tmp");
        finalNames.push_back("out/" + std::string(kStation) + std::to_string(i + 1) + ".txt");
    }

    for (auto _ : state) {
        for (int i = 0; i < kMembers; ++i) {
            const int fd = ::open(privateNames[i].c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
            const bool whole = fd >= 0 &&
                               ::write(fd, contents[i].data(), contents[i].size()) ==
                                   static_cast<ssize_t>(contents[i].size()) &&
                               ::close(fd) == 0 && publish(privateNames[i].c_str(), finalNames[i].c_str());
            if (!whole) {
                state.SkipWithError(std::strerror(errno));
                break;
            }
        }
        state.PauseTiming();
        EmptyOutbox();
        state.ResumeTiming();
    }
    PerMessage(state);
}

bool LinkThenUnlink(const char* privateName, const char* finalName) {
    return ::link(privateName, finalName) == 0 && ::unlink(privateName) == 0;
}

bool RenameNoReplace(const char* privateName, const char* finalName) {
    return ::renameat2(AT_FDCWD, privateName, AT_FDCWD, finalName, RENAME_NOREPLACE) == 0;
}

void BM_BareSystemCalls(benchmark::State& state) { BareLoop(state, LinkThenUnlink); }
BENCHMARK(BM_BareSystemCalls)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same bare loop with the step the group send takes where the file system has it: one rename that
// never replaces, instead of link and unlink. A rename is what a server watching the outbox sees as a file
// arriving whole; this shows what the kernel's rename costs against the link.
void BM_BareRenameNoReplace(benchmark::State& state) { BareLoop(state, RenameNoReplace); }
BENCHMARK(BM_BareRenameNoReplace)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

// After the table: how many times the bare system calls the group send takes.
void PrintRatios(const bench::RunCounters& runs) {
    const double group = runs.Of("BM_GroupSend", "per_message");
    const double bare = runs.Of("BM_BareSystemCalls", "per_message");
    if (group <= 0 || bare <= 0) return;
    std::printf("per message: group send %.2f us, bare system calls %.2f us, ratio %.2f\n", group * 1e6, bare * 1e6,
                group / bare);
    const double rename = runs.Of("BM_BareRenameNoReplace", "per_message");
    if (rename <= 0) return;
    std::printf("per message: bare with one rename %.2f us, group send against it %.2f\n", rename * 1e6,
                group / rename);
}

}  // namespace

int main(int argc, char** argv) { return vornik::bench::RunWithSummary(argc, argv, PrintRatios); }
