// Writes the starting corpus of every fuzz target with the program's own
// writers: fuzz_seeds <folder> gives <folder>/<target>/ with a few complete
// and typical inputs each.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "base/Archive.h"
#include "base/ProgrammSetup.h"
#include "base/StringTable.h"
#include "chromatogram/Chromatogram.h"
#include "chromatogram/Passport.h"
#include "devices/EHDSettings.h"
#include "gc/QuarlenSettings.h"
#include "helpers/SyntheticSignal.h"
#include "method/MethodSheet.h"

namespace fs = std::filesystem;

namespace {

fs::path g_root;

void Seed(const char* target, const char* name, const std::vector<uint8_t>& bytes) {
    fs::create_directories(g_root / target);
    std::ofstream out(g_root / target / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "cannot write %s/%s\n", target, name);
        std::exit(1);
    }
}

// A chromatogram of 300 samples with two named, marked peaks and a passport.
void FillChromatogram(CChromatogram& c) {
    SyntheticSignal g;
    g.samples = 300;
    g.offset = 1.0;
    g.slope = 0.1;
    g.peaks = {{0.8, 30.0, 0.04}, {2.0, 12.0, 0.06}};
    c.m_lattice = g.Make();
    c.m_peaks.AddPeak(0.6, 1.0, true, 0);
    c.m_peaks.AddPeak(1.7, 2.3, true, 0);
    c.m_peaks[0].m_strName = U("Метан");
    c.m_peaks[0].m_dConc = 12.5;
    c.m_peaks[1].m_nReference = 1;
    c.m_peaks.Recalculate();
    c.SaveRawSignal();
    c.m_dStoredStep = g.step;
    CPassport& p = c.m_passport;
    p.m_strSample = U("Проба 1");
    p.m_strMethod = U("Газ");
    p.m_strStation = U("Станция");
    p.m_strPlace = U("Точка");
    p.m_strOperator = U("Иванов");
    p.m_strComment = wxString('x', 300);  // a text of the long form
}

void ArchiveSeeds() {
    CArchive ar;
    ar.WriteByte(0);
    ar.WriteString(U("Метан"));
    ar.WriteByte(0);
    ar.WriteString(wxString('a', 300));
    ar.WriteByte(1);
    ar.WriteTime(1700000000);
    ar.WriteByte(2);
    ar.WriteCount(70000);
    ar.WriteByte(6);
    ar.WriteDouble(1.5);
    Seed("archive", "mixed", ar.Bytes());
    // The 16-bit-character form of a text.
    Seed("archive", "wide", {0, 0xFF, 0xFE, 0xFF, 3, 0x1C, 0x04, 0x35, 0x04, 0x42, 0x04});
}

void StreamSeeds(CChromatogram& c) {
    Seed("peaks", "table", c.m_peaks.SaveToStream());
    Seed("peaks", "legacy", std::vector<uint8_t>(2 * CPeeksTable::kLegacyBlockSize, 0));
    CArchive passport;
    c.m_passport.WriteArchive(passport);
    Seed("passport", "record", passport.Bytes());
}

void InstrumentSeeds() {
    CQuarlenSettings settings;
    CArchive block;
    settings.Serialize(block, MethodFileVersion);
    std::vector<uint8_t> bytes{static_cast<uint8_t>(MethodFileVersion - 5)};  // chooses the newest version
    bytes.insert(bytes.end(), block.Bytes().begin(), block.Bytes().end());
    Seed("instrument", "newest", bytes);
}

void MethodSeeds(const CChromatogram& c) {
    const fs::path folder = g_root / "method";
    fs::create_directories(folder);
    GetProgrammSetup().SetMethodPath(wxString::FromUTF8(folder.string()));
    CMethodSheet plain;
    if (!plain.SaveTo("plain")) std::exit(1);

    CMethodSheet full;
    full.m_infoPage.m_strComment = U("Все разделы");
    full.m_peeksPage.m_events.Add(CompEvent{U(""), 5, 1.5, 0.2, true});
    full.m_peeksPage.m_events.Add(CompEvent{U(""), 0, 2.5, 0.0, false});
    full.AddCalibrationLevel(c.m_peaks, 1.0, 1.0, 1700000000, U("/data/level.stg"));
    full.AddComponentFromPeak(c.m_peaks[1]);
    full.SetQuarlenSettings(CQuarlenSettings());
    full.SetDetectorSettings(EHDSettings());
    if (!full.SaveTo("full")) std::exit(1);
}

void StgSeeds(CChromatogram& c) {
    const fs::path folder = g_root / "stg";
    fs::create_directories(folder);
    if (!c.WriteStg(wxString::FromUTF8((folder / "sample.stg").string()))) std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds <corpus folder>\n");
        return 2;
    }
    FuzzSetUp();
    g_root = argv[1];
    CChromatogram c;
    FillChromatogram(c);
    ArchiveSeeds();
    MethodSeeds(c);
    StgSeeds(c);
    StreamSeeds(c);
    InstrumentSeeds();
    return 0;
}
