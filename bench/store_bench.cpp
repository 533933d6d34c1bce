// The large-phonebook paths: loading, sorting, adding, finding and saving 100,000 contacts.
#include "fixtures.h"
#include "store/collation.h"
#include "store/phonebook.h"
#include "store/sorted_list.h"
#include "store/text_file.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

namespace {

using namespace vornik::store;

std::vector<std::string> Contacts(std::size_t count) {
    static const char* first[] = {"\xC1" "d\xE1m", "Anna", "B\xE9la", "Csaba", "\xD6" "d\xF6n", "Zsuzsa", "\xC9va"};
    static const char* last[] = {"Kov\xE1" "cs", "Nagy", "Szab\xF3", "T\xF3th", "Horv\xE1th", "Kiss"};
    std::mt19937 random(42);
    std::vector<std::string> lines;
    lines.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        lines.push_back(std::string(last[random() % 6]) + " " + first[random() % 7] + " " + std::to_string(random() % 100000) +
                        ";+3630" + std::to_string(1000000 + random() % 9000000));
    }
    return lines;
}

void BM_LoadPhonebook(benchmark::State& state) {
    const vornik::bench::ScratchStartDir scratch("vornik-store-bench");
    ReplaceFileLines(kPhonebookFile, Contacts(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(LoadPhonebook());
}
BENCHMARK(BM_LoadPhonebook)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_SortContacts(benchmark::State& state) {
    const auto lines = Contacts(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(SortedList(lines));
}
BENCHMARK(BM_SortContacts)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_AddContact(benchmark::State& state) {
    Phonebook book{SortedList(Contacts(state.range(0))), false};
    for (auto _ : state) {
        AddContact(book, "Kov\xE1" "cs \xC1" "d\xE1m", "+36 30 123 4567");
        book.Contacts.RemoveAt(book.Contacts.Size() / 2);
    }
}
BENCHMARK(BM_AddContact)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_FindPrefix(benchmark::State& state) {
    const SortedList list(Contacts(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(list.FindPrefix("t\xF3th \xE9v"));
}
BENCHMARK(BM_FindPrefix)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_SavePhonebook(benchmark::State& state) {
    const vornik::bench::ScratchStartDir scratch("vornik-store-bench");
    Phonebook book{SortedList(Contacts(state.range(0))), true};
    for (auto _ : state) SavePhonebook(book);
}
BENCHMARK(BM_SavePhonebook)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
