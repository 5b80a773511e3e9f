// A program that saves a chromatogram with its results in the journal and
// kills itself (SIGKILL) at a chosen moment of its work with the journal, for
// the tests of saves cut short by the end of the program.
//
//     talvero_save_child FOLDER RUN MOMENT
//
// FOLDER holds the journal "Talvero.db", the method "methods/Газ.mtd" and
// the chromatograms ("open"); the records of unfinished saves go to the state
// folder of the environment (XDG_STATE_HOME). The program saves a new
// chromatogram "open/RUN.stg" of the method "Газ" (analysis time 1700000000
// + 60 x RUN) with its results, then saves it once more with another
// concentration. The moments are the starts and the ends of the statements
// on the journal's connection, counted from the first save on; at the
// moment MOMENT the program kills itself. With a moment that never comes it
// ends normally and prints the number of moments.
#include <signal.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>

#include <wx/init.h>

#include "base/ProgrammSetup.h"
#include "base/StringTable.h"
#include "chromatogram/Chromatogram.h"
#include "db/DaoDatabase.h"
#include "db/Journal.h"
#include "helpers/SampleChromatogram.h"

namespace {

unsigned g_moments = 0;
unsigned g_killAt = 0;

int CountMoment(unsigned, void*, void*, void*) {
    if (++g_moments == g_killAt) ::raise(SIGKILL);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    wxInitializer wx;
    const wxString folder = wxString::FromUTF8(argv[1]);
    const int run = std::atoi(argv[2]);
    g_killAt = static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10));

    ProgrammSetup& o = GetProgrammSetup();
    o.SetMethodPath(folder + "/methods");
    o.SetOpenPath(folder + "/open");
    o.SetPathSaveDb(folder);
    o.SetCheckSaveCopy(0);
    o.SetCheckSaveDb(0);
    OpenJournal(GetSharedDatabase(), folder + "/Talvero.db");

    CChromatogram c;
    FillSampleChromatogram(c);
    c.m_passport.m_strMethod = U("Газ");
    c.m_passport.m_timeSampling = 1700000000 + 60 * run;
    c.m_passport.m_timeAnalysis = 1700000000 + 60 * run;
    if (!c.ReloadMethod(nullptr, false)) return 3;
    const wxString path = folder + wxString::Format("/open/%d.stg", run);

    sqlite3_trace_v2(GetSharedDatabase().Handle(), SQLITE_TRACE_STMT | SQLITE_TRACE_PROFILE, &CountMoment, nullptr);
    c.m_bStoreResults = 1;
    if (!c.WriteStg(path) || c.m_passport.m_nAnalysisKey <= 0) return 4;
    c.m_bStoreResults = 0;
    c.m_peaks[0].m_dConc = 20.0 + run;
    if (!c.WriteStg(path)) return 5;
    std::printf("%u\n", g_moments);
    return 0;
}
