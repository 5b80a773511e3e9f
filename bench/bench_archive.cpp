#include <benchmark/benchmark.h>

#include "base/Archive.h"

// Writing and reading a block of doubles and texts, as the method file does.
static void BM_ArchiveRoundTrip(benchmark::State& state) {
    const wxString text = wxString::FromUTF8("Метан (CH4)");
    for (auto _ : state) {
        CArchive ar;
        for (int i = 0; i < state.range(0); ++i) ar << static_cast<double>(i) << text;
        CArchive in(ar.TakeBytes());
        double sum = 0;
        for (int i = 0; i < state.range(0); ++i) {
            sum += in.ReadDouble();
            benchmark::DoNotOptimize(in.ReadString());
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_ArchiveRoundTrip)->Arg(1000)->Arg(100000);
