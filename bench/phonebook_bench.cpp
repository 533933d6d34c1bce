// Loading a large phonebook (read, trim, sort) beside a bare C loop that does only what any program holding
// the sorted list must: one read of the file, its lines as spans of that buffer, their outer blanks cut, and a
// sort by a precomputed key that falls back to the next bytes' key, and last to the collation, where keys
// are equal. Time, and the peak memory of one load measured in a child process of its own. Usage:
// phonebook_bench [count ...] (the phonebook sizes; by default 1,000, 100,000 and 1,000,000).
#include "compare.h"
#include "fixtures.h"

#include "store/collation.h"
#include "store/phonebook.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace vornik;

// The bare program's list: the file's bytes and, in order, where each text lies with its key.
struct BareList {
    struct Entry {
        std::uint64_t Key;
        std::uint32_t Start;
        std::uint32_t Length;
    };
    char* Bytes = nullptr;
    std::vector<Entry> Entries;
    BareList() = default;
    BareList(const BareList&) = delete;
    BareList& operator=(const BareList&) = delete;
    ~BareList() { std::free(Bytes); }
    std::string_view Text(const Entry& e) const { return {Bytes + e.Start, e.Length}; }
};

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "%s: %s\n", what, std::strerror(errno));
    std::exit(1);
}

void SettleEqualKeys(const BareList& list, BareList::Entry* first, BareList::Entry* last, std::size_t depth);

void BareLoad(const char* path, BareList& list) {
    const int fd = ::open(path, O_RDONLY);
    if (fd < 0) Fail("open");
    struct stat st {};
    if (::fstat(fd, &st) != 0) Fail("fstat");
    std::size_t size = static_cast<std::size_t>(st.st_size);
    list.Bytes = static_cast<char*>(std::malloc(size + 1));
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::read(fd, list.Bytes + done, size - done);
        if (n <= 0) Fail("read");
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // Ctrl-Z ends a text file.
    if (const void* end = std::memchr(list.Bytes, 0x1A, size)) {
        size = static_cast<std::size_t>(static_cast<const char*>(end) - list.Bytes);
    }
    const char* bytes = list.Bytes;
    for (std::size_t pos = 0; pos < size;) {
        const void* newline = std::memchr(bytes + pos, '\n', size - pos);
        const std::size_t end = newline ? static_cast<std::size_t>(static_cast<const char*>(newline) - bytes) : size;
        std::size_t first = pos, last = end;
        if (last > first && bytes[last - 1] == '\r') --last;
        while (first < last && bytes[first] == ' ') ++first;
        while (last > first && bytes[last - 1] == ' ') --last;
        const std::string_view text(bytes + first, last - first);
        list.Entries.push_back({store::CollationKey(text), static_cast<std::uint32_t>(first),
                                static_cast<std::uint32_t>(last - first)});
        pos = end + 1;
    }
    std::sort(list.Entries.begin(), list.Entries.end(),
              [](const BareList::Entry& a, const BareList::Entry& b) { return a.Key < b.Key; });
    SettleEqualKeys(list, list.Entries.data(), list.Entries.data() + list.Entries.size(), 0);
}

// Texts that share a key are sorted by the key of their next bytes, until their letters differ or they end;
// the collation settles only texts of the very same letters (or beyond 64 bytes of them), as LoadPhonebook
// does: without it the sort spends its time reading texts scattered over the buffer, at a cache miss each.
void SettleEqualKeys(const BareList& list, BareList::Entry* first, BareList::Entry* last, std::size_t depth) {
    while (first < last) {
        BareList::Entry* end = first + 1;
        while (end < last && end->Key == first->Key) ++end;
        if (end - first > 1) {
            const std::uint64_t shared = first->Key;
            if (shared != 0 && depth + 1 < 8) {
                for (BareList::Entry* e = first; e < end; ++e) {
                    const std::string_view text = list.Text(*e);
                    e->Key = store::CollationKey(text.substr(std::min((depth + 1) * 8, text.size())));
                }
                std::sort(first, end, [](const BareList::Entry& a, const BareList::Entry& b) { return a.Key < b.Key; });
                SettleEqualKeys(list, first, end, depth + 1);
                for (BareList::Entry* e = first; e < end; ++e) e->Key = shared;
            } else {
                std::sort(first, end, [&](const BareList::Entry& a, const BareList::Entry& b) {
                    return store::Collate(list.Text(a), list.Text(b)) < 0;
                });
            }
        }
        first = end;
    }
}

// Kept so that neither load is optimized away.
volatile std::size_t gSink = 0;

void OursOnce() { gSink = gSink + store::LoadPhonebook().Size(); }

void BareOnce() {
    BareList list;
    BareLoad(store::kPhonebookFile, list);
    gSink = gSink + list.Entries.size();
}

// The same list from both, or the comparison means nothing.
void CheckSameList() {
    const store::ContactList ours = store::LoadPhonebook();
    BareList bare;
    BareLoad(store::kPhonebookFile, bare);
    bool same = ours.Size() == bare.Entries.size();
    for (std::size_t i = 0; same && i < ours.Size(); ++i) same = ours.At(i) == bare.Text(bare.Entries[i]);
    if (!same) {
        std::fprintf(stderr, "the bare loop and LoadPhonebook give different lists\n");
        std::exit(1);
    }
}

long StatusKilobytes(const char* field) {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) Fail("/proc/self/status");
    char line[256];
    long kilobytes = -1;
    const std::size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, field, length) == 0 && line[length] == ':') kilobytes = std::atol(line + length + 1);
    }
    std::fclose(status);
    return kilobytes;
}

// The memory one load adds at its peak, in a child of its own: its high-water mark, reset just before the
// load, less what the process held then. The child loads once before, untimed, so that the code's pages
// (which a child faults in anew) do not count as the list's; what that load and the parent freed goes back
// to the system first, so that the measured load cannot reuse it unseen.
double PeakMegabytes(void (*load)()) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) Fail("pipe");
    const pid_t pid = ::fork();
    if (pid < 0) Fail("fork");
    if (pid == 0) {
        ::close(pipeEnds[0]);
        load();
        ::malloc_trim(0);
        FILE* clear = std::fopen("/proc/self/clear_refs", "w");
        if (clear == nullptr || std::fputs("5", clear) < 0 || std::fclose(clear) != 0) _exit(2);
        const long baseline = StatusKilobytes("VmRSS");
        load();
        const long peak = StatusKilobytes("VmHWM") - baseline;
        if (::write(pipeEnds[1], &peak, sizeof peak) != static_cast<ssize_t>(sizeof peak)) _exit(3);
        _exit(0);
    }
    ::close(pipeEnds[1]);
    long peak = -1;
    if (::read(pipeEnds[0], &peak, sizeof peak) != static_cast<ssize_t>(sizeof peak)) peak = -1;
    ::close(pipeEnds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (peak < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "the memory probe failed (status %d)\n", status);
        std::exit(1);
    }
    return static_cast<double>(peak) / 1024.0;
}

void CompareMemory(const std::string& size) {
    std::vector<double> ours, bare, ratios;
    for (int round = 0; round < 5; ++round) {
        ours.push_back(PeakMegabytes(OursOnce));
        bare.push_back(PeakMegabytes(BareOnce));
        ratios.push_back(bare.back() > 0 ? ours.back() / bare.back() : 0);
    }
    bench::PrintRow("LoadPhonebook peak memory", size, bench::Median(ours), bench::Median(bare),
                    bench::Median(ratios), 1.3, "MB");
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<long> counts;
    for (int i = 1; i < argc; ++i) counts.push_back(std::atol(argv[i]));
    if (counts.empty()) counts = {1000, 100000, 1000000};

    const bench::ScratchStartDir scratch("vornik-phonebook-bench");
    for (const long count : counts) {
        bench::WriteLines(store::kPhonebookFile, bench::ContactLines(static_cast<std::size_t>(count)));
        ::malloc_trim(0);
        CheckSameList();
        const std::string size = std::to_string(count);
        bench::Comparison load;
        load.Operation = "LoadPhonebook";
        load.Size = size;
        load.Ours = OursOnce;
        load.Bare = BareOnce;
        load.Goal = count <= 100000 ? 1.3 : 1.5;
        load.Rounds = count >= 1000000 ? 9 : 15;
        bench::Compare(load);
        CompareMemory(size);
    }
    return 0;
}
