// The chromatogram file: its streams as olefile sees them, reading back,
// refusals of incomplete or damaged files, atomic replacement and the
// rewriting of the passport alone.
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>

#include <wx/filefn.h>

#include "ChromatogramFixture.h"
#include "base/Archive.h"
#include "base/ErrnoText.h"
#include "base/FileUtil.h"
#include "base/NumberFormat.h"
#include "chromatogram/ChromatogramOperations.h"
#include "chromatogram/StgFile.h"
#include "chromatogram/StgLayout.h"
#include "helpers/FileSizeLimit.h"

namespace {

// A chromatogram with a chart view whose ranges it keeps.
class CChartedChromatogram : public CChromatogram {
public:
    CChartRanges m_view{1.5, 7.25, -2.0, 55.5};
    bool m_rangesSet = false;

protected:
    bool GetChartRanges(CChartRanges& r) const override {
        r = m_view;
        return true;
    }
    void SetChartRanges(const CChartRanges& r) override {
        m_view = r;
        m_rangesSet = true;
    }
};

// Every stream of the file with its size, then values, as olefile reads them.
const char* kInspect = R"(
import olefile, struct, sys
ole = olefile.OleFileIO(sys.argv[1])
for entry in sorted(ole.listdir()):
    name = '/'.join(entry)
    print(name, ole.get_size(name))
raw = ole.openstream('Raw_data').read()
n = len(raw) // 4
v = struct.unpack('<%df' % n, raw)
print('samples', n, repr(v[0]), repr(v[n - 1]))
print('time', *[repr(x) for x in struct.unpack('<3f', ole.openstream('Time').read())])
sig, ver = struct.unpack('<Ii', ole.openstream('Passport').read()[:8])
print('passport %08X %d' % (sig, ver))
t = ole.openstream('Table').read()
print('table %08X %08X' % struct.unpack('<II', t[:8]), *struct.unpack('<ii', t[8:16]))
if ole.exists('AutoGraph'):
    print('graph', *[repr(x) for x in struct.unpack('<4d', ole.openstream('AutoGraph').read())])
)";

// The texts of the streams "Passport" (sample, place, method, operator,
// comment) and "Table" (the peaks' names) as olefile reads them, each with
// the form the archive wrote it in.
const char* kTexts = R"(
import olefile, struct, sys
ole = olefile.OleFileIO(sys.argv[1])
class Reader:
    def __init__(self, data, pos): self.data, self.pos = data, pos
    def unpack(self, form):
        values = struct.unpack_from('<' + form, self.data, self.pos)
        self.pos += struct.calcsize('<' + form)
        return values[0] if len(values) == 1 else values
    def length(self):
        b = self.unpack('B')
        if b < 0xFF: return b, False
        w = self.unpack('H')
        if w == 0xFFFE: return self.length()[0], True
        if w < 0xFFFF: return w, False
        return self.unpack('I'), False
    def text(self):
        n, wide = self.length()
        raw = self.data[self.pos:self.pos + (2 * n if wide else n)]
        self.pos += len(raw)
        return ('utf16 ' + raw.decode('utf-16-le')) if wide else ('cp1251 ' + raw.decode('cp1251'))
p = Reader(ole.openstream('Passport').read(), 8)
sample = p.text(); p.text(); p.unpack('3di'); place = p.text(); method = p.text(); p.unpack('d3i')
operator = p.text(); p.text(); p.text(); p.unpack('i4d'); p.text(); p.unpack('3d'); p.text(); p.unpack('3d2i')
p.text(); comment = p.text()
out = [sample, place, method, operator, comment]
t = Reader(ole.openstream('Table').read(), 8)
version, count = t.unpack('2i')
for i in range(count):
    t.unpack('3d'); out.append(t.text()); t.unpack('2i')
    if version >= 3:
        for k in range(2 * t.unpack('i')): t.text()
sys.stdout.buffer.write('\n'.join(out).encode('utf-8'))
)";

// A chromatogram whose every text is within code page 1251: Cyrillic with
// "ё", "№" and "€", a comment in the longer length form.
void FillCodePageNames(CChromatogram& c) {
    FillSampleChromatogram(c);
    c.m_peaks[1].m_strName = U("Этилен №2 ёмкость");
    c.m_peaks[1].SetDopParam(U("Индекс"), U("812,5"));
    CPassport& p = c.m_passport;
    p.m_timeAnalysis = 1709629622;
    p.m_timeSampling = 1709596800;
    p.m_strSample = U("Проба «ночная» № 7");
    p.m_strPlace = U("Скважина 12");
    p.m_strStation = U("УКПГ-1");
    p.m_strMethod = U("Газ природный");
    p.m_strOperator = U("Иванов Пётр");
    p.m_strEluent = U("He 30 мл/мин, 5 €");
    p.m_strReagent = U("50-250 °C");
    p.m_strComment = wxString('x', 290) + U("ЁЖ");
}

std::string Repr(double v) {
    std::string out;
    RunProcess({TALVERO_PYTHON, "-c", "import sys; print(repr(float(sys.argv[1])))", FormatCStd("%.17g", v)}, &out);
    return out.substr(0, out.find('\n'));
}

std::vector<CStgStream> Streams(const wxString& path) {
    CStgReader reader;
    std::vector<CStgStream> streams;
    EXPECT_TRUE(reader.Open(path));
    EXPECT_TRUE(reader.ReadAll(streams));
    return streams;
}

class StgFile : public ChromatogramTest {
protected:
    // The sample chromatogram written to good.stg: the path, and its bytes in bytes.
    wxString WriteGoodFile(std::vector<uint8_t>& bytes) {
        CChromatogram c;
        FillSample(c);
        const wxString good = m_dir.File("good.stg");
        EXPECT_TRUE(c.WriteStg(good));
        EXPECT_TRUE(ReadFileBytes(good, bytes));
        return good;
    }
};

TEST_F(StgFile, StreamsAsOlefileSeesThem) {
    CChromatogram c;
    FillSample(c);
    const wxString path = m_dir.File("a.stg");
    ASSERT_TRUE(c.WriteStg(path));
    const std::string out = Python(kInspect, {path.ToStdString()});
    const std::vector<uint8_t> table = c.m_peaks.SaveToStream();
    CPassport copy = c.m_passport;
    const size_t passport = copy.WriteToStream(path).size();
    const std::string expected =
        "Passport " + std::to_string(passport) + "\nRaw_data 4000\nTable " + std::to_string(table.size()) +
        "\nTime 12\nsamples 1000 " + Repr(c.m_lattice[0]) + " " + Repr(c.m_lattice[999]) + "\ntime " + Repr(0.5f) +
        " " + Repr(0.51f) + " " + Repr(static_cast<float>(static_cast<double>(0.51f) + 0.01)) +
        "\npassport E04561CC 3\ntable 125FFE11 A2D28C45 2 2\n";
    EXPECT_EQ(out, expected);
    EXPECT_EQ(c.m_passport.m_strFileName, path);
    EXPECT_FALSE(c.IsModifiedFlag());
}

TEST_F(StgFile, ChartRangesTravelInAutoGraph) {
    CChartedChromatogram c;
    FillSample(c);
    const wxString path = m_dir.File("graph.stg");
    ASSERT_TRUE(c.WriteStg(path));
    const std::string out = Python(kInspect, {path.ToStdString()});
    EXPECT_NE(out.find("AutoGraph 32\n"), std::string::npos) << out;
    EXPECT_NE(out.find("graph 1.5 7.25 -2.0 55.5\n"), std::string::npos) << out;

    CChartedChromatogram back;
    ASSERT_TRUE(back.ReadStg(path));
    EXPECT_TRUE(back.m_rangesSet);
    EXPECT_EQ(back.m_view.xTo, 7.25);
    EXPECT_EQ(back.m_view.yFrom, -2.0);

    // A file without the stream keeps the view as it is.
    CChromatogram plain;
    FillSample(plain);
    ASSERT_TRUE(plain.WriteStg(m_dir.File("plain.stg")));
    CChartedChromatogram noGraph;
    ASSERT_TRUE(noGraph.ReadStg(m_dir.File("plain.stg")));
    EXPECT_FALSE(noGraph.m_rangesSet);
}

TEST_F(StgFile, ReadsBackWhatWasWritten) {
    CChromatogram c;
    FillSample(c);
    c.m_lattice.SetTimeScale(0.001, 2.0);
    c.m_dStoredStep = 0.001;
    c.m_passport.m_strSample = U("Проба № 7");
    c.m_passport.m_dNoise = 0.25;
    const wxString path = m_dir.File("b.stg");
    ASSERT_TRUE(c.WriteStg(path));

    CChromatogram back;
    back.m_bFiltered = false;
    ASSERT_TRUE(back.ReadStg(path));
    EXPECT_EQ(back.m_lattice.Samples(), c.m_lattice.Samples());
    EXPECT_EQ(back.RawSamples(), c.m_lattice.Samples());
    // The time scale goes through float32: a step of 0.001 reads back as the
    // difference of two floats.
    EXPECT_EQ(back.m_lattice.GetOrigin(), 2.0);
    const double t1 = static_cast<float>(2.001);
    EXPECT_EQ(back.m_lattice.GetStep(), t1 - 2.0);
    EXPECT_NEAR(back.m_lattice.GetStep(), 0.001, 1e-6);
    EXPECT_NE(back.m_lattice.GetStep(), 0.001);
    EXPECT_EQ(back.m_dStoredStep, static_cast<double>(static_cast<float>(t1 + 0.001)) - t1);
    ASSERT_EQ(back.m_peaks.GetCount(), 2);
    EXPECT_EQ(back.m_peaks[0].m_strName, U("Метан"));
    EXPECT_EQ(back.m_peaks[0].m_dConc, 12.5);
    EXPECT_EQ(back.m_peaks[1].m_nReference, 1);
    EXPECT_EQ(back.m_passport.m_strSample, U("Проба № 7"));
    EXPECT_EQ(back.m_passport.m_dNoise, 0.25);
    EXPECT_EQ(back.m_passport.m_strFileName, path);
    EXPECT_FALSE(back.m_passport.m_bReadTemplate);

    // Step 0.001 from origin 0.
    c.m_lattice.SetTimeScale(0.001, 0.0);
    ASSERT_TRUE(c.WriteStg(path));
    ASSERT_TRUE(back.ReadStg(path));
    EXPECT_EQ(back.m_lattice.GetStep(), static_cast<double>(0.001f));
    EXPECT_NEAR(back.m_lattice.GetStep(), 0.0010000000475, 1e-13);
}

// Names the code page lacks come back whole from a saved chromatogram: its
// passport, its peaks and the method it names, with that method's own texts.
TEST_F(StgFile, NamesBeyondTheCodePageComeBackWhole) {
    const wxString methodName = U("Терпены ü β");
    CMethodSheet method;
    bool found = false;
    method.m_calcPage.FindOrAddComponent(U("α-пинен"), found);
    method.m_filteringPage.m_strZeroFile = U("/data/Nulllinie ü/β.stg");
    WriteMethod(methodName, method);

    CChromatogram c;
    FillSample(c);
    c.m_peaks[0].m_strName = U("α-пинен");
    c.m_peaks[1].m_strName = U("β-каротин");
    c.m_peaks[1].SetDopParam(U("Индекс"), U("β 1012"));
    c.m_passport.m_strSample = U("α-пинен");
    c.m_passport.m_strPlace = U("Точка 3");
    c.m_passport.m_strMethod = methodName;
    c.m_passport.m_strOperator = U("Jürgen Müller");
    c.m_passport.m_strComment = U("β");
    const wxString path = m_dir.File("names.stg");
    ASSERT_TRUE(c.WriteStg(path));

    EXPECT_EQ(wxString::FromUTF8(Python(kTexts, {path.ToStdString()})),
              U("utf16 α-пинен\ncp1251 Точка 3\nutf16 Терпены ü β\nutf16 Jürgen Müller\nutf16 β\n"
                "utf16 α-пинен\nutf16 β-каротин"));

    CChromatogram back;
    ASSERT_TRUE(back.ReadStg(path));
    EXPECT_EQ(back.m_passport.m_strSample, U("α-пинен"));
    EXPECT_EQ(back.m_passport.m_strMethod, methodName);
    EXPECT_EQ(back.m_passport.m_strOperator, U("Jürgen Müller"));
    EXPECT_EQ(back.m_passport.m_strComment, U("β"));
    ASSERT_EQ(back.m_peaks.GetCount(), 2);
    EXPECT_EQ(back.m_peaks[0].m_strName, U("α-пинен"));
    EXPECT_EQ(back.m_peaks[1].m_strName, U("β-каротин"));
    EXPECT_EQ(back.m_peaks[1].GetDopParam(U("Индекс")), U("β 1012"));
    // The method it names is found by that name and reads back whole.
    ASSERT_TRUE(back.ReloadMethod(nullptr, false));
    ASSERT_EQ(back.m_method.GetComponentCount(), 1);
    EXPECT_EQ(back.m_method.GetComponent(0)->m_strName, U("α-пинен"));
    EXPECT_EQ(back.m_method.m_filteringPage.m_strZeroFile, U("/data/Nulllinie ü/β.stg"));
    EXPECT_EQ(back.FindPeakByName(U("α-ПИНЕН")), 0);
}

// A chromatogram whose texts the code page holds is written byte for byte
// as before: the file checked in was written when every text was code page
// 1251.
TEST_F(StgFile, NamesWithinTheCodePageKeepTheirBytes) {
    CChromatogram c;
    FillCodePageNames(c);
    const wxString path = m_dir.File("cp1251.stg");
    ASSERT_TRUE(c.WriteStg(path));
    std::vector<uint8_t> written, before;
    ASSERT_TRUE(ReadFileBytes(path, written));
    ASSERT_TRUE(ReadFileBytes(TALVERO_TEST_DATA_DIR "/cp1251_names.stg", before));
    EXPECT_EQ(written, before);
    EXPECT_EQ(wxString::FromUTF8(Python(kTexts, {path.ToStdString()})),
              U("cp1251 Проба «ночная» № 7\ncp1251 Скважина 12\ncp1251 Газ природный\ncp1251 Иванов Пётр\n"
                "cp1251 ") + c.m_passport.m_strComment + U("\ncp1251 Метан\ncp1251 Этилен №2 ёмкость"));
}

// The raw copy of a loaded signal is made only when the signal is about to
// change, and then holds the samples as loaded.
TEST_F(StgFile, RawCopyIsMadeWhenTheSignalFirstChanges) {
    CChromatogram c;
    FillSample(c);
    const wxString path = m_dir.File("raw.stg");
    ASSERT_TRUE(c.WriteStg(path));
    const SampleVector loaded = c.m_lattice.Samples();

    CChromatogram back;
    ASSERT_TRUE(back.ReadStg(path));
    EXPECT_TRUE(back.m_rawLattice.empty());
    EXPECT_EQ(back.RawSamples(), loaded);
    // Changed in place through the editing operations.
    CChromatogramOperations ops(back);
    ops.GetSignal()[0] += 1.0f;
    EXPECT_EQ(back.RawSamples(), loaded);
    EXPECT_NE(back.m_lattice.Samples(), loaded);
    // Changed by a filter, undone.
    ASSERT_TRUE(back.ReadStg(path));
    back.m_filteringPage.m_nFilterKind = 3;
    back.m_filteringPage.m_fWindow = 6.0f;
    back.m_bFiltered = true;
    back.ApplyFilter();
    EXPECT_EQ(back.RawSamples(), loaded);
    back.OnEditUndo();
    EXPECT_EQ(back.m_lattice.Samples(), loaded);
}

TEST_F(StgFile, EmptySignalWritesNoFile) {
    CChromatogram c;
    c.SetModifiedFlag();
    EXPECT_FALSE(c.WriteStg(m_dir.File("empty.stg")));
    EXPECT_FALSE(wxFileExists(m_dir.File("empty.stg")));
    EXPECT_TRUE(c.IsModifiedFlag());
}

// Files with some streams left out or cut short.
TEST_F(StgFile, RequiredStreamsAndShortOnes) {
    CChromatogram c;
    FillSample(c);
    const wxString full = m_dir.File("full.stg");
    ASSERT_TRUE(c.WriteStg(full));
    const std::vector<CStgStream> streams = Streams(full);
    ASSERT_EQ(streams.size(), 4u);

    for (const char* missing : {"Raw_data", "Time", "Table", "Passport"}) {
        std::vector<CStgStream> some;
        for (const CStgStream& s : streams)
            if (s.name != missing) some.push_back(s);
        const wxString path = m_dir.File(std::string("no_") + missing + ".stg");
        ASSERT_TRUE(WriteStgFile(path, some));
        CChromatogram back;
        CStgFault fault;
        EXPECT_FALSE(back.ReadStg(path, &fault)) << missing;
        EXPECT_EQ(fault.kind, StgFault::NotChromatogram) << missing;
        EXPECT_EQ(fault.reason, FormatC("Это не хроматограмма: в файле нет потока «%s».", missing));
    }

    // A short Time stream gives origin 0 and step 1; a Raw_data stream whose
    // size is no multiple of 4 loses its last bytes.
    std::vector<CStgStream> odd = streams;
    for (CStgStream& s : odd) {
        if (s.name == "Time") s.bytes.resize(8);
        if (s.name == "Raw_data") s.bytes.resize(4 * 10 + 3);
    }
    ASSERT_TRUE(WriteStgFile(m_dir.File("odd.stg"), odd));
    CChromatogram back;
    ASSERT_TRUE(back.ReadStg(m_dir.File("odd.stg")));
    EXPECT_EQ(back.m_lattice.GetSize(), 10);
    EXPECT_EQ(back.m_lattice.GetOrigin(), 0.0);
    EXPECT_EQ(back.m_lattice.GetStep(), 1.0);
    EXPECT_EQ(back.m_dStoredStep, 1.0);
}

// Each file that cannot be a chromatogram is refused with what is wrong
// with it, in the message that names it.
TEST_F(StgFile, DamagedFilesAreRefusedWithTheirReason) {
    std::vector<uint8_t> bytes;
    const wxString good = WriteGoodFile(bytes);
    using Bytes = std::vector<uint8_t>;
    Bytes garbage(5000);
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 7919 % 251);
    const auto part = [&bytes](size_t n) { return Bytes(bytes.begin(), bytes.begin() + static_cast<long>(n)); };
    // A stream said to hold more bytes than the whole file: the size of the
    // directory's second entry (sectors of 512 bytes after a header of 512).
    Bytes claims = bytes;
    uint32_t dirSector = 0;
    std::memcpy(&dirSector, &claims[0x30], 4);
    const uint32_t huge = 0x7FFFFFF0;
    std::memcpy(&claims[(dirSector + 1) * 512 + 128 + 120], &huge, 4);

    const auto withStreams = [&](const std::function<void(std::vector<CStgStream>&)>& change) {
        std::vector<CStgStream> streams = Streams(good);
        change(streams);
        return streams;
    };
    const struct {
        const char* name;
        Bytes bytes;                      // written as they are, unless streams
        std::vector<CStgStream> streams;  // written as a compound file
        StgFault kind;
        const char* reason;  // the beginning of the reason
    } cases[] = {
        {"garbage.stg", garbage, {}, StgFault::NotCompound, "Это не хроматограмма: файл не начинается"},
        {"zero.stg", Bytes{}, {}, StgFault::Empty, "Файл пуст (0 байт)."},
        {"cut.stg", part(bytes.size() / 2), {}, StgFault::CutShort, "Файл обрезан: в нём "},
        {"header.stg", part(512), {}, StgFault::CutShort, "Файл обрезан: в нём 512 байт, а должно быть не меньше 1024."},
        {"signature.stg", part(6), {}, StgFault::CutShort, "Файл обрезан: в нём 6 байт"},
        {"claims.stg", claims, {}, StgFault::CountBeyondFile, "Размер потока «"},
        {"badtable.stg", {}, withStreams([](auto& s) { for (auto& x : s) if (x.name == "Table") x.bytes.resize(20); }),
         StgFault::Damaged, "Таблица пиков (поток «Table») повреждена."},
        {"badpass.stg", {}, withStreams([](auto& s) { for (auto& x : s) if (x.name == "Passport") x.bytes[0] ^= 0xFF; }),
         StgFault::Damaged, "Паспорт хроматограммы (поток «Passport») повреждён."},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const wxString path = m_dir.File(k.name);
        ASSERT_TRUE(k.streams.empty() ? WriteFileAtomically(path, k.bytes) : WriteStgFile(path, k.streams));
        CChromatogram back;
        CStgFault fault;
        EXPECT_FALSE(back.ReadStg(path, &fault));
        EXPECT_EQ(fault.kind, k.kind);
        EXPECT_TRUE(fault.reason.StartsWith(U(k.reason))) << fault.reason;
        // Read apart, its peaks measured beside the read, it is refused alike.
        CStgContent content;
        if (ReadStgContent(path, content).IsNone()) {
            MeasureStgPeaks(content);
            CStgFault taken;
            EXPECT_FALSE(CChromatogram().TakeStgContent(content, &taken));
            EXPECT_EQ(taken.kind, fault.kind);
            EXPECT_EQ(taken.reason, fault.reason);
        }

        m_prompts.Clear();
        EXPECT_FALSE(back.OpenFile(path));
        ASSERT_EQ(m_prompts.Prompts().size(), 1u);
        EXPECT_EQ(m_prompts.Prompts()[0].text, U("Ошибка открытия хроматограммы ") + path + ".\n" + fault.reason);
    }
    // A file that is not there: the system's reason.
    CStgFault fault;
    EXPECT_FALSE(CChromatogram().ReadStg(m_dir.File("absent.stg"), &fault));
    EXPECT_EQ(fault.kind, StgFault::Unreadable);
    EXPECT_EQ(fault.reason, U("Файл не открывается: ") + ErrnoText(ENOENT) + ".");
}

// A long signal is read in pieces, each telling how far the read got; the
// read stops when a step asks it to, and the chromatogram takes the samples
// read as they are.
TEST_F(StgFile, ALongReadTellsHowFarItGotAndStopsWhenAsked) {
    CChromatogram c;
    FillSample(c);
    constexpr int kSamples = 3000000;  // 12 MB: several pieces
    c.m_lattice.SetSize(kSamples);
    for (int i = 0; i < kSamples; ++i) c.m_lattice[i] = static_cast<float>(i % 1000);
    const wxString path = m_dir.File("long.stg");
    ASSERT_TRUE(c.WriteStg(path));

    std::vector<std::pair<uint64_t, uint64_t>> steps;
    CStgContent content;
    const CStgFault read = ReadStgContent(path, content, [&steps](uint64_t done, uint64_t total) {
        steps.emplace_back(done, total);
        return true;
    });
    ASSERT_TRUE(read.IsNone()) << read.reason;
    ASSERT_GE(steps.size(), 3u);
    for (size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(steps[i].second, 4u * kSamples);
        if (i > 0) EXPECT_GT(steps[i].first, steps[i - 1].first);
    }
    EXPECT_EQ(steps.back().first, 4u * kSamples);
    const float* data = content.samples.data();
    CChromatogram back;
    ASSERT_TRUE(back.TakeStgContent(content));
    EXPECT_EQ(back.m_lattice.GetData(), data) << "the samples are taken, not copied";
    ASSERT_EQ(back.m_lattice.GetSize(), kSamples);
    EXPECT_EQ(back.m_lattice[kSamples - 1], static_cast<float>((kSamples - 1) % 1000));
    EXPECT_EQ(back.m_peaks.size(), c.m_peaks.size());

    int calls = 0;
    const CStgFault stopped = ReadStgContent(path, content, [&calls](uint64_t, uint64_t) { return ++calls < 2; });
    EXPECT_EQ(stopped.kind, StgFault::Cancelled);
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(content.samples.empty());
}

// The peaks measured beside the read (on the thread of a large file's read)
// are the chromatogram's own read would measure, on the file's time scale,
// and the chromatogram takes them as they are, measuring nothing again.
TEST_F(StgFile, PeaksMeasuredBesideTheReadAreTakenAsTheyAre) {
    CChromatogram c;
    FillSample(c);
    c.m_peaks.m_tableParams.push_back({U("Колонка"), U("HP-5")});
    const wxString path = m_dir.File("peaks.stg");
    ASSERT_TRUE(c.WriteStg(path));
    CChromatogram direct;
    ASSERT_TRUE(direct.ReadStg(path));
    ASSERT_EQ(direct.m_peaks.GetCount(), 2);

    CStgContent content;
    ASSERT_TRUE(ReadStgContent(path, content).IsNone());
    MeasureStgPeaks(content);
    ASSERT_TRUE(content.peaks.has_value());
    ASSERT_EQ(content.samples.size(), 1000u) << "the samples stay with the content";
    // Samples changed after the measuring do not reach the peaks: the
    // chromatogram does not measure them again.
    for (float& v : content.samples) v *= 2.0f;
    CChromatogram taken;
    ASSERT_TRUE(taken.TakeStgContent(content));
    EXPECT_EQ(taken.m_peaks.GetSignal(), &taken.m_lattice);
    ASSERT_EQ(taken.m_peaks.GetCount(), 2);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const cmpeek &a = taken.m_peaks[static_cast<size_t>(i)], &b = direct.m_peaks[static_cast<size_t>(i)];
        EXPECT_EQ(a.m_strName, b.m_strName);
        EXPECT_EQ(a.m_dTime, b.m_dTime);
        EXPECT_EQ(a.m_dArea, b.m_dArea);
        EXPECT_EQ(a.m_dHeight, b.m_dHeight);
        EXPECT_EQ(a.m_dHalfWidth, b.m_dHalfWidth);
        EXPECT_EQ(a.m_nReference, b.m_nReference);
    }
    EXPECT_NEAR(taken.m_peaks[0].m_dTime, 3.0, 0.05) << "measured on the file's time scale";
    ASSERT_EQ(taken.m_peaks.m_tableParams.size(), 1u);
    EXPECT_EQ(taken.m_peaks.m_tableParams[0].m_strValue, U("HP-5"));
}

// Files whose header or chains do not fit the file: each refused by the
// layout check, so the OLE library never reads it.
TEST_F(StgFile, CraftedLayoutsAreRefusedBeforeTheOleLibraryReadsThem) {
    std::vector<uint8_t> bytes;
    const wxString good = WriteGoodFile(bytes);
    ASSERT_TRUE(IsSoundCompoundFile(good));
    ASSERT_TRUE(IsSoundCompoundFile(TALVERO_TEST_DATA_DIR "/sample.stg"));

    // The file's little-endian words; sectors of 512 bytes after a header
    // of 512, sector n at (n + 1) * 512.
    const auto get = [](const std::vector<uint8_t>& b, size_t at) {
        uint32_t v = 0;
        std::memcpy(&v, &b[at], 4);
        return v;
    };
    const auto put = [](std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
    const auto fat = [&](const std::vector<uint8_t>& b, uint32_t sector) { return (get(b, 0x4C) + 1) * 512 + 4 * sector; };
    const auto entry = [&](const std::vector<uint8_t>& b, uint32_t i) { return (get(b, 0x30) + 1) * 512 + 128 * i; };
    ASSERT_EQ(bytes[0x1E], 9);

    using Bytes = std::vector<uint8_t>;
    const struct {
        const char* what;
        std::function<void(Bytes&)> damage;
        StgFault kind;
    } cases[] = {
        {"FAT sectors beyond the file", [&](Bytes& b) { put(b, 0x2C, 0x00FFFFFF); }, StgFault::CountBeyondFile},
        {"DIFAT sectors beyond the file", [&](Bytes& b) { put(b, 0x48, 0x7FFFFFFF); }, StgFault::CountBeyondFile},
        {"mini FAT sectors beyond the file", [&](Bytes& b) { put(b, 0x40, 0xFFFFFFF0); }, StgFault::CountBeyondFile},
        {"a FAT sector beyond the file", [&](Bytes& b) { put(b, 0x4C, 0x00100000); }, StgFault::CutShort},
        {"sectors of 1 GB", [&](Bytes& b) { b[0x1E] = 30; }, StgFault::Damaged},
        {"a directory looping on itself", [&](Bytes& b) { put(b, fat(b, get(b, 0x30)), get(b, 0x30)); },
         StgFault::Damaged},
        {"a mini stream looping back to its start",
         [&](Bytes& b) {
             const uint32_t start = get(b, entry(b, 0) + 116);
             uint32_t last = start;
             while (get(b, fat(b, last)) != 0xFFFFFFFE) last = get(b, fat(b, last));
             put(b, fat(b, last), start);
         },
         StgFault::Damaged},
        {"a stream larger than the file", [&](Bytes& b) { put(b, entry(b, 1) + 120, 0x7FFFFFF0); },
         StgFault::CountBeyondFile},
        {"the small streams' home sharing the directory's sectors",
         [&](Bytes& b) { put(b, entry(b, 0) + 116, get(b, 0x30)); }, StgFault::Damaged},
        {"a name tree leading back to the root", [&](Bytes& b) { put(b, entry(b, 0) + 76, 0); }, StgFault::Damaged},
    };
    for (const auto& k : cases) {
        std::vector<uint8_t> crafted = bytes;
        k.damage(crafted);
        ASSERT_NE(crafted, bytes) << k.what;
        const wxString path = m_dir.File("crafted.stg");
        ASSERT_TRUE(WriteFileAtomically(path, crafted));
        EXPECT_EQ(CheckCompoundFile(path).kind, k.kind) << k.what << ": " << CheckCompoundFile(path).reason;
        CStgReader reader;
        EXPECT_FALSE(reader.Open(path)) << k.what;
    }
    // A chain longer than its stream needs, as some writers leave it, is no
    // damage: a small stream of more than one mini sector said to hold 1 byte.
    Bytes longer = bytes;
    bool shortened = false;
    for (uint32_t i = 1; i < 4 * 512 / 128 && !shortened; ++i) {
        const size_t e = entry(longer, i);
        const uint32_t size = get(longer, e + 120);
        if (longer[e + 66] == 2 && size > 64 && size < 4096) {
            put(longer, e + 120, 1);
            shortened = true;
        }
    }
    ASSERT_TRUE(shortened);
    const wxString path = m_dir.File("longer.stg");
    ASSERT_TRUE(WriteFileAtomically(path, longer));
    EXPECT_TRUE(IsSoundCompoundFile(path));
}

// The file is replaced only by a complete new one.
TEST_F(StgFile, FailedSaveKeepsThePreviousFile) {
    CChromatogram c;
    FillSample(c);
    const wxString path = m_dir.File("keep.stg");
    ASSERT_TRUE(c.WriteStg(path));
    std::vector<uint8_t> before;
    ASSERT_TRUE(ReadFileBytes(path, before));

    // A larger signal whose file cannot be written beyond 64 KiB.
    c.m_lattice.SetSize(100000);
    c.SetModifiedFlag();
    bool written = true;
    {
        CFileSizeLimit limit(64 * 1024);
        written = c.WriteStg(path);
    }
    EXPECT_FALSE(written);
    EXPECT_TRUE(c.IsModifiedFlag());

    std::vector<uint8_t> after;
    ASSERT_TRUE(ReadFileBytes(path, after));
    EXPECT_EQ(after, before);
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(m_dir.Path())) files += e.is_regular_file();
    EXPECT_EQ(files, 1) << "no temporary file is left behind";

    if (geteuid() != 0) {  // root ignores folder permissions
        std::filesystem::permissions(m_dir.Path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        EXPECT_FALSE(c.WriteStg(path));
        std::filesystem::permissions(m_dir.Path(), std::filesystem::perms::owner_all);
        ASSERT_TRUE(ReadFileBytes(path, after));
        EXPECT_EQ(after, before);
    }
}

// A save refused by the disk names the file and the system's reason; the
// chromatogram stays modified.
TEST_F(StgFile, ASaveThatTheDiskRefusesSaysTheSystemsReason) {
    CChromatogram c;
    FillSample(c);
    c.m_lattice.SetSize(100000);  // about 400 KB
    struct Case {
        const char* what;
        int error;
    };
    for (const Case& k : {Case{"a full file system", ENOSPC}, Case{"a file size limit", EFBIG}}) {
        SCOPED_TRACE(k.what);
        const std::filesystem::path folder = m_dir.Path() / "disk";
        std::filesystem::create_directories(folder);
        const bool full = k.error == ENOSPC;
        // A small file system of its own needs root; without, only the limit is tried.
        if (full && ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") != 0) continue;
        const wxString path = wxString::FromUTF8((folder / "полный.stg").string());
        bool saved = true;
        {
            std::unique_ptr<CFileSizeLimit> limit;
            if (!full) limit = std::make_unique<CFileSizeLimit>(64 * 1024);
            c.SetModifiedFlag();
            saved = c.SaveFile(path);
        }
        if (full) EXPECT_EQ(::umount(folder.c_str()), 0);
        EXPECT_FALSE(saved);
        EXPECT_TRUE(c.IsModifiedFlag());
        ASSERT_FALSE(m_prompts.Prompts().empty());
        const wxString text = m_prompts.Prompts().back().text;
        EXPECT_NE(text.Find(path), wxNOT_FOUND) << text;
        EXPECT_NE(text.Find(wxString::FromUTF8(std::strerror(k.error))), wxNOT_FOUND) << text;
    }
}

TEST_F(StgFile, RewritingThePassportKeepsTheOtherStreams) {
    CChartedChromatogram c;
    FillSample(c);
    const wxString path = m_dir.File("pass.stg");
    ASSERT_TRUE(c.WriteStg(path));
    const std::vector<CStgStream> before = Streams(path);

    CPassport p = c.m_passport;
    p.m_nAnalysisKey = 0;
    p.m_strComment = U("Комментарий после записи");
    ASSERT_TRUE(p.WriteToChromatogramFile(path));
    EXPECT_TRUE(m_prompts.Prompts().empty());
    const std::vector<CStgStream> after = Streams(path);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].name, before[i].name);
        if (after[i].name != "Passport") {
            EXPECT_EQ(after[i].bytes, before[i].bytes) << after[i].name;
        }
    }
    const std::string out = Python(kInspect, {path.ToStdString()});
    EXPECT_NE(out.find("AutoGraph 32\nPassport "), std::string::npos) << out;
    EXPECT_NE(out.find("Raw_data 4000\n"), std::string::npos) << out;

    CPassport read;
    ASSERT_TRUE(read.LoadFromChromatogramFile(path));
    EXPECT_EQ(read.m_strComment, U("Комментарий после записи"));
    EXPECT_EQ(read.m_strFileName, path);

    // No file: false without a word. A file without the stream: reported.
    EXPECT_FALSE(p.WriteToChromatogramFile(m_dir.File("none.stg")));
    EXPECT_FALSE(read.LoadFromChromatogramFile(m_dir.File("none.stg")));
    EXPECT_TRUE(m_prompts.Prompts().empty());
    std::vector<CStgStream> noPassport;
    for (const CStgStream& s : before)
        if (s.name != "Passport") noPassport.push_back(s);
    ASSERT_TRUE(WriteStgFile(m_dir.File("nopass.stg"), noPassport));
    EXPECT_FALSE(p.WriteToChromatogramFile(m_dir.File("nopass.stg")));
    ASSERT_EQ(m_prompts.Prompts().size(), 1u);
    EXPECT_EQ(m_prompts.Prompts()[0].text, U("Ошибка чтения паспорта, хроматограмма ") + m_dir.File("nopass.stg") + ".");
}

}  // namespace
