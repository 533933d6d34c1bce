// The large-phonebook paths: loading, sorting, adding, finding and saving 100,000 contacts.
#include "fixtures.h"
#include "store/collation.h"
#include "store/phonebook.h"
#include "store/sorted_list.h"
#include "store/text_file.h"

#include <benchmark/benchmark.h>

namespace {

using namespace vornik::store;

// Writes a phonebook of range(0) contacts into a scratch start directory once, before the loop, so
// each iteration times only the load of the same file; DoNotOptimize keeps the loaded result from
// being dropped.
void BM_LoadPhonebook(benchmark::State& state) {
    const vornik::bench::ScratchStartDir scratch("vornik-store-bench");
    ReplaceFileLines(kPhonebookFile, vornik::bench::ContactLines(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(LoadPhonebook());
}
BENCHMARK(BM_LoadPhonebook)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_SortContacts(benchmark::State& state) {
    const auto lines = vornik::bench::ContactLines(state.range(0));
    // The contact lines are generated once outside the loop, so each iteration times only building
    // a SortedList from them.
    for (auto _ : state) benchmark::DoNotOptimize(SortedList(lines));
}
BENCHMARK(BM_SortContacts)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_AddContact(benchmark::State& state) {
    Phonebook book{SortedList(vornik::bench::ContactLines(state.range(0))), false};
    for (auto _ : state) {
        AddContact(book, "Kov\xE1" "cs \xC1" "d\xE1m", "+36 30 123 4567");
        // Removes one contact from the middle after each add so the book does not keep growing
        // across iterations; this removal is timed along with the add.
        book.Contacts.RemoveAt(book.Contacts.Size() / 2);
    }
}
BENCHMARK(BM_AddContact)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_FindPrefix(benchmark::State& state) {
    const SortedList list(vornik::bench::ContactLines(state.range(0)));
    // The list is built once, so only the prefix lookup is timed.
    for (auto _ : state) benchmark::DoNotOptimize(list.FindPrefix("t\xF3th \xE9v"));
}
BENCHMARK(BM_FindPrefix)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_SavePhonebook(benchmark::State& state) {
    const vornik::bench::ScratchStartDir scratch("vornik-store-bench");
    Phonebook book{SortedList(vornik::bench::ContactLines(state.range(0))), true};
    // Each iteration saves the same book into the scratch directory.
    for (auto _ : state) SavePhonebook(book);
}
BENCHMARK(BM_SavePhonebook)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
