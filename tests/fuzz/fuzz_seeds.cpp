// Writes the starting corpus of every fuzz target with the program's own
// writers (and, for the instruments' lines, frames made as the instruments
// make them): fuzz_seeds <folder> gives <folder>/<target>/ with a few
// complete and typical inputs each.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "base/Archive.h"
#include "base/ProgrammSetup.h"
#include "base/StringTable.h"
#include "chromatogram/Chromatogram.h"
#include "chromatogram/Passport.h"
#include "chromatogram/RecoveryFile.h"
#include "devices/adc4/Adc4Frame.h"
#include "gc/LinkFrames.h"
#include "helpers/SampleChromatogram.h"
#include "helpers/ZeltoFrame.h"
#include "method/blocks/EHDSettings.h"
#include "method/blocks/QuarlenSettings.h"
#include "method/MethodSheet.h"
#include "reports/richtext/RtfDocument.h"
#include "samplers/ht/HtFrame.h"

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

// The sample chromatogram with a passport whose comment takes the long form
// of a text.
void FillChromatogram(CChromatogram& c) {
    FillSampleChromatogram(c);
    CPassport& p = c.m_passport;
    p.m_strSample = U("Проба 1");
    p.m_strMethod = U("Газ");
    p.m_strStation = U("Станция");
    p.m_strPlace = U("Точка");
    p.m_strOperator = U("Иванов");
    p.m_strComment = wxString('x', 300);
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
    full.AddCalibrationLevel(c.m_peaks.Readings(), 1.0, 1.0, 1700000000, U("/data/level.stg"));
    full.SetQuarlenSettings(CQuarlenSettings());
    full.SetDetectorSettings(EHDSettings());
    if (!full.SaveTo("full")) std::exit(1);
}

void StgSeeds(CChromatogram& c) {
    const fs::path folder = g_root / "stg";
    fs::create_directories(folder);
    if (!c.WriteStg(wxString::FromUTF8((folder / "sample.stg").string()))) std::exit(1);
}

// A file of the program's own (table, tab stops, picture, Cyrillic and
// Unicode text), the report template and an RTF file of another program.
void RtfSeeds() {
    CRtfDocument doc;
    CRtfCharFormat bold;
    bold.font = U("Arial");
    bold.bold = true;
    bold.color = 0xFF0000;
    CRtfParaFormat tabbed;
    tabbed.tabs = {1440, 2880};
    doc.AppendText(U("Отчёт\tВремя\t€ 𝛼\n"), doc.AddCharFormat(bold), doc.AddParaFormat(tabbed));
    CRtfParaFormat cell;
    cell.inTable = true;
    const int pc = doc.AddParaFormat(cell);
    for (const char* text : {"А", "1"}) {
        doc.AppendText(U(text), 0, pc);
        doc.AppendMark(ERtfElem::CellEnd, 0, pc);
    }
    doc.AppendMark(ERtfElem::RowEnd, 0, pc, doc.AddRowFormat({{2000, 4000}}));
    CRtfPicture pic;
    pic.data = std::string("\x89PNG\r\n\x1a\n", 8);
    pic.picw = pic.pich = 1;
    pic.goalWidth = pic.goalHeight = 15;
    doc.AppendPicture(doc.AddPicture(pic));
    doc.AppendMark(ERtfElem::PageBreak);
    doc.AppendText(U("конец"));
    const std::string written = doc.Write();
    Seed("rtf", "own", std::vector<uint8_t>(written.begin(), written.end()));
    for (const char* file : {"/res/templates/report.rpt", "/tests/data/reports/foreign.rtf"}) {
        std::ifstream in(std::string(TALVERO_SOURCE_DIR) + file, std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (bytes.empty()) {
            std::fprintf(stderr, "cannot read %s\n", file);
            std::exit(1);
        }
        Seed("rtf", fs::path(file).filename().c_str(), bytes);
    }
}

// Formulas of the templates and of the report dialogs, each with the text of
// the formula {@F} after a line break.
void FormulaSeeds() {
    const char* const formulas[] = {
        ("{Analyses.Date} >= {@Day} and not ({Analyses.Station} = \"a\"\"b\") or {Results.Value} < -1.5\n"
         "{Analyses.Method} = \"M1\""),
        "{@F} and {Results.Parametr} <> \"CO\"\n{Analyses.Date} = Date(2024,2,29)",
        "({Analyses.KeyAnalys} = 1)\n",
    };
    int n = 0;
    for (const char* text : formulas)
        Seed("formula", ("f" + std::to_string(n++)).c_str(), std::vector<uint8_t>(text, text + std::strlen(text)));
}

std::vector<uint8_t> SourceFile(const std::string& file) {
    std::ifstream in(std::string(TALVERO_SOURCE_DIR) + file, std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (bytes.empty()) {
        std::fprintf(stderr, "cannot read %s\n", file.c_str());
        std::exit(1);
    }
    return bytes;
}

// The journal report templates the program comes with.
void RptSeeds() {
    for (const char* name : {"date.rpt", "place.rpt", "parametr.rpt"})
        Seed("rpt", name, SourceFile(std::string("/res/templates/") + name));
}

// Report XML for the chromatogram and the statistics style sheets (the
// first byte chooses the sheet).
void ReportXmlSeeds() {
    std::vector<uint8_t> chromatogram{0};
    const std::vector<uint8_t> xml = SourceFile("/tests/data/reports/chromatogram_report.xml");
    chromatogram.insert(chromatogram.end(), xml.begin(), xml.end());
    Seed("report_xml", "chromatogram", chromatogram);
    const char* statistics =
        "\x01<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<root><meta date_created=\"05.03.2024\"/>"
        "<chromatogram><item number=\"1\" filename=\"a.stg\" sample=\"S\"/></chromatogram>"
        "<component name=\"CO\"><item number=\"1\" time=\"1.5\" height=\"2\" area=\"3\" concentration=\"4\"/>"
        "</component></root>";
    Seed("report_xml", "statistics", std::vector<uint8_t>(statistics, statistics + std::strlen(statistics)));
}

// A stream of the gas chromatograph's line: a reply in a combined status,
// a parameter reply, fast data and slow status, after the chunk-size byte.
void GcLineSeeds() {
    const auto packet = [](int type, int sequence, uint8_t address, uint16_t word) {
        std::vector<uint8_t> b(static_cast<size_t>(GcPacketLength(type)), 0);
        b[0] = b[1] = kGcSync;
        b[2] = static_cast<uint8_t>(type);
        const size_t slot = type == 2 ? 3 : 114;
        if (type != 2) b[3] = static_cast<uint8_t>(sequence);
        if (type <= 2) {
            b[slot] = address;
            b[slot + 1] = static_cast<uint8_t>(word);
            b[slot + 2] = static_cast<uint8_t>(word >> 8);
            b[slot + 3] = 7;
        }
        b.back() = GcChecksum(b.data(), static_cast<int>(b.size()) - 1);
        return b;
    };
    std::vector<uint8_t> stream{13};
    for (const auto& p : {packet(0, 250, 0xFC, 16381), packet(2, 0, 0xFC, 200), packet(3, 3, 0, 0),
                          packet(4, 0, 0, 0), packet(1, 5, 0x84, 0x4001)})
        stream.insert(stream.end(), p.begin(), p.end());
    Seed("gcline", "stream", stream);
}

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// A recovery file written by the program's writer (raw), and its head alone.
void RecoverySeeds(const CChromatogram& c) {
    const TempDir folder;
    CRecoveryFile file;
    if (!file.Create(folder.Str(), c.m_passport, U("Газ"), 0.01, 0.0)) std::exit(1);
    const float points[] = {0.5f, 1.5f, 2.5f, 3.5f};
    file.Append(points, 2);
    file.Append(points + 2, 2);
    std::ifstream in(file.GetPath().utf8_string(), std::ios::binary);
    std::vector<uint8_t> raw{0};
    raw.insert(raw.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    file.Remove();
    Seed("recovery", "file", raw);
    CArchive head;
    c.m_passport.WriteArchive(head);
    head << U("Газ") << 0.01 << 0.0;
    std::vector<uint8_t> headOnly{1};
    headOnly.insert(headOnly.end(), head.Bytes().begin(), head.Bytes().end());
    Seed("recovery", "head", headOnly);
}

// Replies of the HT samplers (a request is a frame of the same form), the
// power-on line and a reply with data, on a serial line.
void HtSeeds() {
    const uint8_t data[] = {0x40, 0x05, 0x99, 0x00, 0x12};
    Seed("htframe", "replies",
         Bytes(ht::BuildRequest(0x11, 5, data, true) + std::string("\0\1\1\1\1\1\1\1\r", 9) +
               ht::BuildRequest(0x05, 0, nullptr, false)));
}

// Two frames of an ADC box with the range report, and noise between.
void AdcSeeds() {
    const auto frame = [](uint32_t a, uint32_t b, uint8_t byte10, uint8_t byte12) {
        std::vector<uint8_t> f(adc4::kFrameSize, 0);
        f[0] = f[1] = adc4::kSync;
        for (int k = 0; k < 3; ++k) {
            f[static_cast<size_t>(2 + k)] = static_cast<uint8_t>(a >> (16 - 8 * k));
            f[static_cast<size_t>(6 + k)] = static_cast<uint8_t>(b >> (16 - 8 * k));
        }
        f[10] = byte10;
        f[12] = byte12;
        for (const size_t p : {5u, 9u, 13u, 17u}) f[p] = adc4::CheckOf(f[p - 3], f[p - 2], f[p - 1]);
        return f;
    };
    std::vector<uint8_t> stream = frame(0x7FFFFF, 0x800100, 0x65, 2);
    for (const uint8_t b : {0x37, 0x01, 0x37, 0x37, 0x00}) stream.push_back(b);
    const std::vector<uint8_t> second = frame(0xFFFFFF, 0, 0, 0);
    stream.insert(stream.end(), second.begin(), second.end());
    Seed("adcframe", "frames", stream);
}

// Replies of the network autosampler after the piece-size byte and the
// byte that chooses the good reply fed after them: a status, a
// configuration and an error, one cut off before the last, and one cut
// inside a string.
void VxoSeeds() {
    Seed("vxojson", "replies",
         Bytes("\x07\x01{\"jsonrpc\":\"2.0\",\"result\":{\"status\":3,\"error\":0,\"inject\":true},\"id\":5}\n"
               "{\"jsonrpc\":\"2.0\",\"result\":{\"vials\":40,\"fill_spd\":1.25,\"syringe\":2},\"id\":6}"
               "{\"jsonrpc\":\"2.0\",\"result\":{\"x_axis_shift\":"
               "{\"jsonrpc\":\"2.0\",\"error\":{\"code\":-32000,\"message\":\"Занято\"},\"id\":7}"
               "{\"jsonrpc\":\"2.0\",\"result\":\"ab"));
}

// Frames of the electrochemical detector, one of each page, after the
// piece-size byte.
void EhdSeeds() {
    std::vector<uint8_t> stream{5};
    for (uint8_t page = 0; page < 4; ++page) {
        uint8_t b[11] = {static_cast<uint8_t>(0x40 | 0x20 | (1 << 3) | page), 0x41, 0x22, 0x43, 0x15, 0x0C, 0x33,
                         0x03, 0x05, 0x14, 0x3F};
        for (int i = 1; i < 11; ++i) b[i] |= 0x80;
        stream.insert(stream.end(), b, b + 11);
    }
    Seed("ehd", "pages", stream);
}

// Frames of "Зелто" with an event, a broken one between them.
void ZeltoSeeds() {
    std::string stream = "\x0d" + ZeltoFrame(1500, 0, 254, 3) + ZeltoFrame(1700, 1, 254, 3);
    stream += ZeltoFrame(-20, 1, 280, 4).replace(12, 1, "\x01") + ZeltoFrame(2000, 2, 280, 4);
    Seed("zelto", "frames", Bytes(stream));
}

// Readings of "Флюорат" with unmarked bytes between.
void FluoratSeeds() {
    Seed("fluorat", "readings", {3, 0x84, 0x7F, 0x01, 0x40, 0x12, 0x80, 0x00, 0x00, 0x00, 0x81, 0x7F, 0x7F, 0x7F});
}

// "Толвик": the replies to "SN", "I", "PC", "A" and "BS", each after its
// length, then a data block of two packets, after the piece-size byte.
void TolvikSeeds() {
    std::string s = "\x04";
    for (const std::string reply : {"SN12345\r", "I2.01\r", "PC77\r", "A11;2;3;4;5A26;7;8;9;10\r", "BS\r"})
        s += static_cast<char>(reply.size()) + reply;
    s += std::string("\x00\x01", 2) + "00000168" + "\x02" + std::string(144, 'p');
    for (int i = 0; i < 2; ++i) s += std::string("\x10\x00\x00\x00\xAA\xBB\xF0\xFF\xFF\xFF\x00\x00", 12);
    Seed("tolvik", "session", Bytes(s));
}

// Position replies of the valve controller, one valve and several.
void ValvesSeeds() {
    Seed("valves", "replies", Bytes("CP POSITION = A\rCP POSITION = B\r1CP POSITION = B\r" + std::string(60, 'x') + "\r"));
}

// Packets of the autosampler attachment: its identity, an injection, a
// state request, one with a wrong check.
void RovelSeeds() {
    std::vector<uint8_t> stream;
    for (const std::vector<uint8_t>& data : std::vector<std::vector<uint8_t>>{{2, 0}, {1, 0}, {3}, {0, 3}}) {
        stream.push_back(0x55);
        stream.push_back(static_cast<uint8_t>(data.size()));
        uint8_t x = static_cast<uint8_t>(data.size());
        for (const uint8_t b : data) {
            stream.push_back(b);
            x = static_cast<uint8_t>(x ^ b);
        }
        stream.push_back(x);
    }
    stream.insert(stream.end(), {0x55, 2, 1, 2, 0});
    Seed("rovel", "packets", stream);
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
    RtfSeeds();
    FormulaSeeds();
    RptSeeds();
    ReportXmlSeeds();
    GcLineSeeds();
    RecoverySeeds(c);
    HtSeeds();
    AdcSeeds();
    VxoSeeds();
    EhdSeeds();
    ZeltoSeeds();
    FluoratSeeds();
    TolvikSeeds();
    ValvesSeeds();
    RovelSeeds();
    return 0;
}
