// Putting a group's messages into the outbox: a group send of 10,000 members through the dispatch library,
// beside a bare loop of the system calls that any writer of whole, never-overwriting message files cannot
// do without (exclusive create of a private name, one write, close, link to the final name, unlink of the
// private name). The per-message times of the two, and their ratio printed at the end, tell what the
// library costs on top of the file system itself.
#include "dispatch/outbox.h"

#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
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
struct ScratchStartDir {
    fs::path previous = fs::current_path();
    fs::path dir;
    ScratchStartDir() {
        std::string pattern = (fs::temp_directory_path() / "vornik-publish-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        dir = pattern;
        fs::current_path(dir);
        fs::create_directory("out");
        std::ofstream("out/" + std::string(dispatch::kServerMarker));
    }
    ~ScratchStartDir() {
        fs::current_path(previous);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    ScratchStartDir(const ScratchStartDir&) = delete;
    ScratchStartDir& operator=(const ScratchStartDir&) = delete;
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
    ScratchStartDir scratch;
    std::string members;
    for (int i = 0; i < kMembers; ++i) members += "Tag " + std::to_string(i) + ";" + Phone(i) + "\r\n";
    std::ofstream("G.grp", std::ios::binary) << members;
    std::ofstream("grpnames.grp", std::ios::binary) << "G\r\n";

    dispatch::DispatchSettings settings;
    settings.OutboxDir = "out\\";
    settings.StationName = kStation;
    settings.StartDir = scratch.dir.string();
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

void BM_BareSystemCalls(benchmark::State& state) {
    ScratchStartDir scratch;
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
                               ::close(fd) == 0 && ::link(privateNames[i].c_str(), finalNames[i].c_str()) == 0 &&
                               ::unlink(privateNames[i].c_str()) == 0;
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
BENCHMARK(BM_BareSystemCalls)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same bare loop with the step the group send takes where the file system has it: one rename that
// never replaces, instead of link and unlink. A rename is what a server watching the outbox sees as a file
// arriving whole; this shows what the kernel's rename costs against the link.
void BM_BareRenameNoReplace(benchmark::State& state) {
    ScratchStartDir scratch;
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
                               ::close(fd) == 0 &&
                               ::renameat2(AT_FDCWD, privateNames[i].c_str(), AT_FDCWD, finalNames[i].c_str(),
                                           RENAME_NOREPLACE) == 0;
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
BENCHMARK(BM_BareRenameNoReplace)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

// The usual console table, and after it how many times the bare system calls the group send takes.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Colours only on a terminal, as the library's own reporter does, so that a saved run reads cleanly.
    RatioReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            if (run.error_occurred) continue;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "mean") continue;
            if (auto counter = run.counters.find("per_message"); counter != run.counters.end()) {
                perMessage_[run.run_name.function_name] = counter->second.value;
            }
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto group = perMessage_.find("BM_GroupSend");
        const auto bare = perMessage_.find("BM_BareSystemCalls");
        if (group == perMessage_.end() || bare == perMessage_.end() || bare->second <= 0) return;
        std::printf("per message: group send %.2f us, bare system calls %.2f us, ratio %.2f\n",
                    group->second * 1e6, bare->second * 1e6, group->second / bare->second);
        const auto rename = perMessage_.find("BM_BareRenameNoReplace");
        if (rename == perMessage_.end() || rename->second <= 0) return;
        std::printf("per message: bare with one rename %.2f us, group send against it %.2f\n", rename->second * 1e6,
                    group->second / rename->second);
    }

private:
    std::map<std::string, double> perMessage_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
