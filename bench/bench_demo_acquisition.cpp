// Ten demo devices with three channels each, all recording at ten points a
// second for 30 s: the process's CPU time over the real time (the goal is at
// most 5 % of one core), and whether every channel holds exactly one point
// per pass of its device's generator. Argument 1: each run keeps its points
// in its recovery file too, as the program does; 0: the recovery folder
// cannot be made (a file is in its way), so the runs go without.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "base/ProgrammSetup.h"
#include "base/SettingsStore.h"
#include "base/StringTable.h"
#include "chromatogram/RecoveryFile.h"
#include "devices/ADCManager.h"
#include "devices/DeviceKind.h"
#include "devices/demo/Dummy.h"
#include "helpers/TempDir.h"
#include "helpers/TestHome.h"
#include "helpers/TestHost.h"
#include "method/MethodSheet.h"

namespace {

const CTestHome home;  // settings and data of this run only

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void BM_TenDemoDevicesRecording(benchmark::State& state) {
    constexpr int kDevices = 10;
    constexpr auto kRecording = std::chrono::seconds(30);
    TempDir dir;
    GetProgrammSetup().SetMethodPath(dir.Str());
    GetProgrammSetup().SetOpenPath(dir.File("open"));
    GetProgrammSetup().SetAutoSave(0);
    CMethodSheet method;
    method.m_capturePage.m_fAnalysisTime = 1.0f;  // longer than the recording
    method.m_capturePage.m_fSampleRate = 10.0f;
    method.SaveTo(U("Минута"));
    const bool recovery = state.range(0) != 0;
    const std::filesystem::path folder = RecoveryFolder().utf8_string();
    std::filesystem::remove_all(folder);
    if (!recovery) std::ofstream(folder) << "in the way";

    for (auto _ : state) {
        CTestHost host;
        CSettingsStore store(dir.File("user.conf"), true);
        CADCManager manager(&store);
        std::vector<CDummy*> demos;
        for (int d = 0; d < kDevices; ++d) demos.push_back(static_cast<CDummy*>(manager.AddDevice(DeviceDemo)));
        host.Gui([&] {
            for (CDummy* demo : demos)
                for (int c = 0; c < CDummy::kChannels; ++c) {
                    demo->GetChannel(c)->SetMethod(U("Минута"), wxString(), 1, false);
                    demo->GetChannel(c)->StartImmediately();
                }
        });

        const double cpuBefore = CpuSeconds();
        const auto wallBefore = std::chrono::steady_clock::now();
        host.Gui([&] {
            for (CDummy* demo : demos) demo->Connect();
        });
        std::this_thread::sleep_for(kRecording);
        host.Gui([&] {
            for (CDummy* demo : demos) demo->Disconnect();  // the runs end with their points
        });
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
        const double cpu = CpuSeconds() - cpuBefore;
        host.Drain();

        int mismatched = 0;
        for (CDummy* demo : demos)
            for (int c = 0; c < CDummy::kChannels; ++c) {
                const auto windows = host.RunWindows(*demo->GetChannel(c));
                const int points = windows.size() == 1 && windows[0]->document
                                       ? windows[0]->document->m_lattice.GetSize()
                                       : -1;
                if (points != demo->GetPassCount()) ++mismatched;
            }
        state.counters["cpu_percent_of_one_core"] = 100.0 * cpu / wall;
        state.counters["passes_per_device"] = demos[0]->GetPassCount();
        state.counters["channels_off_one_point_per_pass"] = mismatched;
    }
    std::filesystem::remove_all(folder);
}

}  // namespace

BENCHMARK(BM_TenDemoDevicesRecording)->ArgName("recovery")->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
