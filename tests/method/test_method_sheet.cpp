// The method sheet and its file: writing and reading every page and block,
// the header, older versions, refusals, damaged files, the reconciliation of
// the analysis time with the oven programme, names and the save-as flow.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/StringTable.h"
#include "base/Archive.h"
#include "base/Cp1251.h"
#include "base/FileUtil.h"
#include "base/Logger.h"
#include "base/ProgrammSetup.h"
#include "base/Prompt.h"
#include "helpers/PyArchive.h"
#include "helpers/RunProcess.h"
#include "helpers/TempDir.h"
#include "method/MethodSheet.h"

namespace {


// The oven programme of the blocks below lasts 32.5 min: a 5 min hold, 50 to
// 150 deg at 10 deg/min, 5 min, 150 to 200 at 5 deg/min, 2.5 min, then ramp 3
// with rate 0.
CQuarlenSettings Instrument() {
    CQuarlenSettings s;
    QuarlenCm& cm = s.GetCm();
    // Duration: 5 + 100/10 + 5 + 50/5 + 2.5 = 32.5. The zero rate ends the programme, so the 240
    // deg step adds nothing. Fill and the reconciliation test depend on this sum.
    cm.m_progTemp = {50, 150, 200, 240, 0};
    cm.m_progHold = {5, 5, 2.5f, 0, 0};
    cm.m_progRate = {10, 5, 0, 0};
    for (int z = 1; z < QuarlenCm::kZoneCount; ++z) {
        cm.m_zoneTemp[z] = 100.0f + z;
        cm.m_zoneRole[z] = z;
    }
    for (int g = 0; g < QuarlenCm::kGasCount; ++g) {
        QuarlenSetGase& gas = cm.m_gas[g];
        // The whole record is replaced here, so this has to come before the fields set below.
        // Values that vary with g make two swapped channels unequal.
        gas = QuarlenSetGase(g % 6, g);
        gas.m_columnLength = 30.0f + g;
        gas.m_columnDiameter = 0.25f;
        gas.m_leakTestFlow = 1.5f * g;
        gas.m_splitCoefficient = 10.0f + g;
        gas.m_roleName = U("Канал ") + wxString::Format("%d", g);
        gas.m_checkGas = g % 2;
        gas.m_programm.m_setpoint[0] = 2.0f + g;
        cm.m_gasSetpoint[g] = 20.0f + g;
    }
    return s;
}

EHDSettings Detector() {
    EHDSettings d;
    d.m_mode = 1;
    d.m_range = 1;
    d.m_detectorTemp = 35.5;
    d.m_workingVoltage = 0.75;
    d.m_columnThermostat = 1;
    return d;
}

// A method with every page set, ten events and both blocks.
void Fill(CMethodSheet& s) {
    s.m_infoPage.m_strDescription = U("Бензины");
    // Cyrillic text and a CR LF pair both have to pass through the archive's text encoding
    // unchanged.
    s.m_infoPage.m_strComment = U("Колонка 50 м\r\nгелий");
    CMtdCapture& cap = s.m_capturePage;
    // Equal to the length of the programme in Instrument; with another value SaveTo would ask a
    // question and the tests that expect no prompts would fail.
    cap.m_fAnalysisTime = 32.5f;
    cap.m_fSampleRate = 50.0f;
    cap.m_nPassportKind = 0;
    cap.m_bUseSaveFolder = 1;
    cap.m_strSaveFolder = U("/data/хром");
    cap.m_bFixedBounds = 1;
    cap.m_fMin = -5.0f;
    cap.m_fMax = 100.0f;
    cap.m_fDelay = 2.5f;
    cap.m_bAlarm1 = 1;
    cap.m_nAlarm1Sec = 30;
    cap.m_nAlarm2Sec = 45;
    CMtdFilteringPg& f = s.m_filteringPage;
    f.m_nFilterKind = 3;
    f.m_fWindow = 2.5f;
    f.m_fThreshold = 0.25f;
    f.m_bSubtractZero = 1;
    f.m_strZeroFile = U("ноль.stg");
    CMtdPeeksPg& p = s.m_peeksPage;
    p.m_fMaxWidth = 6.0f;
    p.m_fWidth = 0.2f;
    p.m_fWidthDoubling = 1.5f;
    p.m_fMinHeight = 0.05f;
    p.m_fMinArea = 0.02f;
    p.m_fMarkStart = 0.5f;
    p.m_fMaxBaseDist = -0.25f;
    p.m_fMaxRiderArea = 3.0f;
    // Kinds 2 to 11 include kinds with a value, 4 to 10, and kinds without one, whose value is
    // stored as 0.
    for (int i = 0; i < 10; ++i) {
        CompEvent e;
        e.m_nKind = i + 2;
        e.m_dTime = 0.5 + i;
        e.m_bValue = CompEvent::KindHasValue(e.m_nKind);
        e.m_dValue = e.m_bValue ? 1.5 * i : 0.0;
        e.m_strText = WEvents::GetEventName(e.m_nKind);
        p.m_events.Add(e);
    }
    CMtdComponents& calc = s.m_calcPage;
    calc.m_nCalcMethod = CalcIntStdClassic;
    calc.m_strStandard = U("Гептан");
    calc.m_bMainAsRest = 1;
    calc.m_strMainSubstance = U("Этанол");
    calc.m_nIdentBy = 1;
    calc.m_dDeadTime = 0.75;
    bool found = false;
    for (const char* name : {"Гептан", "Октан"}) {
        CComponent* c = calc.FindOrAddComponent(U(name), found);
        c->m_dRetTime = 4.25;
        // FindOrAddComponent may hand over a component that already has levels, so it is emptied
        // to hold exactly the three added below.
        c->clear();
        for (int l = 0; l < 3; ++l) {
            CCalibPoint level;
            // Both components get the same three times, one hour apart, so that level l means the
            // same calibration in each.
            level.m_time = 1700000000 + l * 3600;
            level.m_dArea = 10.0 * (l + 1);
            level.m_dQuantity = l + 1;
            level.m_strSource = U("калибровка.stg");
            c->push_back(level);
        }
    }
    CMtdReport& r = s.m_reportPage;
    r.m_bSample = 0;
    r.m_nPictureSize = 2;
    r.m_bLabelNumber = 1;
    r.m_bGroups = 1;
    r.m_bCalibration = 1;
    r.m_calibList = {{U("Гептан"), 1}, {U("Октан"), 0}};
    r.m_bAutoExport = 1;
    r.m_nLabelOrientation = 0;
    s.m_dopCalcPage.m_nExtraCalc = 3;
    s.m_dopCalcPage.m_bShowNotFound = 1;
    s.m_peekGroupPage.AddPair(U("Гептан"), U("Алканы"));
    s.m_peekGroupPage.AddPair(U("Октан"), U("Алканы"));
    // The block is passed as a temporary, so the sheet has to own what it keeps of it.
    s.SetQuarlenSettings(Instrument());
    s.SetDetectorSettings(Detector());
}

// Everything the sheet would write after its header, for comparing sheets.
std::vector<uint8_t> Content(CMethodSheet& s) {
    // The pages are written in file order with the newest layout. Two sheets with equal content
    // therefore give equal bytes, whichever file version they came from.
    CArchive ar;
    s.m_infoPage.Serialize(ar, 83);
    s.m_capturePage.Serialize(ar, 83);
    s.m_filteringPage.Serialize(ar, 83);
    s.m_peeksPage.Serialize(ar, 83);
    s.m_calcPage.Serialize(ar, 83);
    s.m_reportPage.Serialize(ar, 83);
    s.m_dopCalcPage.Serialize(ar, 83);
    s.m_peekGroupPage.Serialize(ar, 83);
    // The two presence flags go in front of the blocks so that a missing block cannot be mistaken
    // for a different one.
    ar << int32_t(s.GetDeviceSettings() != nullptr) << int32_t(s.GetEHDSettings() != nullptr);
    if (s.GetDeviceSettings()) s.GetDeviceSettings()->Serialize(ar, 83);
    if (s.GetEHDSettings()) s.GetEHDSettings()->Serialize(ar);
    ar << s.m_strName;
    return ar.TakeBytes();
}

// The program's options and message boxes pointed at a temporary methods
// folder and a scripted prompt.
class MethodFile : public ::testing::Test {
protected:
    void SetUp() override {
        ProgrammSetup& setup = GetProgrammSetup();
        // The options are global to the program, so the folder is remembered here and put back in
        // TearDown.
        m_oldFolder = setup.GetMethodPath();
        setup.SetMethodPath(dir.Str());
        // With both options off a failed load returns false without a message. Tests that need
        // another outcome set the options themselves.
        setup.SetCheckViewNoMethod(0);
        setup.SetAutoGenerateMethod(0);
    }
    void TearDown() override { GetProgrammSetup().SetMethodPath(m_oldFolder); }

    std::vector<uint8_t> Bytes(const char* name) {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(ReadFileBytes(dir.File(std::string(name) + ".mtd"), bytes)) << name;
        return bytes;
    }
    // Writes the bytes past the sheet, so a test can place files that SaveTo would not produce.
    void Put(const char* name, const std::vector<uint8_t>& bytes) {
        std::ofstream out(dir.Path() / (std::string(name) + ".mtd"), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        ASSERT_TRUE(out.good()) << name;
    }
    // The files of the methods folder.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        // The order of a directory listing is unspecified, so a caller expecting several names has
        // to sort them.
        for (const auto& e : std::filesystem::directory_iterator(dir.Path())) names.push_back(e.path().filename());
        return names;
    }

    TempDir dir;
    CScriptedPrompt prompt;
    // Members are destroyed in reverse order, so declaring the scope last ends it while the prompt
    // it points to still exists.
    CPromptScope scope{&prompt};

private:
    wxString m_oldFolder;
};

// A header and the sections of a file of version v with the given peak
// width and no components: the calculation section's head follows the gates
// of its version.
std::vector<uint8_t> OldFile(int v) {
    CArchive ar;
    // The signature and the version form the 8-byte header; some tests overwrite these bytes in
    // place.
    ar << MethodFileMagic << int32_t(v);
    ar << U("Старый") << U("");
    ar << 12.5f << 50.0f;
    if (v >= 10) ar << int32_t(0);
    if (v >= 33) ar << int32_t(0) << U("/data");
    if (v >= 35) ar << int32_t(0) << 0.0f << 0.0f;
    if (v >= 59) ar << 0.0f;
    if (v >= 60) ar << int32_t(0) << int32_t(0) << int32_t(0) << int32_t(0);
    ar << int32_t(1) << 2.0f << 0.5f;
    if (v >= 66) ar << int32_t(0) << U("");
    ar << 6.0f << 0.2f << 0.0f << 0.05f << 0.02f << 0.5f;
    if (v >= 3) ar << 0.0f << 0.0f;
    // The last event index: -1 means no events.
    if (v >= 7) ar << int32_t(-1);
    ar << int32_t(CalcAbsClassic) << 0.0 << int32_t(ResponseArea);
    // This field is present in versions 3 to 27 and gone again from 28, so it needs an upper bound
    // as well.
    if (v >= 3 && v <= 27) ar << int32_t(0);
    if (v >= 3) ar << U("");
    if (v >= 4) ar << int32_t(0);
    if (v >= 15) ar << int32_t(0) << int32_t(0);
    if (v >= 48) ar << int32_t(0) << U("");
    if (v >= 54) ar << int32_t(0) << 0.0;
    if (v >= 64) ar << int32_t(0);
    ar << int32_t(0);  // components
    if (v >= 2) {
        for (int i = 0; i < 9; ++i) ar << int32_t(1);
        if (v >= 4) ar << int32_t(1);
        if (v >= 8) ar << int32_t(0);
        if (v >= 12) ar << int32_t(0);
        if (v >= 18) ar << int32_t(0) << int32_t(0);
        if (v >= 33)
            for (int i = 0; i < 6; ++i) ar << int32_t(0);
        if (v >= 77) ar << int32_t(0) << int32_t(0) << int32_t(0);
    }
    if (v >= 12) ar << int32_t(1) << int32_t(1) << int32_t(0);
    if (v >= 14) ar << int32_t(1) << U("Метан") << U("Газы");
    // The end tag of the device blocks. From version 5 on it makes up the last four bytes, which
    // tests cut off or replace.
    if (v >= 5) ar << int32_t(-1);
    return ar.TakeBytes();
}

}  // namespace

TEST_F(MethodFile, FullMethodRoundTripsByteForByte) {
    CMethodSheet source;
    Fill(source);
    ASSERT_TRUE(source.SaveTo(U("Полный")));
    EXPECT_TRUE(prompt.Prompts().empty());  // the programme lasts exactly the analysis time
    EXPECT_TRUE(source.m_strName.empty());  // saving under a name does not rename the sheet
    const std::vector<uint8_t> bytes = Bytes("Полный");
    ASSERT_GE(bytes.size(), 8u);
    // The signature 0x5C394583 and the version 83 = 0x53, both stored low byte first.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8),
              (std::vector<uint8_t>{0x83, 0x45, 0x39, 0x5C, 0x53, 0x00, 0x00, 0x00}));
    // The blocks close the file: tag 10, the 80-byte detector block, tag -1.
    CArchive tail(bytes.data() + bytes.size() - 88, 88);
    // The 88 bytes are two tags of 4 with a block of 80 between them.
    EXPECT_EQ(tail.ReadInt(), 10);
    tail.Skip(80);
    EXPECT_EQ(tail.ReadInt(), -1);

    CMethodSheet loaded;
    ASSERT_TRUE(loaded.LoadMethod(U("Полный")));
    EXPECT_TRUE(prompt.Prompts().empty());
    EXPECT_EQ(loaded.m_strName, U("Полный"));
    EXPECT_EQ(loaded.GetCaption(), U("Метод Полный"));
    EXPECT_EQ(loaded.m_nFileVersion, 83);
    EXPECT_EQ(loaded.m_bHasQuarlenBlock, 1);
    EXPECT_EQ(loaded.m_bHasEHDBlock, 1);
    EXPECT_EQ(loaded.m_infoPage, source.m_infoPage);
    EXPECT_EQ(loaded.m_capturePage, source.m_capturePage);
    EXPECT_EQ(loaded.m_filteringPage, source.m_filteringPage);
    EXPECT_EQ(loaded.m_peeksPage, source.m_peeksPage);
    EXPECT_EQ(loaded.m_reportPage, source.m_reportPage);
    EXPECT_EQ(loaded.m_dopCalcPage, source.m_dopCalcPage);
    EXPECT_EQ(loaded.m_peekGroupPage, source.m_peekGroupPage);
    ASSERT_EQ(loaded.GetComponentCount(), 2);
    // The name is looked up without regard to case.
    EXPECT_EQ(loaded.FindComponent(U("октан")), loaded.GetComponent(1));
    EXPECT_EQ((*loaded.GetComponent(1))[2].m_strSource, U("калибровка.stg"));
    ASSERT_NE(loaded.GetDeviceSettings(), nullptr);
    for (int g = 0; g < QuarlenCm::kGasCount; ++g)
        EXPECT_EQ(loaded.GetDeviceSettings()->GetCm().m_gas[g], source.GetDeviceSettings()->GetCm().m_gas[g]) << g;
    ASSERT_NE(loaded.GetEHDSettings(), nullptr);
    EXPECT_EQ(*loaded.GetEHDSettings(), Detector());

    // Saving what was loaded must give the same bytes, which also covers fields not compared
    // above.
    ASSERT_TRUE(loaded.SaveTo(U("Копия")));
    EXPECT_EQ(Bytes("Копия"), bytes);
}

TEST_F(MethodFile, IndependentReaderSeesHeaderAndFirstSections) {
    CMethodSheet source;
    Fill(source);
    ASSERT_TRUE(source.SaveTo(U("Проверка")));
    // The sections of the information, acquisition, filtering and
    // peak-marking pages read with Python's struct module.
    const std::string script = kPyArchiveReader + R"PY(
b = open(sys.argv[1], 'rb').read()
g = lambda x: '%g' % x
out = []
magic, version = take('Ii')
out.append('%08X %d' % (magic, version))
out.append(text() + '|' + text())
t, rate, kind, own = take('ffii')
folder = text()
fixed, lo, hi, delay, a1, a2, s1, s2 = take('ifffiiii')
out.append(' '.join([g(t), g(rate), str(kind), str(own), folder, str(fixed), g(lo), g(hi), g(delay),
                     str(a1), str(a2), str(s1), str(s2)]))
fk, win, thr, sub = take('iffi')
out.append(' '.join([str(fk), g(win), g(thr), str(sub), text()]))
out.append(' '.join(g(x) for x in take('8f')))
(last,) = take('i')
out.append('last %d' % last)
for i in range(last + 1):
    k, val, st, flag = take('iddi')
    out.append('%d %s %s %d' % (k, g(val), g(st), flag))
sys.stdout.buffer.write('\n'.join(out).encode('utf-8'))
)PY";
    std::string out;
    // The interpreter runs as a separate process and shares no code with CArchive, so a mistake
    // made alike in writing and reading cannot cancel out.
    ASSERT_EQ(RunProcess({TALVERO_PYTHON, "-c", script, (dir.Path() / "Проверка.mtd").string()}, &out), 0);
    std::string expected =
        "5C394583 83\n"
        "Бензины|Колонка 50 м\r\nгелий\n"
        "32.5 50 0 1 /data/хром 1 -5 100 2.5 1 0 30 45\n"
        "3 2.5 0.25 1 ноль.stg\n"
        "6 0.2 1.5 0.05 0.02 0.5 -0.25 3\n"
        "last 9";
    for (int i = 0; i < 10; ++i) {
        const int kind = i + 2;
        // Matches Fill: kinds 4 to 10 carry 1.5 * i, the others 0. The file holds the value before
        // the time.
        const bool value = kind >= 4 && kind <= 10;
        char line[64];
        std::snprintf(line, sizeof line, "\n%d %g %g %d", kind, value ? 1.5 * i : 0.0, 0.5 + i, value ? 1 : 0);
        expected += line;
    }
    EXPECT_EQ(out, expected);
}

TEST_F(MethodFile, NewerVersionIsRefused) {
    std::vector<uint8_t> bytes = OldFile(83);
    // Byte 4 is the low byte of the version, so 83 becomes 84 and the rest of the file stays
    // valid.
    bytes[4] = 84;
    Put("Новее", bytes);
    CMethodSheet sheet;
    Fill(sheet);
    sheet.m_strName = U("Прежний");
    // The snapshot is taken after the name is set, since Content includes it.
    const std::vector<uint8_t> before = Content(sheet);
    EXPECT_FALSE(sheet.LoadMethod(U("Новее")));
    ASSERT_EQ(prompt.Prompts().size(), 1u);
    EXPECT_EQ(prompt.Prompts()[0].text,
              U("Версия метода создана в другой версии программы Талверо.\nУстановите более свежую версию Талверо.\n"
                "Версия метода \"Новее\" равна 84.\nВозможно работать только с версиями до 83 включительно."));
    EXPECT_EQ(Content(sheet), before);
    EXPECT_EQ(sheet.m_nFileVersion, 84);  // the file's version is known even so

    // Every older version loads, with the sections its version has.
    for (int v : {1, 2, 3, 4, 5, 7, 10, 12, 14, 18, 28, 33, 35, 48, 54, 59, 60, 64, 66, 77, 82, 83}) {
        SCOPED_TRACE(v);
        Put("Старый", OldFile(v));
        CMethodSheet old;
        ASSERT_TRUE(old.LoadMethod(U("Старый")));
        EXPECT_EQ(old.m_nFileVersion, v);
        EXPECT_EQ(old.m_infoPage.m_strDescription, U("Старый"));
        // The extra calculation starts at version 12 and the groups at 14; below that the loaded
        // sheet has 0 and an empty list.
        EXPECT_EQ(old.m_dopCalcPage.m_nExtraCalc, v >= 12 ? 1 : 0);
        EXPECT_EQ(old.m_peekGroupPage.GetGroupCount(), v >= 14 ? 1 : 0);
    }
    // Still the one prompt from the refused file: none of the loads above asked or warned.
    EXPECT_EQ(prompt.Prompts().size(), 1u);
}

TEST_F(MethodFile, VersionOneFile) {
    // Version 1: no report, extra-calculation, group or block sections; the
    // peak width in units of the maximum width / 120; levels kept per component.
    CArchive ar;
    ar << MethodFileMagic << int32_t(1);
    ar << U("Первый") << U("");
    ar << 20.0f << 10.0f;
    ar << int32_t(1) << 2.0f << 0.5f;
    ar << 6.0f << 4.0f << 0.0f << 0.05f << 0.02f << 0.5f;
    // The last number is the count of components; in version 1 nothing stands between it and the
    // response kind.
    ar << int32_t(CalcAbsClassic) << 0.0 << int32_t(ResponseArea) << int32_t(2);
    auto component = [&ar](const char* name, std::vector<int64_t> times) {
        // The name is followed by retention time, window, two coefficients and the level count; a
        // level is five doubles and a time.
        ar << U(name) << 3.0 << 5.0 << 0.0 << 2.0 << static_cast<int32_t>(times.size());
        for (int64_t t : times) {
            ar << 3.0 << 1.0 << 10.0 << 0.0 << 5.0;
            ar.WriteTime(t);
        }
    };
    // The times are out of order and differ between the components. Loading merges them, so that
    // both end up with levels at 100, 200 and 300 and one index means one time in each.
    component("Метан", {300, 100});
    component("Этан", {200});
    Put("Первый", ar.Bytes());

    CMethodSheet sheet;
    sheet.SetQuarlenSettings(Instrument());  // a block the file does not have
    ASSERT_TRUE(sheet.LoadMethod(U("Первый")));
    EXPECT_TRUE(prompt.Prompts().empty());
    EXPECT_EQ(sheet.m_nFileVersion, 1);
    EXPECT_EQ(sheet.m_capturePage.m_fAnalysisTime, 20.0f);
    EXPECT_EQ(sheet.m_capturePage.m_nPassportKind, 1);
    // The old units convert to 4 * 120 / 6 = 80.
    EXPECT_FLOAT_EQ(sheet.m_peeksPage.m_fWidth, 80.0f);
    EXPECT_EQ(sheet.m_reportPage, CMtdReport());
    EXPECT_EQ(sheet.m_dopCalcPage, CMtdDopCalc());
    EXPECT_TRUE(sheet.m_peekGroupPage.m_list.empty());
    // A block set before the load is dropped when the file has none.
    EXPECT_EQ(sheet.GetDeviceSettings(), nullptr);
    EXPECT_EQ(sheet.m_bHasQuarlenBlock, 0);
    ASSERT_EQ(sheet.GetComponentCount(), 2);
    for (int c = 0; c < 2; ++c) {
        const CComponent& comp = *sheet.GetComponent(c);
        ASSERT_EQ(comp.size(), 3u) << c;
        EXPECT_EQ(comp[0].m_time, 100);
        EXPECT_EQ(comp[1].m_time, 200);
        EXPECT_EQ(comp[2].m_time, 300);
    }
    EXPECT_EQ((*sheet.GetComponent(1))[0].m_dArea, 0.0);  // a level only the other component had
    EXPECT_EQ((*sheet.GetComponent(1))[1].m_dArea, 10.0);
}

TEST_F(MethodFile, ForeignSignatureIsReportedAndReadOn) {
    std::vector<uint8_t> bytes = OldFile(83);
    // The older signature is accepted silently. An unknown one brings a message, yet the rest is
    // read and the load succeeds.
    for (uint32_t magic : {MethodFileMagicOld, 0x12345678u}) {
        prompt.Clear();
        // Puts the signature over the first four bytes, low byte first as the archive stores it.
        for (int i = 0; i < 4; ++i) bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(magic >> (8 * i));
        Put("Чужой", bytes);
        CMethodSheet sheet;
        EXPECT_TRUE(sheet.LoadMethod(U("Чужой")));
        EXPECT_EQ(sheet.m_infoPage.m_strDescription, U("Старый"));
        if (magic == MethodFileMagicOld) {
            EXPECT_TRUE(prompt.Prompts().empty());
        } else {
            ASSERT_EQ(prompt.Prompts().size(), 1u);
            EXPECT_EQ(prompt.Prompts()[0].text,
                      U("Данный файл не является файлом-методом от программы Талверо.\nНеверная сигнатура метода."));
        }
    }
}

TEST_F(MethodFile, DeviceBlockTags) {
    // Unknown tags stand alone; a block is read on its tag.
    std::vector<uint8_t> bytes = OldFile(83);
    // Drops the end tag -1 so that tags and blocks can be appended in its place.
    bytes.resize(bytes.size() - 4);
    CArchive blocks;
    EHDSettings detector = Detector();
    // Tag 7 has no data behind it: the reader must go straight on to tag 10 and not skip a block.
    blocks << int32_t(7) << int32_t(10);
    detector.Serialize(blocks);
    blocks << int32_t(-1);
    bytes.insert(bytes.end(), blocks.Bytes().begin(), blocks.Bytes().end());
    Put("Детектор", bytes);
    CMethodSheet sheet;
    ASSERT_TRUE(sheet.LoadMethod(U("Детектор")));
    EXPECT_EQ(sheet.m_bHasQuarlenBlock, 0);
    EXPECT_EQ(sheet.m_bHasEHDBlock, 1);
    ASSERT_NE(sheet.GetEHDSettings(), nullptr);
    EXPECT_EQ(*sheet.GetEHDSettings(), detector);

    // Without blocks only the end tag is written; the detector block alone: 10, block, -1.
    CMethodSheet plain;
    ASSERT_TRUE(plain.SaveTo(U("Без блоков")));
    const std::vector<uint8_t> plainBytes = Bytes("Без блоков");
    CArchive end(plainBytes.data() + plainBytes.size() - 4, 4);
    EXPECT_EQ(end.ReadInt(), -1);
    plain.SetDetectorSettings(detector);
    ASSERT_TRUE(plain.SaveTo(U("Только детектор")));
    // A tag of 4 bytes and a block of 80 are added.
    EXPECT_EQ(Bytes("Только детектор").size(), plainBytes.size() + 84);
    plain.DeleteDetectorSettings();
    EXPECT_EQ(plain.GetEHDSettings(), nullptr);
    ASSERT_TRUE(plain.SaveTo(U("Без блоков 2")));
    // Deleting the block takes its tag out as well, down to the same bytes as before.
    EXPECT_EQ(Bytes("Без блоков 2"), plainBytes);
    EXPECT_TRUE(prompt.Prompts().empty());
}

TEST_F(MethodFile, AnalysisTimeAndOvenProgrammeAreReconciled) {
    const wxString longerProgramme =
        U("Время температурной программы прибора Талверо ГХ-Кварлен (32.50 мин) - больше, чем время метода "
          "(25.00 мин).\n          Увеличить время метода?");
    const wxString longerAnalysis =
        U("Время метода (40.00 мин) - больше, чем время температурной программы прибора Талверо ГХ-Кварлен "
          "(32.50 мин).\n       Увеличить время температурной программы прибора?");
    // A difference of 0.0005 min (2.5005 + 27.5 against 30) passes without a question. On OK the
    // shorter side grows: the analysis time to 32.5, or the last hold by 40 - 32.5 = 7.5 from 2.5
    // to 10. Cancel saves both as they were.
    struct Case {
        const char* what;
        float analysisTime;
        float firstHold;     // 5 gives a programme of 32.5 min
        int answer;
        wxString question;   // empty: none asked
        float savedTime;
        float savedThirdHold;  // the hold after the second ramp, 2.5 before
    } cases[] = {
        {"within the tolerance", 30.0f, 2.5005f, IDOK, wxString(), 30.0f, 2.5f},
        {"programme longer, OK", 25.0f, 5.0f, IDOK, longerProgramme, 32.5f, 2.5f},
        {"programme longer, Cancel", 25.0f, 5.0f, IDCANCEL, longerProgramme, 25.0f, 2.5f},
        {"analysis longer, OK", 40.0f, 5.0f, IDOK, longerAnalysis, 40.0f, 10.0f},
        {"analysis longer, Cancel", 40.0f, 5.0f, IDCANCEL, longerAnalysis, 40.0f, 2.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prompt.Clear();
        prompt.Queue(c.answer);
        CMethodSheet sheet;
        sheet.m_capturePage.m_fAnalysisTime = c.analysisTime;
        CQuarlenSettings instrument = Instrument();
        instrument.GetCm().m_progHold[0] = c.firstHold;
        sheet.SetQuarlenSettings(instrument);
        // SaveTo succeeds whichever button is pressed; the answer decides what is written, not
        // whether.
        ASSERT_TRUE(sheet.SaveTo(U("Согласование")));
        if (c.question.empty()) {
            EXPECT_TRUE(prompt.Prompts().empty());
        } else {
            ASSERT_EQ(prompt.Prompts().size(), 1u);
            EXPECT_EQ(prompt.Prompts()[0].text, c.question);
            EXPECT_EQ(prompt.Prompts()[0].style, unsigned(MB_OKCANCEL | MB_ICONWARNING));
            EXPECT_EQ(prompt.Prompts()[0].caption, U("Предупреждение"));
        }
        // The result is read back from the file, so it shows what was written and not just what
        // the sheet holds.
        CMethodSheet loaded;
        ASSERT_TRUE(loaded.LoadMethod(U("Согласование")));
        EXPECT_EQ(loaded.m_capturePage.m_fAnalysisTime, c.savedTime);
        // Index 2 is the hold after the second ramp, the last one the programme reaches before the
        // zero rate.
        EXPECT_FLOAT_EQ(loaded.GetDeviceSettings()->GetCm().m_progHold[2], c.savedThirdHold);
        EXPECT_EQ(loaded.GetDeviceSettings()->GetCm().m_progHold[0], c.firstHold);
    }
}

TEST_F(MethodFile, DamagedFileLeavesTheMethodUntouched) {
    CMethodSheet full;
    Fill(full);
    ASSERT_TRUE(full.SaveTo(U("Полный")));
    const std::vector<uint8_t> bytes = Bytes("Полный");
    // The sheet starts from a different method, of version 40 and without blocks, so a page taken
    // over from a cut file would show.
    Put("Другой", OldFile(40));
    CMethodSheet sheet;
    ASSERT_TRUE(sheet.LoadMethod(U("Другой")));
    const std::vector<uint8_t> before = Content(sheet);
    // Every cut of the file, from an empty file to one short of its end.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        Put("Обрезанный", std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(cut)));
        // ASSERT stops at the first bad cut instead of repeating the failure for the lengths after
        // it.
        ASSERT_FALSE(sheet.LoadMethod(U("Обрезанный"))) << cut;
        // The longest cut lacks one byte of the end tag. By then the pages have been read, so the
        // sheet must not keep them until the tags have been read too.
        ASSERT_EQ(Content(sheet), before) << cut;
    }
    EXPECT_TRUE(prompt.Prompts().empty());
    EXPECT_EQ(sheet.m_strName, U("Другой"));
    EXPECT_EQ(sheet.GetCaption(), U("Метод Другой"));
    // The complete bytes under the same name do load, so the refusals came from the cuts.
    Put("Обрезанный", bytes);
    EXPECT_TRUE(sheet.LoadMethod(U("Обрезанный")));
}

TEST_F(MethodFile, LoadFailuresFollowTheOptions) {
    std::vector<uint8_t> damaged = OldFile(83);
    // Two bytes less leave half of the end tag, so the damage shows at the very end of reading.
    damaged.resize(damaged.size() - 2);
    Put("Повреждённый", damaged);
    const wxString missingText = U("Файл метода \"") + dir.Str() + U("/Нет.mtd\" не найден.");
    const wxString damagedText =
        U("Ошибка чтения файла метода \"Повреждённый.mtd\". \n\n"
          "Рекомендуется удалить данный файл,\nи затем создать новый метод с таким же именем.");
    // The first option outranks the second: with both set the load fails and warns. With the
    // second alone a missing or damaged method counts as new and the load succeeds silently.
    struct Case {
        const char* name;
        int checkView, autoGenerate;
        bool result;
        wxString message;
    } cases[] = {
        {"Нет", 1, 0, false, missingText},
        {"Нет", 1, 1, false, missingText},
        {"Нет", 0, 1, true, wxString()},
        {"Нет", 0, 0, false, wxString()},
        {"Повреждённый", 1, 0, false, damagedText},
        {"Повреждённый", 1, 1, false, damagedText},
        {"Повреждённый", 0, 1, true, wxString()},
        {"Повреждённый", 0, 0, false, wxString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.checkView) + std::to_string(c.autoGenerate));
        GetProgrammSetup().SetCheckViewNoMethod(c.checkView);
        GetProgrammSetup().SetAutoGenerateMethod(c.autoGenerate);
        prompt.Clear();
        CMethodSheet sheet;
        sheet.m_infoPage.m_strDescription = U("как было");
        EXPECT_EQ(sheet.LoadMethod(U(c.name)), c.result);
        if (c.message.empty()) {
            EXPECT_TRUE(prompt.Prompts().empty());
        } else {
            ASSERT_EQ(prompt.Prompts().size(), 1u);
            EXPECT_EQ(prompt.Prompts()[0].text, c.message);
            EXPECT_EQ(prompt.Prompts()[0].style, unsigned(MB_OK | MB_ICONWARNING));
        }
        // A method taken as new keeps the values the sheet held, under the name.
        EXPECT_EQ(sheet.m_infoPage.m_strDescription, U("как было"));
        // A failed load leaves the sheet without a name, and so its caption without one.
        EXPECT_EQ(sheet.m_strName, c.result ? U(c.name) : wxString());
        EXPECT_EQ(sheet.GetCaption(), c.result ? U("Метод ") + U(c.name) : U("Метод"));
    }
}

TEST_F(MethodFile, NamesStayInsideTheMethodsFolder) {
    for (const char* name : {"", "a/b", "..", "../Выход", "..\\Выход", "a..b", "C:\\x", "x\ty", "x\ny", "a:b",
                             "a*b", "a?b", "a|b", "a<b", "a>b", "a\"b", "\x7f"}) {
        SCOPED_TRACE(name);
        // An empty path means the name is refused. Two dots are refused wherever they stand, as in
        // a..b; a single dot, as in 1.2 below, is allowed.
        EXPECT_EQ(MethodFilePath(U(name)), "");
    }
    EXPECT_EQ(MethodFilePath(U("Бензины 1.2 (ГОСТ)")), dir.Str() + U("/Бензины 1.2 (ГОСТ).mtd"));
    // A folder that ends in a slash does not get a second one.
    EXPECT_EQ(MethodFilePath(U("Х"), "/tmp/m/"), U("/tmp/m/Х.mtd"));

    // Saving under such a name writes nothing anywhere and says why; loading
    // refuses it even when missing methods would be taken as new.
    GetProgrammSetup().SetAutoGenerateMethod(1);
    CMethodSheet sheet;
    EXPECT_FALSE(sheet.SaveTo(U("../Выход")));
    ASSERT_EQ(prompt.Prompts().size(), 1u);
    EXPECT_TRUE(prompt.Prompts()[0].text.StartsWith(U("Недопустимое имя метода \"../Выход\".")));
    // This is where the file would have landed, one level above the methods folder.
    EXPECT_FALSE(std::filesystem::exists(dir.Path().parent_path() / "Выход.mtd"));
    EXPECT_TRUE(Files().empty());
    EXPECT_FALSE(sheet.LoadMethod(U("../Выход")));
    EXPECT_TRUE(sheet.m_strName.empty());
}

namespace {

// The editor as a test answers it.
class CScriptedWindow : public IMethodSheetWindow {
public:
    // valid is the answer of the page check and choose that of the save-as dialog, with title as
    // the name entered. The other members record what the sheet proposed and reported.
    bool valid = true;
    bool choose = false;
    wxString title;
    wxString proposed;
    std::vector<wxString> captions;
    int written = 0;

    bool TakeActivePageValues() override { return valid; }
    bool ChooseSaveAsTitle(wxString& t) override {
        // The proposal is kept before t is overwritten; t changes only when the dialog is
        // accepted.
        proposed = t;
        if (choose) t = title;
        return choose;
    }
    void ShowCaption(const wxString& caption) override { captions.push_back(caption); }
    void MethodWritten() override { ++written; }
};

}  // namespace

TEST_F(MethodFile, SaveMethodAndSaveAs) {
    // A new method whose save-as is cancelled is not saved; nothing is written.
    CMethodSheet sheet;
    EXPECT_FALSE(sheet.SaveMethod());  // no editor: nobody to ask for a name
    CScriptedWindow window;
    sheet.SetWindow(&window);
    // choose is still false, so this is a cancelled dialog.
    EXPECT_FALSE(sheet.SaveMethod());
    EXPECT_TRUE(Files().empty());
    EXPECT_FALSE(sheet.m_bNewName);
    EXPECT_EQ(window.written, 0);

    window.choose = true;
    window.title = U("Новый");
    EXPECT_TRUE(sheet.SaveMethod());
    EXPECT_EQ(Files(), std::vector<std::string>{"Новый.mtd"});
    EXPECT_EQ(sheet.m_strName, U("Новый"));
    EXPECT_EQ(sheet.GetCaption(), U("Метод Новый"));
    // One caption: the cancelled attempt showed none.
    EXPECT_EQ(window.captions, std::vector<wxString>{U("Метод Новый")});
    EXPECT_TRUE(sheet.m_bNewName);
    EXPECT_EQ(window.written, 1);

    // A named method saves under its name; save-as proposes it.
    sheet.m_infoPage.m_strComment = U("изменён");
    EXPECT_TRUE(sheet.SaveMethod());
    CMethodSheet reread;
    ASSERT_TRUE(reread.LoadMethod(U("Новый")));
    EXPECT_EQ(reread.m_infoPage.m_strComment, U("изменён"));
    window.title = U("Второй");
    sheet.OnSaveAs();
    EXPECT_EQ(window.proposed, U("Новый"));
    EXPECT_EQ(sheet.m_strName, U("Второй"));
    EXPECT_EQ(window.captions.back(), U("Метод Второй"));

    // A title that is no method name changes nothing.
    window.title = U("a/b");
    sheet.OnSaveAs();
    EXPECT_EQ(sheet.m_strName, U("Второй"));
    // The one message is the refusal of this name; earlier saves were silent.
    EXPECT_EQ(prompt.Prompts().size(), 1u);

    // Values that do not pass the page's validation are not written.
    window.valid = false;
    sheet.m_infoPage.m_strComment = U("не записан");
    EXPECT_FALSE(sheet.SaveMethod());
    // The file still holds the comment from before, so validation comes ahead of writing.
    ASSERT_TRUE(reread.LoadMethod(U("Второй")));
    EXPECT_EQ(reread.m_infoPage.m_strComment, U("изменён"));
    // Новый was written twice and Второй once; the refused name and the failed validation do not
    // count.
    EXPECT_EQ(window.written, 3);
}

TEST_F(MethodFile, SavedStateComesBack) {
    CMethodSheet sheet;
    Fill(sheet);
    const CMethodSheetState state = sheet.SaveState();
    CMethodSheet other;
    Fill(other);  // the same values, built independently

    // Changes of different kinds: a page field, emptied containers, a deleted block and a block
    // altered in place through its pointer.
    sheet.m_infoPage.m_strComment = U("другой");
    sheet.m_calcPage.m_components.clear();
    sheet.m_peeksPage.m_events.RemoveAll();
    sheet.DeleteQuarlenSettings();
    sheet.m_pEHD->m_mode = 2;
    sheet.RestoreState(state);
    ASSERT_TRUE(sheet.SaveTo(U("А")));
    ASSERT_TRUE(other.SaveTo(U("Б")));
    // The saved files are compared, which covers pages and blocks in one step. other was filled
    // separately, so it cannot share state with sheet.
    EXPECT_EQ(Bytes("А"), Bytes("Б"));

    // The state is a copy: it keeps no block of the sheet.
    sheet.DeleteDetectorSettings();
    // A second restore from the same state works only if the first one copied the blocks and did
    // not hand them over.
    sheet.RestoreState(state);
    ASSERT_NE(sheet.GetEHDSettings(), nullptr);
    EXPECT_EQ(sheet.GetEHDSettings()->m_mode, Detector().m_mode);
}

TEST_F(MethodFile, FailedWriteKeepsThePreviousFileAndIsReported) {
    CMethodSheet sheet;
    sheet.m_infoPage.m_strDescription = U("первый");
    ASSERT_TRUE(sheet.SaveTo(U("Метод")));
    const std::vector<uint8_t> before = Bytes("Метод");

    // The folder cannot take the temporary file: the write fails before the rename.
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0500), 0);
    const bool enforced = ::access(dir.Path().c_str(), W_OK) != 0;  // root may write anyway
    sheet.m_infoPage.m_strDescription = U("второй");
    if (enforced) {
        EXPECT_FALSE(sheet.SaveTo(U("Метод")));
        ASSERT_EQ(prompt.Prompts().size(), 1u);
        EXPECT_TRUE(prompt.Prompts()[0].text.StartsWith(U("Не удалось записать файл метода")));
        // Folder permissions do not stop an existing file from being opened and rewritten, so a
        // failure here also shows that the new content does not go straight into the old file.
        EXPECT_EQ(Bytes("Метод"), before);
    }
    ::chmod(dir.Path().c_str(), 0700);

    // A folder in the method file's place cannot be replaced.
    std::filesystem::create_directory(dir.Path() / "Папка.mtd");
    // Here the folder is writable again, so a temporary file can be created; what cannot succeed
    // is putting it in place of a folder, and it must be removed afterwards.
    prompt.Clear();
    EXPECT_FALSE(sheet.SaveTo(U("Папка")));
    ASSERT_EQ(prompt.Prompts().size(), 1u);
    EXPECT_TRUE(prompt.Prompts()[0].text.StartsWith(U("Не удалось записать файл метода")));
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path() / "Папка.mtd"));
    std::vector<std::string> files = Files();
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"Метод.mtd", "Папка.mtd"}));  // no temporary file left
}

TEST_F(MethodFile, EveryNameWhoseFileFitsIsSavedAndLoaded) {
    // With .mtd the longer name takes exactly 255 bytes, the usual limit for one file name.
    // Nothing can be appended to it, so the temporary file needs a name not made by adding a
    // suffix.
    for (size_t length : {246u, 251u}) {
        const wxString name('m', length);  // "<name>.mtd" takes up to 255 bytes
        CMethodSheet sheet;
        sheet.m_infoPage.m_strComment = U("длинное имя");
        ASSERT_TRUE(sheet.SaveTo(name)) << length;
        CMethodSheet reread;
        ASSERT_TRUE(reread.LoadMethod(name)) << length;
        EXPECT_EQ(reread.m_infoPage.m_strComment, U("длинное имя"));
    }
    EXPECT_TRUE(prompt.Prompts().empty());
    EXPECT_EQ(Files().size(), 2u);  // no temporary file left
}

TEST_F(MethodFile, SavingIsLogged) {
    GetLogger().Start();
    const wxString log = GetLogger().GetPath();
    CMethodSheet sheet;
    ASSERT_TRUE(sheet.SaveTo(U("Журнальный")));
    // The logger is stopped before its file is read, so nothing is still being written to it.
    GetLogger().Stop();
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ReadFileBytes(log, bytes));
    const std::string text(bytes.begin(), bytes.end());
    // The log is in the Windows-1251 code page and ends lines with CR LF, so the text looked for
    // is encoded the same way.
    EXPECT_NE(text.find(cp1251::Encode(U(" ~ Оператор сохранил метод Журнальный\r\n"))), std::string::npos);
}
