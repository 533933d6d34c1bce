// Emptying a backlog: 10,000 message files waiting in the outbox go through vornik-standin into its journal,
// timed from the start of the stand-in until the outbox holds no message file and the journal has a line for
// each; beside it, a bare loop of the system calls any server doing that job cannot do without (list the
// outbox; per file open, read, close and a record appended to a buffer; per batch of 256 one write and one
// fsync of the journal, then the batch's unlinks). The messages per second of both, and their ratio, printed
// at the end, tell what the stand-in costs on top of the file system itself.
//
// The files are placed before each timed stretch, and the stand-in is started inside it: its start (and any
// wait of its own before it takes files that it found waiting) belongs to emptying a backlog. The backlog is
// timed twice: just placed, and as a backlog that built up while no server ran finds it, written a minute
// before the start (a stand-in may see from such a file's time that it has stood unchanged long enough).
#include "ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kMessages = 10000;
constexpr int kBatch = 256;
constexpr const char* kStation = "PC01";
// A goal the stand-in must meet, printed beside the numbers.
constexpr double kLeastMessagesPerSecond = 5000;
constexpr double kMostTimesTheBareLoop = 2;

std::string Text(int n) {
    // Windows-1250 accents, as the client writes them; every text its own.
    std::string text = "Uzenet " + std::to_string(n) + ": \xE1rv\xEDzt\xFBr\xF5 t\xFCk\xF6rf\xFAr\xF3g\xE9p. ";
    while (text.size() < 160) text += "Holnap reggel 8-kor gyules a nagyteremben, kerem pontosan erkezzenek. ";
    text.resize(160);
    return text;
}

std::string Content(int n) { return "+3630" + std::to_string(1000000 + n) + "\r\n" + Text(n) + "\r\n"; }

std::string Name(int n) { return std::string(kStation) + std::to_string(n) + ".txt"; }

[[noreturn]] void Die(const char* what) {
    std::perror(what);
    std::exit(1);
}

// A scratch folder of its own with the outbox in it, removed afterwards.
struct Scratch {
    fs::path dir;
    fs::path outbox;
    fs::path journal;
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "vornik-standin-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) Die("mkdtemp");
        dir = pattern;
        outbox = dir / "out";
        journal = dir / "journal.jsonl";
        fs::create_directory(outbox);
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    // The backlog: every message whole in the outbox (written under a private name and renamed in, as the
    // client does), a journal not yet there, and the files on disk, so that no write-back of the placing
    // falls into the timed stretch.
    void PlaceBacklog(const std::vector<std::string>& contents, int ageSeconds = 0) const {
        std::error_code ec;
        fs::remove(journal, ec);
        for (int n = 0; n < kMessages; ++n) {
            const fs::path temporary = outbox / (std::string(kStation) + std::to_string(n + 1) + ".tmp");
            const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0) Die("open");
            if (::write(fd, contents[n].data(), contents[n].size()) != static_cast<ssize_t>(contents[n].size())) {
                Die("write");
            }
            ::close(fd);
            if (::rename(temporary.c_str(), (outbox / Name(n + 1)).c_str()) != 0) Die("rename");
            if (ageSeconds > 0) {
                timespec times[2];
                ::clock_gettime(CLOCK_REALTIME, &times[0]);
                times[0].tv_sec -= ageSeconds;
                times[1] = times[0];
                if (::utimensat(AT_FDCWD, (outbox / Name(n + 1)).c_str(), times, 0) != 0) Die("utimensat");
            }
        }
        ::sync();
    }
};

std::size_t MessageFilesIn(const fs::path& dir) {
    std::size_t count = 0;
    DIR* listing = ::opendir(dir.c_str());
    if (listing == nullptr) return 0;
    while (const dirent* entry = ::readdir(listing)) {
        const std::size_t length = std::strlen(entry->d_name);
        if (length > 4 && ::strcasecmp(entry->d_name + length - 4, ".txt") == 0) ++count;
    }
    ::closedir(listing);
    return count;
}

// Counts the journal's lines as it grows, reading only what is new since the last look.
class LineCounter {
public:
    explicit LineCounter(const fs::path& file) : file_(file) {}
    ~LineCounter() {
        if (fd_ >= 0) ::close(fd_);
    }
    std::size_t Count() {
        if (fd_ < 0) fd_ = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) return 0;
        char buffer[64 * 1024];
        for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;) {
            for (ssize_t i = 0; i < n; ++i) lines_ += buffer[i] == '\n';
        }
        return lines_;
    }

private:
    fs::path file_;
    int fd_ = -1;
    std::size_t lines_ = 0;
};

pid_t StartStandIn(const Scratch& scratch) {
    std::vector<std::string> argv = {VORNIK_STANDIN, scratch.outbox.string(), "--journal", scratch.journal.string()};
    const std::string log = (scratch.dir / "standin.log").string();
    std::vector<char*> args;
    for (auto& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) Die("fork");
    if (pid == 0) {
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        ::dup2(out, 1);
        ::dup2(out, 2);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    return pid;
}

int StopStandIn(pid_t pid) {
    ::kill(pid, SIGTERM);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void PerSecond(benchmark::State& state) {
    state.counters["messages_per_s"] =
        benchmark::Counter(kMessages, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_StandInBacklog(benchmark::State& state) {
    Scratch scratch;
    std::vector<std::string> contents;
    for (int n = 1; n <= kMessages; ++n) contents.push_back(Content(n));
    double delivering = 0;  // seconds from the first journal line to the end, summed over the iterations

    for (auto _ : state) {
        state.PauseTiming();
        scratch.PlaceBacklog(contents, static_cast<int>(state.range(0)));
        LineCounter lines(scratch.journal);
        state.ResumeTiming();

        const auto start = Clock::now();
        const pid_t standin = StartStandIn(scratch);
        Clock::time_point firstLine{};
        // The journal gets each record before its file goes, so the outbox is looked at only once the
        // journal is full: a listing of 10,000 names every poll would slow the stand-in down.
        const auto deadline = start + 300s;
        bool done = false;
        while (Clock::now() < deadline) {
            const std::size_t count = lines.Count();
            if (count > 0 && firstLine == Clock::time_point{}) firstLine = Clock::now();
            if (count >= kMessages && MessageFilesIn(scratch.outbox) == 0) {
                done = true;
                break;
            }
            std::this_thread::sleep_for(1ms);
        }
        const auto end = Clock::now();

        state.PauseTiming();
        const int status = StopStandIn(standin);
        const std::size_t count = lines.Count();
        if (!done || count != kMessages || status != 0) {
            const std::string why = "the stand-in left " + std::to_string(MessageFilesIn(scratch.outbox)) +
                                    " files, wrote " + std::to_string(count) + " journal lines, exited with " +
                                    std::to_string(status) + "; see " + (scratch.dir / "standin.log").string();
            state.SkipWithError(why.c_str());
            break;
        }
        delivering += std::chrono::duration<double>(end - firstLine).count();
        state.ResumeTiming();
    }
    PerSecond(state);
    if (delivering > 0) {
        state.counters["from_first_record_per_s"] =
            benchmark::Counter(static_cast<double>(kMessages) * static_cast<double>(state.iterations()) / delivering);
    }
}
BENCHMARK(BM_StandInBacklog)
    ->ArgName("written_s_before")
    ->Arg(0)
    ->Arg(60)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_BareSystemCalls(benchmark::State& state) {
    Scratch scratch;
    std::vector<std::string> contents;
    for (int n = 1; n <= kMessages; ++n) contents.push_back(Content(n));
    const std::string time = "2026-12-16T06:21:07+0000";

    for (auto _ : state) {
        state.PauseTiming();
        scratch.PlaceBacklog(contents);
        state.ResumeTiming();

        const int outbox = ::open(scratch.outbox.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const int journal = ::open(scratch.journal.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (outbox < 0 || journal < 0) {
            state.SkipWithError(std::strerror(errno));
            break;
        }
        // The names are not known to a server: it has to list the outbox.
        std::vector<std::string> names;
        names.reserve(kMessages);
        DIR* listing = ::fdopendir(::dup(outbox));
        while (const dirent* entry = ::readdir(listing)) {
            const std::size_t length = std::strlen(entry->d_name);
            if (length > 4 && ::strcasecmp(entry->d_name + length - 4, ".txt") == 0) names.emplace_back(entry->d_name);
        }
        ::closedir(listing);

        std::string records;
        char bytes[64 * 1024];
        bool failed = false;
        for (std::size_t first = 0; first < names.size() && !failed; first += kBatch) {
            const std::size_t last = std::min(names.size(), first + kBatch);
            records.clear();
            for (std::size_t i = first; i < last; ++i) {
                const int fd = ::openat(outbox, names[i].c_str(), O_RDONLY | O_CLOEXEC);
                const ssize_t size = fd < 0 ? -1 : ::read(fd, bytes, sizeof bytes);
                if (fd < 0 || size < 0 || ::close(fd) != 0) {
                    failed = true;
                    break;
                }
                // JSON-ish: the fields the stand-in writes, with no escaping or conversion of the text.
                const std::string_view content(bytes, static_cast<std::size_t>(size));
                const std::size_t lineEnd = content.find("\r\n");
                records += "{\"time\":\"" + time + "\",\"file\":\"" + names[i] + "\",\"size\":" +
                           std::to_string(size) + ",\"number\":\"";
                records.append(content.substr(0, lineEnd));
                records += "\",\"text\":\"";
                records.append(content.substr(lineEnd + 2, content.size() - lineEnd - 4));
                records += "\"}\n";
            }
            if (failed || ::write(journal, records.data(), records.size()) != static_cast<ssize_t>(records.size()) ||
                ::fsync(journal) != 0) {
                failed = true;
                break;
            }
            for (std::size_t i = first; i < last; ++i) {
                if (::unlinkat(outbox, names[i].c_str(), 0) != 0) failed = true;
            }
        }
        ::close(journal);
        ::close(outbox);
        if (failed || names.size() != kMessages) {
            state.SkipWithError(failed ? std::strerror(errno) : "the outbox did not hold the backlog");
            break;
        }
    }
    PerSecond(state);
}
BENCHMARK(BM_BareSystemCalls)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// After the table: the messages per second of both, their ratio and the goals.
void PrintRatios(const vornik::bench::RunCounters& runs) {
    const double bareRate = runs.Of("BM_BareSystemCalls", "messages_per_s");
    if (bareRate <= 0) return;
    std::printf("bare system calls: %.0f messages per second\n", bareRate);
    for (const auto& [key, what] : {std::pair{"BM_StandInBacklog/written_s_before:0", "just written"},
                                    std::pair{"BM_StandInBacklog/written_s_before:60", "written a minute before"}}) {
        const double rate = runs.Of(key, "messages_per_s");
        if (rate <= 0) continue;
        const double ratio = bareRate / rate;
        std::printf("stand-in, backlog %s: %.0f messages per second (%.0f from its first journal record on), "
                    "%.2fx the time of the bare loop; goals: at least %.0f per second %s, at most %.0fx the "
                    "bare loop %s\n",
                    what, rate, runs.Of(key, "from_first_record_per_s"), ratio, kLeastMessagesPerSecond,
                    rate >= kLeastMessagesPerSecond ? "met" : "NOT met", kMostTimesTheBareLoop,
                    ratio <= kMostTimesTheBareLoop ? "met" : "NOT met");
    }
}

}  // namespace

int main(int argc, char** argv) { return vornik::bench::RunWithSummary(argc, argv, PrintRatios); }
