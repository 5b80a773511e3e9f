// The first marking of a fresh process, for the marking benchmark: reads the
// samples (little-endian float32, mV) of a file, marks them once and prints
// "peaks N ms T": the number of peaks and the time the marking took on the
// clock (it shares its work among the processors).
//
//     talvero_mark_once SAMPLES.f32 STEP WIDTH MIN_HEIGHT
//
// With FAULTS set in the environment it also prints the page faults the
// marking took; with DUMP set, every peak of the table, its numbers in
// hexadecimal (to compare tables of two builds bit for bit).
#include <sys/resource.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "chromatogram/Lattice.h"
#include "chromatogram/PeeksTable.h"

namespace {

double WallMilliseconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) return 2;
    std::ifstream in(argv[1], std::ios::binary | std::ios::ate);
    CLattice signal;
    signal.SetTimeScale(std::atof(argv[2]), 0.0);
    signal.SetSize(static_cast<int>(in.tellg() / static_cast<std::streamoff>(sizeof(float))));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(signal.GetData()), static_cast<std::streamsize>(signal.GetSize() * sizeof(float)));
    const double width = std::atof(argv[3]), minHeight = std::atof(argv[4]);

    rusage r0{}; getrusage(RUSAGE_SELF, &r0);
    const double start = WallMilliseconds();
    CPeeksTable table;
    table.SetSignal(&signal);
    table.AutoPeek(width, 0.0, 0.0, 0.0, 5.0, minHeight, 0.01, 0.1, 0.0, 10000.0);
    const double ms = WallMilliseconds() - start;
    rusage r1{}; getrusage(RUSAGE_SELF, &r1);
    std::printf("peaks %zu ms %.3f\n", table.size(), ms);
    if (std::getenv("FAULTS")) std::printf("faults %ld\n", r1.ru_minflt - r0.ru_minflt);
    if (std::getenv("DUMP"))
        for (const cmpeek& p : table)
            std::printf("%a %a %a %a %a %a %a %a %d %d %d\n", p.m_dTime, p.m_dStart, p.m_dEnd, p.m_dArea, p.m_dHeight,
                        p.m_dBaseStart, p.m_dBaseEnd, p.m_dHalfWidth, p.m_nFlags, p.m_nLeft, p.m_nRight);
    return 0;
}
