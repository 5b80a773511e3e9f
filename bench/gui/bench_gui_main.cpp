// The benchmarks of what the windows do (run in an X display, e.g. under
// xvfb-run): the toolkit is started as the program starts it, without the
// program's start-up, then the benchmarks run on its thread, with the
// settings and data folders in a temporary folder.
#include <benchmark/benchmark.h>

#include <wx/app.h>
#include <wx/init.h>

#include "app/ui/TalveroApp.h"
#include "helpers/TestHome.h"

wxIMPLEMENT_APP_NO_MAIN(CTalveroApp);

int main(int argc, char** argv) {
    // The settings and files the windows keep go to a folder of the run's own.
    static const CTestHome home;
    benchmark::Initialize(&argc, argv);
    int wxArgc = 1;
    if (!wxEntryStart(wxArgc, argv)) return 2;
    ResetNumericLocale();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    wxEntryCleanup();
    return 0;
}
