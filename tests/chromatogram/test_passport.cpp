// The passport record: its stream, older versions, refusals, the key checked
// against the journal, the template of the method, the start of a recording
// and the summary.
#include <algorithm>
#include <cstring>

#include <wx/datetime.h>

#include <wx/filefn.h>

#include "ChromatogramFixture.h"
#include "base/Archive.h"
#include "base/FileUtil.h"
#include "base/NumberFormat.h"
#include "base/SettingsStore.h"

namespace {

// A passport with every stored field set to a value of its own.
CPassport Filled() {
    CPassport p;
    p.m_strSample = U("Бензин АИ-95");
    p.m_strPressureInfo = U("P=0.2 МПа");
    p.m_dVolume = 2.5;
    p.m_dDilution = 3.5;
    p.m_dNorm = 95.0;
    // KeyIsCheckedAgainstTheJournal adds its journal row with this time and the analysis time
    // below; the three must change together.
    p.m_timeSampling = 1700000000;
    p.m_strPlace = U("Резервуар 3");
    p.m_strMethod = U("Нефть");
    p.m_dDuration = 32.25;
    p.m_nVial = 12;
    p.m_nNumberInSeries = 4;
    p.m_bCalibration = 1;
    p.m_strOperator = U("Иванова");
    p.m_strDetector = U("ПИД");
    p.m_strColumn = U("HP-5");
    p.m_nColumnNumber = 7;
    p.m_dFraction = 0.2;
    p.m_dInnerDiameter = 0.32;
    p.m_dColumnLength = 30.0;
    // Liquid, because a new passport is a gas one: a kind lost on the way would otherwise go
    // unnoticed.
    p.m_dKind = CPassport::kKindLiquid;
    p.m_strEluent = U("ацетонитрил");
    // Flow, temperature and pressure differ from each other, so a read that swaps two of them
    // fails the comparison.
    p.m_dEluentFlow = 1.1;
    p.m_dEluentTemp = 25.5;
    p.m_dEluentPressure = 12.5;
    p.m_strReagent = U("реагент");
    p.m_dReagentFlow = 0.4;
    p.m_dReagentTemp = 30.5;
    p.m_dReagentPressure = 2.25;
    p.m_timeAnalysis = 1700003600;
    // Key 0 stands for no journal row, so reading the record back does not depend on a journal.
    // Tests that need a key set one themselves.
    p.m_nAnalysisKey = 0;
    p.m_strSpare = U("запас");
    p.m_strComment = U("Повторный анализ");
    p.m_strStation = U("Станция 1");
    p.m_dNoise = 0.0125;
    p.m_dDrift = 1.75;
    return p;
}

// Doubles are compared exactly, since the stream holds them in eight bytes and must not change
// them. The file name, the template flags and the hour, minute and second of sampling are not
// compared here; tests that care check them on their own.
void ExpectSameRecord(const CPassport& a, const CPassport& b) {
    EXPECT_EQ(a.m_strSample, b.m_strSample);
    EXPECT_EQ(a.m_strPressureInfo, b.m_strPressureInfo);
    EXPECT_EQ(a.m_dVolume, b.m_dVolume);
    EXPECT_EQ(a.m_dDilution, b.m_dDilution);
    EXPECT_EQ(a.m_dNorm, b.m_dNorm);
    EXPECT_EQ(a.m_timeSampling, b.m_timeSampling);
    EXPECT_EQ(a.m_strPlace, b.m_strPlace);
    EXPECT_EQ(a.m_strMethod, b.m_strMethod);
    EXPECT_EQ(a.m_dDuration, b.m_dDuration);
    EXPECT_EQ(a.m_nVial, b.m_nVial);
    EXPECT_EQ(a.m_nNumberInSeries, b.m_nNumberInSeries);
    EXPECT_EQ(a.m_bCalibration, b.m_bCalibration);
    EXPECT_EQ(a.m_strOperator, b.m_strOperator);
    EXPECT_EQ(a.m_strDetector, b.m_strDetector);
    EXPECT_EQ(a.m_strColumn, b.m_strColumn);
    EXPECT_EQ(a.m_nColumnNumber, b.m_nColumnNumber);
    EXPECT_EQ(a.m_dFraction, b.m_dFraction);
    EXPECT_EQ(a.m_dInnerDiameter, b.m_dInnerDiameter);
    EXPECT_EQ(a.m_dColumnLength, b.m_dColumnLength);
    EXPECT_EQ(a.m_dKind, b.m_dKind);
    EXPECT_EQ(a.m_strEluent, b.m_strEluent);
    EXPECT_EQ(a.m_dEluentFlow, b.m_dEluentFlow);
    EXPECT_EQ(a.m_dEluentTemp, b.m_dEluentTemp);
    EXPECT_EQ(a.m_dEluentPressure, b.m_dEluentPressure);
    EXPECT_EQ(a.m_strReagent, b.m_strReagent);
    EXPECT_EQ(a.m_dReagentFlow, b.m_dReagentFlow);
    EXPECT_EQ(a.m_dReagentTemp, b.m_dReagentTemp);
    EXPECT_EQ(a.m_dReagentPressure, b.m_dReagentPressure);
    EXPECT_EQ(a.m_timeAnalysis, b.m_timeAnalysis);
    EXPECT_EQ(a.m_nAnalysisKey, b.m_nAnalysisKey);
    EXPECT_EQ(a.m_strSpare, b.m_strSpare);
    EXPECT_EQ(a.m_strComment, b.m_strComment);
    EXPECT_EQ(a.m_strStation, b.m_strStation);
    EXPECT_EQ(a.m_dNoise, b.m_dNoise);
    EXPECT_EQ(a.m_dDrift, b.m_dDrift);
}

using Passport = ChromatogramTest;

// Other tests lean on these values: a volume of 1.0 there means that nothing was loaded.
TEST_F(Passport, Defaults) {
    const CPassport p;
    const wxDateTime today = wxDateTime::Today();
    // Sampling starts at today's midnight, the analysis at the present moment.
    EXPECT_EQ(p.m_timeSampling, today.GetTicks());
    // The clock moves on between the constructor and this line, hence five seconds of tolerance.
    EXPECT_NEAR(static_cast<double>(p.m_timeAnalysis), static_cast<double>(wxDateTime::Now().GetTicks()), 5.0);
    EXPECT_EQ(p.m_dVolume, 1.0);
    EXPECT_EQ(p.m_dNorm, 100.0);
    EXPECT_EQ(p.m_nVial, 1);
    EXPECT_EQ(p.m_nNumberInSeries, -1);
    EXPECT_TRUE(p.IsGas());
    EXPECT_TRUE(p.m_bReadTemplate);
    EXPECT_FALSE(p.m_bWriteTemplate);
    // StampAnalysisTime takes a zero hour, minute and second as no sampling time entered.
    EXPECT_EQ(p.m_nSampHour + p.m_nSampMinute + p.m_nSampSecond, 0);
}

// Reads the record back as a whole, then walks its bytes by hand. The round trip alone would still
// pass if writer and reader changed the order of fields together, which would make stored files
// unreadable.
TEST_F(Passport, StreamRoundTripAndLayout) {
    CPassport p = Filled();
    // Writing also notes the path in the passport, so p cannot be const.
    const std::vector<uint8_t> bytes = p.WriteToStream("/data/a.stg");
    EXPECT_EQ(p.m_strFileName, "/data/a.stg");
    CArchive head(bytes);
    // The record opens with this mark and then the version, four bytes each.
    // OlderVersionsAndRefusals alters both at these offsets.
    EXPECT_EQ(head.ReadDword(), 0xE04561CCu);
    EXPECT_EQ(head.ReadInt(), 3);
    EXPECT_EQ(head.ReadString(), p.m_strSample);

    CPassport back;
    // Read under another path on purpose: the file name comes from the caller, not from the
    // stream.
    back.ReadFromStream(bytes, "/data/b.stg");
    ExpectSameRecord(back, p);
    EXPECT_EQ(back.m_strFileName, "/data/b.stg");

    // Pressure before temperature in the eluent and reagent numbers.
    CArchive ar(bytes);
    // Over the mark and the version.
    ar.Skip(8);
    ar.ReadString();
    ar.ReadString();
    // Volume, dilution and norm as doubles, then the sampling time in four bytes: 28 bytes in all.
    ar.Skip(3 * 8 + 4);
    for (int i = 0; i < 2; ++i) ar.ReadString();
    // The duration, then vial, number in series and calibration flag as four-byte integers: 20
    // bytes.
    ar.Skip(8 + 3 * 4);
    for (int i = 0; i < 3; ++i) ar.ReadString();
    // The column number, then fraction, inner diameter, column length and kind as doubles: 36
    // bytes. The eluent's name follows.
    ar.Skip(4 + 4 * 8);
    ar.ReadString();
    // Flow 1.1, pressure 12.5, temperature 25.5 as set by Filled, although Filled names the
    // temperature before the pressure.
    EXPECT_EQ(ar.ReadDouble(), 1.1);
    EXPECT_EQ(ar.ReadDouble(), 12.5);
    EXPECT_EQ(ar.ReadDouble(), 25.5);
}

// Older records: a field a version lacks keeps the passport's value.
TEST_F(Passport, OlderVersionsAndRefusals) {
    CPassport p = Filled();
    // Two plain letters give the station a known size in the stream, one length byte and two
    // characters, which the cuts below count on.
    p.m_strStation = "ST";
    std::vector<uint8_t> v3 = p.WriteToStream("x");
    // Makes an older record out of the current one: drops bytes from the end, where later versions
    // added their fields, and writes the version over the four bytes after the mark.
    const auto withVersion = [&](int version, size_t cut) {
        std::vector<uint8_t> b(v3.begin(), v3.end() - static_cast<long>(cut));
        std::memcpy(b.data() + 4, &version, 4);
        return b;
    };
    // A cut of 16 bytes removes noise and drift, two doubles that came with version 3; 3 bytes
    // more remove the station, which came with version 2. The flags say which fields the record
    // still has. Versions 0 and 1 end alike, with the comment.
    struct Case {
        int version;
        size_t cut;
        bool station, noise;
    } cases[] = {{3, 0, true, true}, {2, 16, true, false}, {1, 16 + 3, false, false}, {0, 16 + 3, false, false}};
    for (const Case& c : cases) {
        CPassport back;
        // Values found neither in the record nor in a new passport, so a field that was reset
        // instead of left alone would show.
        back.m_strStation = "old";
        back.m_dNoise = -1;
        back.m_dDrift = -2;
        back.ReadFromStream(withVersion(c.version, c.cut), "x");
        EXPECT_EQ(back.m_strComment, p.m_strComment) << c.version;
        EXPECT_EQ(back.m_strStation, c.station ? wxString("ST") : wxString("old")) << c.version;
        EXPECT_EQ(back.m_dNoise, c.noise ? p.m_dNoise : -1.0) << c.version;
        EXPECT_EQ(back.m_dDrift, c.noise ? p.m_dDrift : -2.0) << c.version;
    }

    CPassport back;
    // A version newer than the reader knows is refused even though its bytes are a complete
    // version 3 record.
    EXPECT_THROW(back.ReadFromStream(withVersion(4, 0), "x"), CArchiveException);
    std::vector<uint8_t> other = v3;
    // One flipped bit in the mark is enough for a refusal.
    other[0] ^= 1;
    EXPECT_THROW(back.ReadFromStream(other, "x"), CArchiveException);
    // Ten bytes short of version 3, only 6 of the last 16 remain, so noise cannot be read. A short
    // record throws; it is not taken for an older version.
    EXPECT_THROW(back.ReadFromStream(withVersion(3, 10), "x"), CArchiveException);
    EXPECT_THROW(back.ReadFromStream({}, "x"), CArchiveException);
}

// A key whose journal row is missing or has other times is dropped.
TEST_F(Passport, KeyIsCheckedAgainstTheJournal) {
    // Must live until the loop ends, because ReadFromStream asks the shared journal about each
    // positive key.
    CSharedJournal journal(m_dir.File("Talvero.db"));
    const int32_t key = CSharedJournal::AddAnalysis(1700000000, 1700003600);
    // Both times must match the row to the second: 1700003601 against 1700003600 already turns the
    // key to 0. Key + 100 has no row. The negative key comes back as it was read.
    struct Case {
        int32_t key;
        int64_t sampling, analysis;
        int32_t expected;
    } cases[] = {
        {key, 1700000000, 1700003600, key},
        {key, 1700000000, 1700003601, 0},
        {key, 1700000001, 1700003600, 0},
        {key + 100, 1700000000, 1700003600, 0},
        {-5, 1700000000, 1700003600, -5},
    };
    for (const Case& c : cases) {
        CPassport p = Filled();
        p.m_nAnalysisKey = c.key;
        p.m_timeSampling = c.sampling;
        p.m_timeAnalysis = c.analysis;
        const std::vector<uint8_t> bytes = p.WriteToStream("x");
        CPassport back;
        back.ReadFromStream(bytes, "x");
        EXPECT_EQ(back.m_nAnalysisKey, c.expected) << c.key << " " << c.sampling << " " << c.analysis;
    }
}

// Follows a template from WriteTempFile through its file into another passport with the same
// method, then covers an already cleared read flag, a template holding a key and a damaged one.
TEST_F(Passport, TemplateKeepsTheRunFieldsOnly) {
    CPassport entered = Filled();
    // A key in the source passport, so that its absence from the template means something.
    entered.m_nAnalysisKey = 57;
    // Without this flag WriteTempFile succeeds but writes no file.
    entered.m_bWriteTemplate = true;
    ASSERT_TRUE(entered.WriteTempFile());
    const wxString path = CPassport::TemplatePath(U("Нефть"));
    EXPECT_TRUE(path.StartsWith(GetUserDataFolder(false) + "/Passports/"));
    EXPECT_TRUE(wxFileExists(path));

    // The template file never carries the key.
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ReadFileBytes(path, bytes));
    CPassport raw;
    CArchive ar(bytes);
    // The bytes are read directly because LoadFromTempFile takes over no key and would hide one
    // left in the file.
    raw.ReadArchive(ar);
    EXPECT_EQ(raw.m_nAnalysisKey, 0);

    CPassport next;
    // The method's name selects the template, so it has to be set before loading.
    next.m_strMethod = U("Нефть");
    // A sample already entered wins over the template's; only an empty one is filled in.
    next.m_strSample = U("Своя проба");
    next.m_strEluent = U("газы канала");
    // Fields a template must not touch are compared with this copy, as the analysis time and
    // others depend on when the passport was made.
    const CPassport before = next;
    next.LoadFromTempFile();
    EXPECT_EQ(next.m_strSample, U("Своя проба"));
    EXPECT_EQ(next.m_dVolume, 2.5);
    EXPECT_EQ(next.m_dDilution, 3.5);
    EXPECT_EQ(next.m_dNorm, 95.0);
    EXPECT_EQ(next.m_strPlace, entered.m_strPlace);
    EXPECT_EQ(next.m_strOperator, entered.m_strOperator);
    EXPECT_EQ(next.m_strDetector, entered.m_strDetector);
    EXPECT_EQ(next.m_strColumn, entered.m_strColumn);
    EXPECT_EQ(next.m_nColumnNumber, 7);
    EXPECT_EQ(next.m_dFraction, 0.2);
    EXPECT_EQ(next.m_dInnerDiameter, 0.32);
    EXPECT_EQ(next.m_dColumnLength, 30.0);
    EXPECT_EQ(next.m_dEluentFlow, 1.1);
    EXPECT_EQ(next.m_dEluentPressure, 12.5);
    EXPECT_EQ(next.m_dReagentTemp, 30.5);
    EXPECT_EQ(next.m_strSpare, entered.m_strSpare);
    EXPECT_EQ(next.m_strComment, entered.m_strComment);
    EXPECT_EQ(next.m_strStation, entered.m_strStation);
    // The passport has no file yet and is marked with a question mark instead of the template's
    // path.
    EXPECT_EQ(next.m_strFileName, "?");
    // Loading clears the flag, so a second load cannot overwrite what the user enters afterwards.
    EXPECT_FALSE(next.m_bReadTemplate);
    // Never the method, times, duration, vial, series number, calibration
    // flag, kind, the two texts, the pressure text, noise, drift or key.
    EXPECT_EQ(next.m_strMethod, before.m_strMethod);
    EXPECT_EQ(next.m_timeSampling, before.m_timeSampling);
    EXPECT_EQ(next.m_timeAnalysis, before.m_timeAnalysis);
    EXPECT_EQ(next.m_dDuration, before.m_dDuration);
    EXPECT_EQ(next.m_nVial, before.m_nVial);
    EXPECT_EQ(next.m_nNumberInSeries, before.m_nNumberInSeries);
    EXPECT_EQ(next.m_bCalibration, before.m_bCalibration);
    EXPECT_EQ(next.m_dKind, before.m_dKind);
    EXPECT_EQ(next.m_strEluent, before.m_strEluent);
    EXPECT_EQ(next.m_strReagent, before.m_strReagent);
    EXPECT_EQ(next.m_strPressureInfo, before.m_strPressureInfo);
    EXPECT_EQ(next.m_dNoise, before.m_dNoise);
    EXPECT_EQ(next.m_dDrift, before.m_dDrift);
    EXPECT_EQ(next.m_nAnalysisKey, 0);

    // An empty sample is taken; the template is read once only.
    CPassport empty;
    empty.m_strMethod = U("Нефть");
    // With the flag off the load does nothing; with it on again the same passport takes the
    // sample.
    empty.m_bReadTemplate = false;
    empty.LoadFromTempFile();
    EXPECT_TRUE(empty.m_strSample.empty());
    empty.m_bReadTemplate = true;
    empty.LoadFromTempFile();
    EXPECT_EQ(empty.m_strSample, entered.m_strSample);

    // A template written before keys were kept out of it still gives none.
    CPassport old = entered;
    CArchive withKey;
    // Unlike WriteTempFile, WriteArchive writes the passport as it is, key 57 included.
    old.WriteArchive(withKey);
    ASSERT_TRUE(WriteFileAtomically(path, withKey.Bytes()));
    CPassport fromOld;
    fromOld.m_strMethod = U("Нефть");
    fromOld.LoadFromTempFile();
    EXPECT_EQ(fromOld.m_nAnalysisKey, 0);
    EXPECT_EQ(fromOld.m_strOperator, entered.m_strOperator);

    // A damaged template changes nothing.
    ASSERT_TRUE(WriteFileAtomically(path, std::vector<uint8_t>(withKey.Bytes().begin(), withKey.Bytes().begin() + 60)));
    // The 60 bytes end before the operator's text, so reading breaks off part way. Volume 1.0 and
    // the empty file name show that fields read before the break are not taken over.
    CPassport fromDamaged;
    fromDamaged.m_strMethod = U("Нефть");
    fromDamaged.LoadFromTempFile();
    EXPECT_EQ(fromDamaged.m_dVolume, 1.0);
    EXPECT_TRUE(fromDamaged.m_strOperator.empty());
    EXPECT_TRUE(fromDamaged.m_strFileName.empty());
}

// The method's name becomes part of a path. A name that is empty, climbs up, or holds a separator,
// colon or line break gets an empty path; writing then fails with a message and loading does
// nothing.
TEST_F(Passport, TemplateNamesStayInTheirFolder) {
    for (const char* name : {"", "..", "../evil", "a/b", "a\\b", "x:y", "a\nb"}) {
        EXPECT_TRUE(CPassport::TemplatePath(U(name)).empty()) << name;
        CPassport p;
        p.m_strMethod = U(name);
        // Writing must be asked for, or WriteTempFile would return true before the name mattered.
        p.m_bWriteTemplate = true;
        wxString error;
        EXPECT_FALSE(p.WriteTempFile(&error)) << name;
        EXPECT_FALSE(error.empty());
        p.LoadFromTempFile();  // nothing to read, no harm
    }
    CPassport off;
    off.m_strMethod = U("Без записи");
    EXPECT_TRUE(off.WriteTempFile());  // not asked to write: nothing written
    // This name does give a path, so the missing file is due to the flag alone.
    EXPECT_FALSE(wxFileExists(CPassport::TemplatePath(off.m_strMethod)));
}

// The start of a recording sets the analysis time each time, but the sampling time only when none
// was entered. In the second passport the hour 10 alone counts as entered, although minute and
// second are zero.
TEST_F(Passport, StampAnalysisTime) {
    const wxDateTime start(5, wxDateTime::Mar, 2024, 9, 7, 2);
    CPassport fresh;
    fresh.StampAnalysisTime(start.GetTicks());
    EXPECT_EQ(fresh.m_timeAnalysis, start.GetTicks());
    EXPECT_EQ(fresh.m_timeSampling, start.GetTicks());
    // The parts are in local time, as the start was built from local parts.
    EXPECT_EQ(fresh.m_nSampHour, 9);
    EXPECT_EQ(fresh.m_nSampMinute, 7);
    EXPECT_EQ(fresh.m_nSampSecond, 2);

    CPassport entered;
    entered.m_nSampHour = 10;
    const int64_t sampling = entered.m_timeSampling;
    entered.StampAnalysisTime(start.GetTicks());
    EXPECT_EQ(entered.m_timeAnalysis, start.GetTicks());
    EXPECT_EQ(entered.m_timeSampling, sampling);
    EXPECT_EQ(entered.m_nSampHour, 10);
}

TEST_F(Passport, Summary) {
    CPassport p = Filled();
    // Date and time differ from the analysis below in each part the summary prints, so mixing up
    // the two shows.
    p.m_timeSampling = wxDateTime(5, wxDateTime::Mar, 2024, 9, 7, 2).GetTicks();
    p.m_timeAnalysis = wxDateTime(6, wxDateTime::Mar, 2024, 10, 0, 30).GetTicks();
    // Longer than the 255 characters the summary keeps of a comment.
    p.m_strComment = wxString(L'ж', 300);
    wxString out;
    p.FormatSummary(out);
    // Whole numbers lose their decimals, 95.0 becoming 95. The sampling time is printed without
    // its 2 seconds, while the analysis time keeps its 30.
    EXPECT_TRUE(out.StartsWith(U("ПРОБА: \tБензин АИ-95\r\nОбъём: 2.5        Разведение: 3.5        Норма: 95\r\n"
                                 "Дата / Время: 05.03.24   09:07         Точка отбора:  Резервуар 3\r\n")))
        << out;
    EXPECT_NE(out.Find(U("Продолжительность: 32.25 мин        Номер в серии: 4\r\n"
                         "Дата / Время анализа: 06.03.24   10:00:30\r\n")),
              wxNOT_FOUND)
        << out;
    // The label in front makes this exact: with 256 letters or more, a letter would stand where
    // the label is expected.
    EXPECT_TRUE(out.EndsWith(U("КОММЕНТАРИЙ: ") + wxString(L'ж', 255))) << out;
}

}  // namespace

namespace {

// A field as "label", "=" (shown with the label it had), or "-" (hidden).
std::string Shown(const CQuantityField& f) {
    if (!f.shown) return "-";
    return f.label.empty() ? "=" : f.label.utf8_string();
}
// Joins volume, dilution and norm in that order, so one comparison covers both visibility and
// labels of the three.
std::string Fields(int kind, int extra, bool calibration, int special = 0) {
    const CQuantityFields f = CPassport::QuantityFieldsFor(kind, extra, calibration, special);
    return Shown(f.volume) + "|" + Shown(f.dilution) + "|" + Shown(f.norm);
}

}  // namespace

TEST(PassportQuantityFields, EveryCalculationKindExtraCalculationAndCalibrationFlag) {
    // For each kind: the fields without extra calculation, then with the
    // extras 1, 2 and 3; for an analysis and for a calibration.
    struct Row {
        int kind;
        bool calibration;
        // Indexed by the extra calculation, 0 to 3.
        const char* byExtra[4];
    };
    // Volume, dilution and norm as Fields joins them. Extra 1 adds the alcohol amount for kinds 0,
    // 1 and 7; extras 2 and 3 add a third field for kinds 2 and 3; the other kinds ignore the
    // extra.
    const char* absolute = "Объем|Разведение|-";
    const char* alcohol = "Объем|Разведение|Кол-во спирта в пробе";
    const char* normOnly = "-|-|Норма";
    const char* reference = "конц.вн.эт.|-|-";
    const char* masses = "Масса пробы|Масса стандарта|-";
    const Row rows[] = {
        {0, false, {absolute, alcohol, absolute, absolute}},
        {1, false, {absolute, alcohol, absolute, absolute}},
        {7, false, {absolute, alcohol, absolute, absolute}},
        {2, false, {masses, masses, "Масса пробы|Масса стандарта|Норма", "Масса пробы|Масса стандарта|Стандарт в пробе"}},
        {3, false, {masses, masses, "Масса пробы|Масса стандарта|Норма", "Масса пробы|Масса стандарта|Стандарт в пробе"}},
        {2, true, {"-|-|-", "-|-|-", "-|-|-", "-|-|-"}},  // none of the three in a calibration passport
        {3, true, {"-|-|-", "-|-|-", "-|-|-", "-|-|-"}},
        {4, false, {normOnly, normOnly, normOnly, normOnly}},
        {5, false, {normOnly, normOnly, normOnly, normOnly}},
        {6, false, {normOnly, normOnly, normOnly, normOnly}},
        {8, false, {reference, reference, reference, reference}},
    };
    for (const Row& row : rows)
        for (int extra = 0; extra < 4; ++extra) {
            EXPECT_EQ(Fields(row.kind, extra, row.calibration), row.byExtra[extra])
                << "kind " << row.kind << " extra " << extra << " calibration " << row.calibration;
            // The calibration flag counts only for the internal standard.
            if (row.kind != 2 && row.kind != 3) {
                // These rows are given for an analysis; the same text is expected with the flag
                // set.
                EXPECT_EQ(Fields(row.kind, extra, true), row.byExtra[extra]) << "kind " << row.kind;
            }
        }
    // The special version names the first quantity after oil density.
    for (int kind : {0, 1, 7}) EXPECT_EQ(Fields(kind, 0, false, 1), "Плотность нефти г/см3|Разведение|-");
    // Kind 2 keeps its mass labels in the special version.
    EXPECT_EQ(Fields(2, 0, false, 1), masses);
}

TEST(PassportRecentLists, ReusedTextsMoveUpAndTheTenNewestAreKept) {
    TempDir dir;
    CSettingsStore store(dir.File("user.conf"), true);
    const wxString key = CPassport::kSampleListKey;
    // Reads the list from the store at each call, so the checks see what AddRecentValue saved.
    // Texts come newest first.
    auto texts = [&] {
        std::vector<std::string> out;
        for (const CRecentValue& v : CPassport::LoadRecentList(key, &store)) out.push_back(v.text.utf8_string());
        return out;
    };
    // A list left by an earlier run, older texts lower, one slot empty.
    {
        // The key object ends with this block, before the list is first read.
        CRegKey k;
        ASSERT_TRUE(k.Create(store, key));
        RegWriteString(k, "Value0", U("Бензин"));
        RegWriteDword(k, "LastTime0", 1000);
        // The empty slot has no time either; the list must pass over it and still reach Value2.
        RegWriteString(k, "Value1", wxString());
        RegWriteString(k, "Value2", U("Нефть"));
        RegWriteDword(k, "LastTime2", 2000);
    }
    // Order follows the times, 2000 before 1000, not the slot numbers.
    EXPECT_EQ(texts(), (std::vector<std::string>{"Нефть", "Бензин"}));
    CPassport::AddRecentValue(U("Бензин"), key, &store);
    EXPECT_EQ(texts(), (std::vector<std::string>{"Бензин", "Нефть"}));
    // The reused text got the present time in place of 1000, which is what moved it up.
    EXPECT_GT(CPassport::LoadRecentList(key, &store)[0].time, 1700000000);
    CPassport::AddRecentValue(wxString(), key, &store);  // changes nothing
    CPassport::AddRecentValue(U("бензин"), key, &store);  // case counts: a text of its own
    EXPECT_EQ(texts(), (std::vector<std::string>{"бензин", "Бензин", "Нефть"}));

    // Up to the eleventh text the oldest drops out.
    for (int i = 1; i <= 7; ++i) CPassport::AddRecentValue(FormatC("Проба %d", i), key, &store);
    EXPECT_EQ(texts().size(), 10u);
    EXPECT_EQ(texts().back(), "Нефть");
    // The eleventh text pushes out the one with time 2000. The reused text, first stored with time
    // 1000, stays because its time was renewed.
    CPassport::AddRecentValue(U("Проба 8"), key, &store);
    const std::vector<std::string> kept = texts();
    ASSERT_EQ(kept.size(), 10u);
    EXPECT_EQ(kept.front(), "Проба 8");
    EXPECT_EQ(kept.back(), "Бензин");
    EXPECT_EQ(std::count(kept.begin(), kept.end(), "Нефть"), 0);
    // The operators have a list of their own.
    EXPECT_TRUE(CPassport::LoadRecentList(CPassport::kOperatorListKey, &store).empty());
}

// Models the passport window handing its copy back to the record, which may hold newer values in
// fields the window does not edit.
TEST_F(Passport, TheWindowTakesOverOnlyWhatItEdits) {
    CPassport record = Filled();
    CPassport edited;  // every field at another value
    edited.m_strSample = U("Проба 2");
    edited.m_dVolume = 7;
    edited.m_timeSampling = 1600000000;
    edited.m_nSampHour = 11;
    edited.m_strStation = U("Станция 2");
    edited.m_strMethod = U("Газ");
    edited.m_dKind = CPassport::kKindGas;
    edited.m_dReagentTemp = 80;
    edited.m_strComment = U("новый");
    // Must not reach the record: expected keeps key 0 from Filled.
    edited.m_nAnalysisKey = 99;
    record.TakeWindowFields(edited);

    // Built from the original record, so each field not assigned below is expected to stay as it
    // was.
    CPassport expected = Filled();
    expected.m_strSample = U("Проба 2");
    expected.m_dVolume = 7;
    // Not set in edited, so these are a new passport's defaults, 1.0 or 100 replacing 3.5 and 95.
    // An edited field is taken over even when it is at its default.
    expected.m_dDilution = edited.m_dDilution;
    expected.m_dNorm = edited.m_dNorm;
    expected.m_timeSampling = 1600000000;
    expected.m_strPlace = edited.m_strPlace;
    expected.m_strMethod = U("Газ");
    expected.m_bCalibration = 0;
    // Emptied texts replace filled ones too; otherwise a user could not clear a field.
    expected.m_strOperator = expected.m_strDetector = expected.m_strColumn = wxString();
    expected.m_nColumnNumber = 0;
    expected.m_dFraction = expected.m_dInnerDiameter = expected.m_dColumnLength = 0;
    expected.m_dKind = CPassport::kKindGas;
    expected.m_strEluent = expected.m_strReagent = wxString();
    expected.m_dEluentFlow = expected.m_dEluentTemp = expected.m_dEluentPressure = 0;
    expected.m_dReagentFlow = expected.m_dReagentPressure = 0;
    expected.m_dReagentTemp = 80;
    expected.m_strComment = U("новый");
    expected.m_strStation = U("Станция 2");
    // Duration, vial, number in series, analysis time, key, pressure text,
    // spare text, noise and drift are the recording's and the journal's.
    ExpectSameRecord(record, expected);
    // Checked apart because ExpectSameRecord leaves the sampling hour out.
    EXPECT_EQ(record.m_nSampHour, 11);
}
