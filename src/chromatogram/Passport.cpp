/*
 * Carries a passport between memory and the archive record, which lives either in a stream of the
 * chromatogram file or in a template per method. WriteArchive and ReadArchive alone define the
 * layout, and the stream and template methods wrap them, so the two must change together. Reading
 * a stream also tests the analysis key against the journal; m_bKeyUnchecked stays set until
 * ValidateAnalysisKey has settled the matter. Templates pass through a copy of the passport, so
 * that only chosen fields cross over. The rest serves the passport window: its quantity fields,
 * its recent texts in the settings and the summary.
 */
#include "chromatogram/Passport.h"

#include <algorithm>
#include <ctime>

#include <wx/datetime.h>
#include <wx/filename.h>

#include "base/Archive.h"
#include "base/FileUtil.h"
#include "base/Logger.h"
#include "base/NumberFormat.h"
#include "base/Prompt.h"
#include "base/SettingsStore.h"
#include "base/StringTable.h"
#include "chromatogram/StgFile.h"
#include "db/DaoDatabase.h"
#include "db/RecordSets.h"
#include "method/MethodSheet.h"

namespace {

constexpr int IDS_PASSPORT_READ_ERROR = 176;  // "Ошибка чтения паспорта, хроматограмма %1."
constexpr const char* kTemplateFolder = "Passports";

// The versions that introduced the station and the noise and drift.
constexpr int kVerStation = 2;
constexpr int kVerNoise = 3;

// The record gives a time 32 bits although the members are 64 bits wide. Widening it would shift
// every later field, so it would need a new version and a branch in ReadArchive.
void WriteTime(CArchive& ar, int64_t t) { ar.WriteInt(static_cast<int32_t>(t)); }
int64_t ReadTime(CArchive& ar) { return static_cast<int64_t>(ar.ReadInt()); }

// Format works in local time by default, so the same stored UTC seconds read differently on
// machines in different time zones.
wxString LocalTimeText(int64_t t, const char* format) {
    return wxDateTime(static_cast<time_t>(t)).Format(wxString::FromUTF8(format));
}

// Checks the header of a record; returns its version.
int ReadHeader(CArchive& ar) {
    const uint32_t signature = ar.ReadDword();
    const int version = ar.ReadInt();
    // A higher version is refused because its layout cannot be known here. A lower one passes and
    // is returned, so that ReadArchive can leave out the fields that came later.
    if (signature != CPassport::kSignature || version > CPassport::kVersion)
        throw CArchiveException(CArchiveException::badSchema, "passport: unknown signature or version");
    return version;
}

}  // namespace

CPassport::CPassport() { InitTimes(); }

// The sampling time starts at midnight on purpose: hour, minute and second all 0 are the mark by
// which StampAnalysisTime knows that nobody entered a time. m_timeSampling and the six m_nSamp
// fields describe the same moment and have to be set together.
void CPassport::InitTimes() {
    const wxDateTime now = wxDateTime::Now();
    const wxDateTime today = wxDateTime::Today();
    m_timeAnalysis = now.GetTicks();
    m_timeSampling = today.GetTicks();
    m_nSampDay = today.GetDay();
    // wxDateTime counts months from 0, the passport from 1: January comes as 0 and is kept as 1.
    m_nSampMonth = static_cast<int>(today.GetMonth()) + 1;
    m_nSampYear = today.GetYear();
    m_nSampHour = 0;
    m_nSampMinute = 0;
    m_nSampSecond = 0;
}

// ---- The record ---------------------------------------------------------------

void CPassport::WriteArchive(CArchive& ar) const {
    // The order of the writes is the file format, and it differs from the order of the members in
    // the class: pressure goes before temperature here. A new field belongs at the end, with a
    // higher kVersion and a version test in ReadArchive. The current version is written whatever
    // version was read, so saving an old passport upgrades its record.
    ar.WriteDword(kSignature);
    ar.WriteInt(kVersion);
    ar << m_strSample << m_strPressureInfo << m_dVolume << m_dDilution << m_dNorm;
    WriteTime(ar, m_timeSampling);
    ar << m_strPlace << m_strMethod << m_dDuration << m_nVial << m_nNumberInSeries << m_bCalibration;
    ar << m_strOperator << m_strDetector << m_strColumn << m_nColumnNumber;
    ar << m_dFraction << m_dInnerDiameter << m_dColumnLength << m_dKind;
    ar << m_strEluent << m_dEluentFlow << m_dEluentPressure << m_dEluentTemp;
    ar << m_strReagent << m_dReagentFlow << m_dReagentPressure << m_dReagentTemp;
    WriteTime(ar, m_timeAnalysis);
    ar << m_nAnalysisKey << m_strSpare << m_strComment;
    ar << m_strStation;
    ar << m_dNoise << m_dDrift;
}

// Fields go straight into the members, so an exception halfway leaves the earlier ones already
// replaced; a caller that needs all or nothing reads into a copy, as ReadTemplateArchive does. The
// m_nSamp fields are not in the record and stay as they were.
void CPassport::ReadArchive(CArchive& ar) {
    const int version = ReadHeader(ar);
    ar >> m_strSample >> m_strPressureInfo >> m_dVolume >> m_dDilution >> m_dNorm;
    m_timeSampling = ReadTime(ar);
    ar >> m_strPlace >> m_strMethod >> m_dDuration >> m_nVial >> m_nNumberInSeries >> m_bCalibration;
    ar >> m_strOperator >> m_strDetector >> m_strColumn >> m_nColumnNumber;
    ar >> m_dFraction >> m_dInnerDiameter >> m_dColumnLength >> m_dKind;
    ar >> m_strEluent >> m_dEluentFlow >> m_dEluentPressure >> m_dEluentTemp;
    ar >> m_strReagent >> m_dReagentFlow >> m_dReagentPressure >> m_dReagentTemp;
    m_timeAnalysis = ReadTime(ar);
    ar >> m_nAnalysisKey >> m_strSpare >> m_strComment;
    // Later fields sit at the end, so an older record simply stops sooner. Version 1 ends after
    // the comment; version 2 gives the station but leaves noise and drift at their present values.
    if (version >= kVerStation) ar >> m_strStation;
    if (version >= kVerNoise) ar >> m_dNoise >> m_dDrift;
}

std::vector<uint8_t> CPassport::WriteToStream(const wxString& fileName) {
    CArchive ar;
    WriteArchive(ar);
    m_strFileName = fileName;
    return ar.TakeBytes();
}

// The record is read before anything else is set, so a damaged one leaves the file name and the
// unchecked flag as they were. Journal trouble during the key check does not reach the caller: the
// passport is usable without it.
void CPassport::ReadFromStream(const std::vector<uint8_t>& bytes, const wxString& fileName) {
    CArchive ar(bytes);
    ReadArchive(ar);
    m_strFileName = fileName;
    // The flag is raised before the check, so both ways out without an answer, a closed journal
    // and a CDaoException, leave it raised. A key of 0 or below has no row to look up and needs no
    // journal.
    m_bKeyUnchecked = m_nAnalysisKey > 0;
    if (!m_bKeyUnchecked) return;
    const wxScopedCharBuffer name = fileName.utf8_str();
    if (!GetSharedDatabase().IsOpen()) {
        GetLogger().Printf("* Хроматограмма %s: журнал не открыт, ключ анализа %d не проверен", name.data(),
                           m_nAnalysisKey);
        return;
    }
    try {
        // Opening a chromatogram does not wait for a journal that another
        // program holds: the key is checked later, before results are stored
        // under it.
        const CDbQuickScope quick(GetSharedDatabase());
        ValidateAnalysisKey();
    } catch (const CDaoException& e) {
        // ValidateAnalysisKey alters the key only after its query has opened, so when the open
        // fails the number logged here is still the one from the file.
        GetLogger().Printf("* Хроматограмма %s: ключ анализа %d не проверен по журналу: %s", name.data(), m_nAnalysisKey,
                           e.GetErrorMessage().utf8_str().data());
    }
}

void CPassport::ValidateAnalysisKey() {
    // Without a positive key there is nothing to ask, so this path works with no journal open.
    if (m_nAnalysisKey <= 0) {
        m_bKeyUnchecked = false;
        return;
    }
    CAnalysSet set;
    const CSqlQuery query = CAnalysSet::ByKey(m_nAnalysisKey);
    set.Open(CDaoRecordset::dbOpenSnapshot, &query);
    // Both sides are compared as whole seconds, since the record keeps nothing finer. The validity
    // test comes first because an empty date in the row has no tick count; it counts as a
    // mismatch.
    const auto sameSecond = [](const wxDateTime& t, int64_t seconds) {
        return t.IsValid() && static_cast<int64_t>(t.GetTicks()) == seconds;
    };
    // A row with the right number may still describe another analysis, so both times must agree as
    // well. IsEOF has to be tested first: without a row the set's dates mean nothing.
    if (set.IsEOF() || !sameSecond(set.m_AnDate, m_timeAnalysis) || !sameSecond(set.m_Date, m_timeSampling))
        m_nAnalysisKey = 0;
    set.Close();
    // Reached only when the journal gave an answer. If the query throws, the flag keeps its value
    // and the check can be repeated.
    m_bKeyUnchecked = false;
}

// ---- Inside a chromatogram file -------------------------------------------------

bool CPassport::WriteToChromatogramFile(const wxString& path, const char* streamName) {
    // WriteStgFile builds the whole file from this list, so every stream has to be read first, not
    // just the passport; one left out would be lost from the file.
    std::vector<CStgStream> streams;
    {
        // The block ends the reader's life before the file at the same path is replaced.
        CStgReader reader;
        if (!reader.Open(path)) return false;
        if (!reader.ReadAll(streams)) {
            TalveroMessageBox(FormatMessageStr(IDS_PASSPORT_READ_ERROR, path), MB_OK);
            return false;
        }
    }
    // Points into the vector, so streams must not grow or be reordered until the file is written.
    // A storage that happens to bear the stream's name is passed over.
    CStgStream* target = nullptr;
    for (CStgStream& s : streams)
        if (!s.storage && s.name == streamName) target = &s;
    wxString error;
    if (target) {
        target->bytes = WriteToStream(path);
        if (WriteStgFile(path, streams, &error)) return true;
    }
    TalveroMessageBox(FormatMessageStr(IDS_PASSPORT_READ_ERROR, path), MB_OK);
    // The text is empty when the stream was missing, as no write was tried then; the user sees the
    // message, but the log gets no line.
    if (!error.empty())
        GetLogger().Printf("! Паспорт хроматограммы %s не записан: %s", path.utf8_str().data(), error.utf8_str().data());
    return false;
}

bool CPassport::LoadFromChromatogramFile(const wxString& path, const char* streamName) {
    CStgReader reader;
    std::vector<uint8_t> bytes;
    if (!reader.Open(path) || !reader.ReadStream(streamName, bytes)) return false;
    try {
        ReadFromStream(bytes, path);
    } catch (const CArchiveException&) {
        return false;
    } catch (const CDaoException&) {
        return false;
    }
    return true;
}

// ---- Templates --------------------------------------------------------------------

wxString CPassport::TemplatePath(const wxString& method) {
    const wxString folder = GetUserDataFolder(false) + "/" + kTemplateFolder;
    return MethodNamedFile(method, folder, ".ps");
}

// The copy starts from this passport, so a field that an older template lacks comes back with its
// present value. What is not listed below stays untouched, among it the method, the times, the
// kind, the calibration flag, the analysis key and the names of eluent and reagent, of which only
// the numbers are taken.
void CPassport::ReadTemplateArchive(CArchive& ar) {
    // The whole record is read first, so a damaged template changes nothing.
    CPassport t(*this);
    t.ReadArchive(ar);
    // A sample already entered wins over the template; the other listed fields are overwritten
    // even when they hold something.
    if (m_strSample.empty()) m_strSample = t.m_strSample;
    m_dVolume = t.m_dVolume;
    m_dDilution = t.m_dDilution;
    m_dNorm = t.m_dNorm;
    m_strPlace = t.m_strPlace;
    m_strOperator = t.m_strOperator;
    m_strDetector = t.m_strDetector;
    m_strColumn = t.m_strColumn;
    m_nColumnNumber = t.m_nColumnNumber;
    m_dFraction = t.m_dFraction;
    m_dInnerDiameter = t.m_dInnerDiameter;
    m_dColumnLength = t.m_dColumnLength;
    m_dEluentFlow = t.m_dEluentFlow;
    m_dEluentPressure = t.m_dEluentPressure;
    m_dEluentTemp = t.m_dEluentTemp;
    m_dReagentFlow = t.m_dReagentFlow;
    m_dReagentPressure = t.m_dReagentPressure;
    m_dReagentTemp = t.m_dReagentTemp;
    m_strSpare = t.m_strSpare;
    m_strComment = t.m_strComment;
    m_strStation = t.m_strStation;  // a version 1 template left it as it was
}

void CPassport::LoadFromTempFile() {
    if (!m_bReadTemplate) return;
    // Cleared before any step that can fail, so a missing or damaged template is not tried again
    // on the next call.
    m_bReadTemplate = false;
    CRegKey key;
    if (!key.Create(CSettingsStore::User(), kTalveroKey)) return;
    const wxString path = TemplatePath(m_strMethod);
    std::vector<uint8_t> bytes;
    if (path.empty() || !wxFileName::FileExists(path) || !ReadFileBytes(path, bytes)) return;
    try {
        CArchive ar(std::move(bytes));
        ReadTemplateArchive(ar);
    } catch (const CArchiveException&) {
        GetLogger().Printf("* Шаблон паспорта %s повреждён и не использован", path.utf8_str().data());
        return;
    }
    m_strFileName = "?";
}

bool CPassport::WriteTempFile(wxString* error) {
    // True here means that nothing went wrong, not that a file was written; a false result is kept
    // for a bad method name, a folder that cannot be made or a failed write.
    if (!m_bWriteTemplate) return true;
    CRegKey key;
    if (!key.Create(CSettingsStore::User(), kTalveroKey)) return true;
    const wxString path = TemplatePath(m_strMethod);
    if (path.empty()) {
        if (error) *error = FormatC("Недопустимое имя метода \"%s\".", m_strMethod.utf8_str().data());
        return false;
    }
    const wxString folder = wxFileName(path).GetPath();
    if (!MakeFolders(folder)) {
        if (error) *error = FormatC("Не удалось создать папку \"%s\".", folder.utf8_str().data());
        return false;
    }
    // The key names the journal row of one chromatogram; the next run of the
    // method must get a row of its own.
    CPassport record(*this);
    // Cleared in the copy only, so this passport keeps its link to its own journal row.
    record.m_nAnalysisKey = 0;
    CArchive ar;
    record.WriteArchive(ar);
    return WriteFileAtomically(path, ar.Bytes(), error);
}

// ---- The passport window ----------------------------------------------------------

void CPassport::TakeWindowFields(const CPassport& e) {
    // A field newly made editable in the window has to be added to this list, or what the user
    // enters there is dropped without notice.
    m_strSample = e.m_strSample;
    m_dVolume = e.m_dVolume;
    m_dDilution = e.m_dDilution;
    m_dNorm = e.m_dNorm;
    // The seconds and the six date and time parts are taken together, so that they go on
    // describing the same moment as in the edited passport.
    m_timeSampling = e.m_timeSampling;
    m_nSampDay = e.m_nSampDay;
    m_nSampMonth = e.m_nSampMonth;
    m_nSampYear = e.m_nSampYear;
    m_nSampHour = e.m_nSampHour;
    m_nSampMinute = e.m_nSampMinute;
    m_nSampSecond = e.m_nSampSecond;
    m_strStation = e.m_strStation;
    m_strPlace = e.m_strPlace;
    m_strMethod = e.m_strMethod;
    m_bCalibration = e.m_bCalibration;
    m_strOperator = e.m_strOperator;
    m_strDetector = e.m_strDetector;
    m_strColumn = e.m_strColumn;
    m_nColumnNumber = e.m_nColumnNumber;
    m_dFraction = e.m_dFraction;
    m_dInnerDiameter = e.m_dInnerDiameter;
    m_dColumnLength = e.m_dColumnLength;
    m_dKind = e.m_dKind;
    m_strEluent = e.m_strEluent;
    m_dEluentFlow = e.m_dEluentFlow;
    m_dEluentTemp = e.m_dEluentTemp;
    m_dEluentPressure = e.m_dEluentPressure;
    m_strReagent = e.m_strReagent;
    m_dReagentFlow = e.m_dReagentFlow;
    m_dReagentTemp = e.m_dReagentTemp;
    m_dReagentPressure = e.m_dReagentPressure;
    m_strComment = e.m_strComment;
}

CQuantityFields CPassport::QuantityFieldsFor(int calcMethod, int extraCalc, bool calibration, int specialVersion) {
    CQuantityFields f;
    // All three fields start as shown with empty labels, and each case states only what differs.
    // For example, CalcAbsClassic without the alcohol calculation names volume and dilution and
    // hides the norm.
    switch (calcMethod) {
        case CalcIntStdClassic:
        case CalcIntStdAbsolute:
            f.volume.label = U("Масса пробы");
            f.dilution.label = U("Масса стандарта");
            // A calibration run of the internal standard methods hides all three fields; the break
            // skips the norm's rules, which would otherwise show it again.
            if (calibration) {
                f.volume.shown = f.dilution.shown = f.norm.shown = false;
                break;
            }
            f.norm.shown = extraCalc == CMtdDopCalc::ExtraStandardInSample || extraCalc == CMtdDopCalc::ExtraNormalization;
            // The first letter is a Latin C, as the program has always shown it.
            if (extraCalc == CMtdDopCalc::ExtraStandardInSample) f.norm.label = U("Стандарт в пробе");
            // Named here too, so that no label of a method shown before stays.
            if (extraCalc == CMtdDopCalc::ExtraNormalization) f.norm.label = U("Норма");
            break;
        case CalcAbsClassic:
        case CalcAbsLeastSquares:
        case CalcExtStandard:
            f.volume.label = specialVersion == 1 ? U("Плотность нефти г/см3") : U("Объем");
            f.dilution.label = U("Разведение");
            if (extraCalc == CMtdDopCalc::ExtraAlcohols)
                f.norm.label = U("Кол-во спирта в пробе");
            else
                f.norm.shown = false;
            break;
        case CalcIntReference:
            f.volume.label = U("конц.вн.эт.");
            f.dilution.shown = f.norm.shown = false;
            break;
        default:
            // Any other calculation kind needs the norm alone.
            f.norm.label = U("Норма");
            f.volume.shown = f.dilution.shown = false;
    }
    return f;
}

namespace {

CSettingsStore& Hive(CSettingsStore* hive) { return hive ? *hive : CSettingsStore::User(); }

// Newest first; among equal times the order stays.
void SortNewestFirst(std::vector<CRecentValue>& list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const CRecentValue& a, const CRecentValue& b) { return a.time > b.time; });
}

}  // namespace

std::vector<CRecentValue> CPassport::LoadRecentList(const wxString& keyPath, CSettingsStore* hive) {
    std::vector<CRecentValue> list;
    CRegKey key;
    if (!key.Create(Hive(hive), keyPath)) return list;
    // Looks at slots 0 to 9 and closes gaps: with texts in slots 0 and 3 only, the list has two
    // entries.
    for (int i = 0; i < kRecentCount; ++i) {
        wxString text;
        RegReadString(text, key, FormatC("Value%d", i));
        if (text.empty()) continue;
        // A text stored without a time gets 0 and so sorts behind the dated ones.
        list.push_back({static_cast<int64_t>(RegReadDword(key, FormatC("LastTime%d", i), 0)), text});
    }
    SortNewestFirst(list);
    return list;
}

// Sorts the caller's own list, even when the key then cannot be opened.
void CPassport::SaveRecentList(std::vector<CRecentValue>& list, const wxString& keyPath, CSettingsStore* hive) {
    SortNewestFirst(list);
    CRegKey key;
    if (!key.Create(Hive(hive), keyPath)) return;
    // The length is not limited here. Adding a new text to a full list of ten writes slots 0 to
    // 10, and since LoadRecentList stops at 9, the oldest text drops out at the next read.
    for (size_t i = 0; i < list.size(); ++i) {
        const int n = static_cast<int>(i);
        RegWriteString(key, FormatC("Value%d", n), list[i].text);
        // An empty text needs no time, because LoadRecentList skips the slot before it reads one.
        if (!list[i].text.empty()) RegWriteDword(key, FormatC("LastTime%d", n), static_cast<uint32_t>(list[i].time));
    }
    // Entries below the list, left where a list with gaps was read, would
    // come back as copies of texts moved up.
    for (int n = static_cast<int>(list.size()); n <= kRecentCount; ++n) {
        // The loop includes slot 10, the one an eleven-entry save fills. A list of four clears
        // slots 4 to 10; a list of eleven clears nothing.
        key.GetStore()->DeleteValue(key.GetPath(), FormatC("Value%d", n));
        key.GetStore()->DeleteValue(key.GetPath(), FormatC("LastTime%d", n));
    }
}

void CPassport::AddRecentValue(const wxString& text, const wxString& keyPath, CSettingsStore* hive) {
    // An empty text would take up a slot that LoadRecentList then ignores, pushing out a real one.
    if (text.empty()) return;
    std::vector<CRecentValue> list = LoadRecentList(keyPath, hive);
    // The old entry is removed before the new one goes in, so a repeated text moves up with a
    // fresh time instead of appearing twice.
    const auto it = std::find_if(list.begin(), list.end(), [&](const CRecentValue& v) { return v.text == text; });
    if (it != list.end()) list.erase(it);
    // At the front, so that it stays the newest also beside texts used in
    // the same second.
    list.insert(list.begin(), {static_cast<int64_t>(std::time(nullptr)), text});
    SaveRecentList(list, keyPath, hive);
}

// ---- Times and summary -----------------------------------------------------------

void CPassport::StampAnalysisTime(int64_t startTime) {
    m_timeAnalysis = startTime;
    // Any part other than 0 means that a time was entered, and it is kept. Otherwise the start
    // time stands in: a run begun at 14:05:09 local time gives hour 14, minute 5 and second 9.
    if (m_nSampHour != 0 || m_nSampMinute != 0 || m_nSampSecond != 0) return;
    const wxDateTime t(static_cast<time_t>(m_timeAnalysis));
    m_nSampHour = t.GetHour();
    m_nSampMinute = t.GetMinute();
    m_nSampSecond = t.GetSecond();
    m_timeSampling = m_timeAnalysis;
}

void CPassport::FormatSummary(wxString& out) const {
    // The comment is cut after 255 characters (not bytes of its UTF-8 form).
    wxString format = LoadStr(IDS_PASSPORT_SUMMARY);
    // A precision in a C format counts bytes, and a Cyrillic letter takes two in UTF-8: 255 bytes
    // would end in the middle of the 128th letter. The limit is therefore taken out of the format
    // and applied by Left(255) below.
    format.Replace("%.255s", "%s");
    const std::string fmt = format.utf8_string();
    const std::string sampling = LocalTimeText(m_timeSampling, "%d.%m.%y   %H:%M").utf8_string();
    const std::string analysis = LocalTimeText(m_timeAnalysis, "%d.%m.%y   %H:%M:%S").utf8_string();
    // The order and types of these arguments must match the placeholders of the summary string, so
    // a change to that string in the table needs the same change here.
    out = FormatC(fmt.c_str(), m_strSample.utf8_string().c_str(), m_dVolume, m_dDilution, m_dNorm, sampling.c_str(),
                  m_strPlace.utf8_string().c_str(), m_strOperator.utf8_string().c_str(),
                  m_strMethod.utf8_string().c_str(), m_dDuration, m_nNumberInSeries, analysis.c_str(),
                  m_strEluent.utf8_string().c_str(), m_strReagent.utf8_string().c_str(),
                  m_strComment.Left(255).utf8_string().c_str());
}
