// One status packet of the gas chromatograph decoded and one step of its
// operating state machine, on a driver with a full module set (16 gas
// channels in 8 regulators, the board's 8 zones, 4 detectors, crane blocks
// and a valve board), in the ready state with channel 1 in use. Status
// packets come 5 to 20 times a second: the goal is well below 1 ms.
#include <benchmark/benchmark.h>

#include "gc/GcPackets.h"
#include "gc/Quarlen.h"
#include "helpers/TestHost.h"

namespace {

void BM_GcPacketAndStep(benchmark::State& state) {
    CTestHost host;
    CQuarlen driver;
    driver.Init(0);
    auto& modules = driver.GetModules();
    auto& queue = driver.GetQueue();
    driver.GetBoard().BindParams(&queue, 0);
    for (uint8_t type : {16, 17})
        for (uint8_t i = 0; i < 4; ++i) modules.CreateModule(&queue, static_cast<uint8_t>(type * 4 + i));
    for (uint8_t address : {4, 5, 8, 9, 72, 76, 88}) modules.CreateModule(&queue, address);
    driver.OnChannelsChanged();
    int sequence = 0;
    for (auto _ : state) {
        CGcPacketBytes p(0, sequence++ & 0xFF);
        for (int i = 0; i < 8; ++i) p.F32(81 + 4 * i, 0.01f * static_cast<float>(i));
        p.U16(78, 2200).U8(113, 0xFF);
        const std::vector<uint8_t> bytes = p.Bytes();
        driver.OnReceive(bytes.data(), static_cast<int>(bytes.size()));
        host.Advance(200);
        benchmark::DoNotOptimize(driver.GetNotReadyBits());
    }
}
BENCHMARK(BM_GcPacketAndStep)->Unit(benchmark::kMicrosecond);

}  // namespace
