/*
 * Loads, holds and writes an analysis method and adds calibration data to it. Loading turns a name
 * into a checked path, reads the bytes into a temporary sheet and then moves its pages and blocks
 * into this one; saving serializes the pages into memory and hands the result to
 * WriteFileAtomically. ReadSections and WriteFile walk the same sequence of sections, so a change
 * of order in one needs the same change in the other. The editor window is optional: when
 * attached, its active page is taken over before a save, and it is told of caption changes and
 * successful writes.
 */
#include "method/MethodSheet.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <wx/filefn.h>
#include <wx/wxcrt.h>

#include "base/Archive.h"
#include "base/FileUtil.h"
#include "base/Logger.h"
#include "base/NumberFormat.h"
#include "base/ProgrammSetup.h"
#include "base/Prompt.h"
#include "base/StringTable.h"

namespace {

// File versions that introduced sections.
constexpr int kVerReport = 2;
constexpr int kVerBlocks = 5;
constexpr int kVerPeekGroups = 14;

// Analysis time and oven programme count as equal within this, min.
constexpr double kTimeTolerance = 0.001;

constexpr int IDS_METHOD = 112;          // "Метод"
constexpr int IDS_METHOD_CAPTION = 113;  // "Метод %1"


}  // namespace

wxString RefusedNameText(const wxString& name) {
    return FormatC("Недопустимое имя метода \"%s\".\nИмя метода не может быть пустым и не может содержать \"..\", "
                   "управляющие символы и символы / \\ < > : \" | ? *",
                   name.utf8_str().data());
}

// An empty result is the sign of refusal, so callers must test for it before using the path. An
// empty folder gets no slash and leaves a relative path; "/m" and "/m/" both give "/m/a.mtd" for
// the name "a".
wxString MethodNamedFile(const wxString& name, const wxString& folder, const wxString& extension) {
    if (name.empty() || name.Contains("..")) return wxString();
    for (wxUniChar c : name)
        if (IsRefusedFileNameChar(c)) return wxString();
    wxString dir = folder;
    if (!dir.empty() && !dir.EndsWith("/")) dir += '/';
    return dir + name + extension;
}

// The dot test looks at the text built so far, not at the input, so a run of dots alternates:
// "a..b" becomes "a._b" and "..." becomes "._.". An empty text stays empty, which MethodNamedFile
// would refuse as a whole name.
wxString SafeFileNamePart(const wxString& text) {
    wxString safe;
    safe.reserve(text.length());
    for (wxUniChar c : text) {
        if (IsRefusedFileNameChar(c) || (c == '.' && !safe.empty() && safe.Last() == '.')) c = '_';
        safe += c;
    }
    return safe;
}

wxString MethodFilePath(const wxString& name, const wxString& folder) {
    const wxString path = MethodNamedFile(name, folder.empty() ? GetProgrammSetup().GetMethodPath() : folder, ".mtd");
    if (path.empty() || wxFileExists(path)) return path;
    // A method file brought from elsewhere may carry its extension in capitals.
    const wxString stem = path.Left(path.length() - 3);
    // Each bit of variant puts one letter of the extension in capitals, bit 0 being the first: 1
    // gives "Mtd", 5 gives "MtD" and 7 gives "MTD". Variant 0 is the lower-case path already tried
    // above.
    for (int variant = 1; variant < 8; ++variant) {
        wxString extension = "mtd";
        for (size_t i = 0; i < 3; ++i)
            if (variant & (1 << i)) extension[i] = wxToupper(extension[i]);
        if (wxFileExists(stem + extension)) return stem + extension;
    }
    // No file exists in any letter case, so the lower-case path is returned; a first save creates
    // its file there.
    return path;
}

CMethodSheet::CMethodSheet() : m_strCaption(LoadStr(IDS_METHOD)) {}

CMethodSheet::~CMethodSheet() = default;

// An existing block is filled in place, not replaced, so a pointer got earlier from
// GetDeviceSettings stays valid.
void CMethodSheet::SetQuarlenSettings(const CQuarlenSettings& source) {
    if (!m_pQuarlenSettings) m_pQuarlenSettings = std::make_unique<CQuarlenSettings>();
    m_pQuarlenSettings->CopyFrom(source);
}

void CMethodSheet::SetDetectorSettings(const EHDSettings& source) {
    if (!m_pEHD) m_pEHD = std::make_unique<EHDSettings>();
    m_pEHD->CopySettings(source);
}

// ---- Loading --------------------------------------------------------------

bool CMethodSheet::LoadMethod(const wxString& name, const wxString& folder) {
    const wxString path = MethodFilePath(name, folder);
    // The name is passed as not usable, so AutoGenerateMethod cannot turn a refused name into the
    // name of a new method.
    if (path.empty()) return LoadFailed(name, RefusedNameText(name), false);

    std::vector<uint8_t> bytes;
    wxString error;
    if (!ReadFileBytes(path, bytes, &error)) {
        const wxString message =
            wxFileExists(path) ? FormatC("Не удалось прочитать файл метода \"%s\".\n%s", path.utf8_str().data(),
                                         error.utf8_str().data())
                               : FormatC("Файл метода \"%s\" не найден.", path.utf8_str().data());
        return LoadFailed(name, message, true);
    }

    // The file is read into a sheet of its own, which this one takes over only
    // when the whole file was read: a damaged file changes nothing.
    CMethodSheet loaded;
    try {
        CArchive ar(std::move(bytes));
        const uint32_t magic = ar.ReadDword();
        const int version = ar.ReadInt();
        m_nFileVersion = version;
        if (magic != MethodFileMagic && magic != MethodFileMagicOld)
            TalveroMessageBox(U("Данный файл не является файлом-методом от программы Талверо.\n"
                                "Неверная сигнатура метода."),
                              MB_OK);
        if (version > MethodFileVersion) {
            TalveroMessageBox(FormatC("Версия метода создана в другой версии программы Талверо.\n"
                                      "Установите более свежую версию Талверо.\n"
                                      "Версия метода \"%s\" равна %d.\n"
                                      "Возможно работать только с версиями до %d включительно.",
                                      name.utf8_str().data(), version, MethodFileVersion),
                              MB_OK);
            // This refusal bypasses LoadFailed: the message appears whatever CheckViewNoMethod
            // says, and AutoGenerateMethod cannot turn the result into true.
            return false;
        }
        loaded.ReadSections(ar, version);
    } catch (const CArchiveException&) {
        return LoadFailed(name,
                          U("Ошибка чтения файла метода \"") + name +
                              U(".mtd\". \n\nРекомендуется удалить данный файл,\n"
                                "и затем создать новый метод с таким же именем."),
                          true);
    }
    TakeOver(loaded);
    SetNameAndCaption(name);
    return true;
}

// The sections carry no lengths or tags, so each page must consume exactly what was written for
// that version, or all that follows is misread. LoadMethod calls this on a fresh sheet, which is
// why a section missing from an older file leaves that page at its defaults.
void CMethodSheet::ReadSections(CArchive& ar, int version) {
    m_infoPage.Serialize(ar, version);
    m_capturePage.Serialize(ar, version);
    m_filteringPage.Serialize(ar, version);
    m_peeksPage.Serialize(ar, version);
    m_calcPage.Serialize(ar, version);
    if (version >= kVerReport) m_reportPage.Serialize(ar, version);
    m_dopCalcPage.Serialize(ar, version);
    if (version >= kVerPeekGroups) m_peekGroupPage.Serialize(ar, version);
    if (version < kVerBlocks) return;

    m_bHasQuarlenBlock = 0;
    m_bHasEHDBlock = 0;
    // The device blocks may come in any order, and a file with only the end tag has none. A tag
    // seen twice is read into the same block again, so the later data wins.
    for (int32_t tag; (tag = ar.ReadInt()) != MethodBlockEnd;) {
        if (tag == MethodBlockQuarlen) {
            if (!m_pQuarlenSettings) m_pQuarlenSettings = std::make_unique<CQuarlenSettings>();
            m_pQuarlenSettings->Serialize(ar, version);
            m_bHasQuarlenBlock = 1;
        } else if (tag == MethodBlockEHD) {
            if (!m_pEHD) m_pEHD = std::make_unique<EHDSettings>();
            m_pEHD->Serialize(ar);
            m_bHasEHDBlock = 1;
        }
        // Any other tag stands alone: the next tag follows.
    }
}

// Moving the block pointers destroys this sheet's former blocks, also when the file has none, so
// pointers got earlier from GetDeviceSettings or GetEHDSettings must not be used after a load. The
// name, caption, window and m_bNewName are not taken over; LoadMethod sets the name and caption
// right afterwards.
void CMethodSheet::TakeOver(CMethodSheet& loaded) {
    m_calcPage = std::move(loaded.m_calcPage);
    m_peeksPage = std::move(loaded.m_peeksPage);
    m_capturePage = std::move(loaded.m_capturePage);
    m_filteringPage = std::move(loaded.m_filteringPage);
    m_infoPage = std::move(loaded.m_infoPage);
    m_reportPage = std::move(loaded.m_reportPage);
    m_dopCalcPage = std::move(loaded.m_dopCalcPage);
    m_peekGroupPage = std::move(loaded.m_peekGroupPage);
    m_pQuarlenSettings = std::move(loaded.m_pQuarlenSettings);
    m_pEHD = std::move(loaded.m_pEHD);
    m_bHasQuarlenBlock = loaded.m_bHasQuarlenBlock;
    m_bHasEHDBlock = loaded.m_bHasEHDBlock;
}

void CMethodSheet::SetNameAndCaption(const wxString& name) {
    m_strName = name;
    m_strCaption = FormatMessageStr(IDS_METHOD_CAPTION, name);
    if (m_pWindow) m_pWindow->ShowCaption(m_strCaption);
}

CMethodSheetState CMethodSheet::SaveState() const {
    // The initializers follow the member order of CMethodSheetState, which starts with the
    // calculation page; a member added there needs its value at the same place here. The blocks
    // start as null and are copied below, so the snapshot shares nothing with the sheet through
    // them.
    CMethodSheetState s{m_calcPage,   m_peeksPage,     m_capturePage,  m_filteringPage, m_infoPage,
                        m_reportPage, m_dopCalcPage,   m_peekGroupPage, nullptr,        nullptr};
    if (m_pQuarlenSettings) s.quarlen = std::make_unique<CQuarlenSettings>(*m_pQuarlenSettings);
    if (m_pEHD) s.ehd = std::make_unique<EHDSettings>(*m_pEHD);
    return s;
}

// The state is copied, not moved, so one snapshot can be restored several times. The blocks are
// made anew, which ends earlier pointers to them, and a block added since the snapshot disappears.
// The name, the caption and the flags about the loaded file are not part of the state.
void CMethodSheet::RestoreState(const CMethodSheetState& s) {
    m_calcPage = s.calc;
    m_peeksPage = s.peeks;
    m_capturePage = s.capture;
    m_filteringPage = s.filtering;
    m_infoPage = s.info;
    m_reportPage = s.report;
    m_dopCalcPage = s.dopCalc;
    m_peekGroupPage = s.peekGroup;
    m_pQuarlenSettings = s.quarlen ? std::make_unique<CQuarlenSettings>(*s.quarlen) : nullptr;
    m_pEHD = s.ehd ? std::make_unique<EHDSettings>(*s.ehd) : nullptr;
}

// CheckViewNoMethod is tested first, so AutoGenerateMethod has an effect only when it is off. A
// true result then means only that the sheet bears the name: its pages are not reset here and keep
// what they held before the load.
bool CMethodSheet::LoadFailed(const wxString& name, const wxString& message, bool nameUsable) {
    const ProgrammSetup& setup = GetProgrammSetup();
    if (setup.GetCheckViewNoMethod()) {
        TalveroMessageBox(message, MB_OK | MB_ICONWARNING);
        return false;
    }
    // A method that cannot be read then acts as a new method of that name.
    if (setup.GetAutoGenerateMethod() && nameUsable) {
        SetNameAndCaption(name);
        return true;
    }
    return false;
}

// ---- Calibration from chromatograms ---------------------------------------

void CMethodSheet::AddCalibrationLevel(const CPeakReadings& peaks, double volume, double dilution,
                                       int64_t analysisTime, const wxString& path) {
    if (peaks.empty()) return;
    bool found = false;
    // All components are added before the level is made, so that the new level can cover the new
    // names as well and the levels of all components stay parallel.
    for (const CPeakReading& p : peaks) m_calcPage.FindOrAddComponent(p.m_strName, found);
    const int level = m_calcPage.AddCalibrationChromatogram(analysisTime);
    if (volume == 0.0) volume = 1.0;
    if (dilution == 0.0) dilution = 1.0;
    const int kind = m_calcPage.m_nCalcMethod;
    const bool scaled = kind == CalcAbsClassic || kind == CalcAbsLeastSquares || kind == CalcExtStandard;
    for (const CPeakReading& p : peaks) {
        CComponent* c = m_calcPage.FindComponent(p.m_strName);
        // A peak is skipped when its component is not found, as with an empty name, or when the
        // component lacks this level. Two peaks of one name write to the same level, and the later
        // one stays.
        if (!c || level < 0 || static_cast<size_t>(level) >= c->size()) continue;
        c->m_bReference = p.m_nReference;
        CCalibPoint& point = (*c)[static_cast<size_t>(level)];
        point.m_dRetTime = p.m_dTime;
        point.m_dHeight = p.m_dHeight;
        point.m_dArea = p.m_dArea;
        point.m_strSource = path;
        // For the three scaled kinds the concentration is converted with the two passport values:
        // a concentration of 2 with volume 5 and dilution 10 gives a quantity of 1. Zeros were
        // replaced by 1 above, so the division is defined and a missing value changes nothing.
        point.m_dQuantity = scaled ? p.m_dConc * volume / dilution : p.m_dConc;
        point.m_dIndex = p.m_dIndex;
        c->UpdateMeans();
    }
    // The fit runs once, after the last peak, because it needs the new level filled in for every
    // component.
    CalcCoefficients();
}

CComponent* CMethodSheet::AddComponentFromPeak(const CPeakReading& peak) {
    bool found = false;
    CComponent* c = m_calcPage.FindOrAddComponent(peak.m_strName, found);
    if (!c) return nullptr;
    c->m_dRetTime = peak.m_dTime;
    c->m_bReference = peak.m_nReference;
    const double index = peak.m_dIndex;
    // A newly added component keeps the index it was created with, even when the peak has one.
    if (found && index != 0.0) c->m_dIndex = index;
    return c;
}

// ---- Saving ---------------------------------------------------------------

int CMethodSheet::AskTimeProgram(double methodTime, double programTime) {
    // The chromatograph as the list of devices names it.
    const char* const device = "Талверо ГХ-Кварлен";
    const wxString text =
        methodTime < programTime
            ? FormatC("Время температурной программы прибора %s (%-.2f мин) - больше, чем время метода (%-.2f мин).\n"
                      "          Увеличить время метода?",
                      device, programTime, methodTime)
            : FormatC("Время метода (%-.2f мин) - больше, чем время температурной программы прибора %s (%-.2f мин).\n"
                      "       Увеличить время температурной программы прибора?",
                      methodTime, device, programTime);
    return TalveroMessageBox(text, MB_OKCANCEL | MB_ICONWARNING, wxString::FromUTF8("Предупреждение"));
}

bool CMethodSheet::SaveTo(const wxString& name) {
    // The page values are taken first because they may change the analysis time read below; a
    // failed validation stops the save before any question is asked or file touched.
    if (m_pWindow && !m_pWindow->TakeActivePageValues()) return false;
    const wxString path = MethodFilePath(name);
    if (path.empty()) {
        TalveroMessageBox(RefusedNameText(name), MB_OK);
        return false;
    }

    // A programme longer than the analysis time may lengthen the analysis.
    const double analysisTime = m_capturePage.m_fAnalysisTime;
    double programTime = 0.0;
    if (m_pQuarlenSettings) programTime = std::max(m_pQuarlenSettings->GetCm().GetProgramDuration(), 0.0);
    // With an analysis of 10 min and a programme of 12.5 min the user is asked, and OK sets the
    // analysis to 12.5; on Cancel the two times stay different and the save goes on.
    if (programTime > analysisTime + kTimeTolerance && AskTimeProgram(analysisTime, programTime) == IDOK)
        m_capturePage.m_fAnalysisTime = static_cast<float>(programTime);

    CArchive ar;
    // The time from before the adjustment is passed on purpose: if it was shorter than the
    // programme, the opposite test in WriteFile cannot hold, so one save asks at most one of the
    // two questions.
    WriteFile(ar, analysisTime);
    wxString error;
    if (!WriteFileAtomically(path, ar.Bytes(), &error)) {
        TalveroMessageBox(FormatC("Не удалось записать файл метода \"%s\".\n%s", path.utf8_str().data(),
                                  error.utf8_str().data()),
                          MB_OK);
        return false;
    }
    GetLogger().Printf("~ Оператор сохранил метод %s", name.utf8_str().data());
    if (m_pWindow) m_pWindow->MethodWritten();
    return true;
}

// analysisTime: the analysis time before any adjustment of this save.
void CMethodSheet::WriteFile(CArchive& ar, double analysisTime) {
    ar << MethodFileMagic << int32_t(MethodFileVersion);
    m_infoPage.Serialize(ar, MethodFileVersion);
    m_capturePage.Serialize(ar, MethodFileVersion);
    m_filteringPage.Serialize(ar, MethodFileVersion);
    m_peeksPage.Serialize(ar, MethodFileVersion);
    m_calcPage.Serialize(ar, MethodFileVersion);
    m_reportPage.Serialize(ar, MethodFileVersion);
    m_dopCalcPage.Serialize(ar, MethodFileVersion);
    m_peekGroupPage.Serialize(ar, MethodFileVersion);
    if (m_pQuarlenSettings) {
        ar << int32_t(MethodBlockQuarlen);
        // An analysis longer than the programme may lengthen the programme.
        QuarlenCm& cm = m_pQuarlenSettings->GetCm();
        const double programTime = cm.GetProgramDuration();
        // The programme is lengthened by the difference alone, 2 min for an analysis of 12 and a
        // programme of 10, and this must happen before the block is serialized for the file to
        // hold the new length.
        if (analysisTime > programTime + kTimeTolerance && AskTimeProgram(analysisTime, programTime) == IDOK)
            cm.LengthenProgram(analysisTime - programTime);
        m_pQuarlenSettings->Serialize(ar, MethodFileVersion);
    }
    if (m_pEHD) {
        ar << int32_t(MethodBlockEHD);
        m_pEHD->Serialize(ar);
    }
    ar << int32_t(MethodBlockEnd);
}

bool CMethodSheet::SaveMethod() {
    if (!m_strName.empty()) return SaveTo(m_strName);
    // A new method is written only under a name the user gives it.
    const wxString before = m_strName;
    OnSaveAs();
    // OnSaveAs returns nothing, so success is read from the name, which changes only after a
    // completed write. SaveTo refuses an empty title, so a successful save cannot leave the name
    // empty.
    return m_strName != before;
}

// Without a window there is nobody to ask and nothing is saved. The name is set only after SaveTo
// succeeds, so a cancelled or failed save keeps the old one; the window's MethodWritten therefore
// runs while the sheet still has its old name and caption.
void CMethodSheet::OnSaveAs() {
    wxString title = m_strName;
    if (!m_pWindow || !m_pWindow->ChooseSaveAsTitle(title) || !SaveTo(title)) return;
    SetNameAndCaption(title);
    m_bNewName = true;
}
