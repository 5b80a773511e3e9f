// The chromatogram's commands: marking, peaks, concentrations, adding to the
// method, the journal and the deletion of the file.
#include <algorithm>
#include <utility>

#include "base/Cp1251.h"
#include "base/Logger.h"
#include "base/NumberFormat.h"
#include "base/ProgrammSetup.h"
#include "base/Prompt.h"
#include "base/SettingsStore.h"
#include "base/StringTable.h"
#include "base/Trash.h"
#include "chromatogram/Chromatogram.h"
#include "db/DaoDatabase.h"
#include "db/RecordSets.h"
#include "method/CurrentMethod.h"
#include "method/DensityList.h"

namespace {

constexpr int IDS_DELETE_FILE = 193;  // "Удалить %1 ?"

// A component name and its density, as the conversions use them.
struct Density {
    wxString name;
    double value;
};

// The pairs of the density list; false when it cannot be read.
bool ReadDensities(std::vector<Density>& list) {
    std::vector<CDensityEntry> entries;
    if (!ReadDensityList(GetDensityListPath(), entries)) return false;
    // Each density is stored as text and parsed here. Entries are appended to whatever the
    // caller's list already holds, and a failed read leaves that list untouched.
    for (const CDensityEntry& e : entries) list.push_back({e.name, AtofC(e.density)});
    return true;
}

// One key serves both the read in GetExternalComponentHistory and the write in
// AddExternalComponent, so the two must keep using this function.
wxString HistoryKey() { return wxString(kTalveroKey) + "\\History"; }

}  // namespace

// ---- Marking -------------------------------------------------------------------------

void CChromatogram::AutoMark(double from, double to) {
    SetModifiedFlag();
    // The page's events under the keys 0, 1, ... replace the table's; the
    // table's entries from the first key the page lacks on are dropped.
    int key = 0;
    for (const CompEvent* e; (e = m_peaksPage.m_events.Lookup(key)) != nullptr; ++key)
        m_peaks.m_events[key] = CPeeksTable::CompEvent{e->m_nKind, e->m_dTime, e->m_dValue};
    // With keys 0 and 1 on the page and 0 to 3 in the table, 0 and 1 are overwritten above, then 2
    // and 3 are erased here. The next key is looked up only after the erase, so no invalid
    // iterator is used.
    for (auto it = m_peaks.m_events.find(key); it != m_peaks.m_events.end() && it->first == key;
         it = m_peaks.m_events.find(++key))
        m_peaks.m_events.erase(it);
    // In time order; events of equal time keep their order.
    std::vector<CPeeksTable::CompEvent> events;
    for (const auto& [k, e] : m_peaks.m_events) events.push_back(e);
    std::stable_sort(events.begin(), events.end(),
                     [](const CPeeksTable::CompEvent& a, const CPeeksTable::CompEvent& b) { return a.m_dTime < b.m_dTime; });
    // The keys are dealt out again from 0, so key order and time order agree: times 5, 2, 3 under
    // keys 0, 1, 2 become 2, 3, 5.
    m_peaks.m_events.clear();
    for (size_t i = 0; i < events.size(); ++i) m_peaks.m_events[static_cast<int>(i)] = events[i];

    const CMtdPeeksPg& p = m_peaksPage;
    m_peaks.AutoPeek(p.m_fWidth, p.m_fMaxBaseDist, p.m_fWidthDoubling, p.m_fMaxRiderArea, p.m_fMaxWidth, p.m_fMinHeight,
                     p.m_fMinArea, p.m_fMarkStart, from, to);
    // A calibration chromatogram stops after peak detection. For the others, components are
    // identified before concentrations are calculated from the marked peaks.
    if (!IsCalibration()) {
        Identify(from, to);
        CalculateConcentrations();
    }
}

void CChromatogram::AutoMarkRange(double from, double to) {
    // The settings are taken afresh from the method, without a dialog and without being stored
    // back, unlike in OnAutoMarking.
    m_peaksPage.CopyFrom(SettingsMethod().m_peeksPage);
    AutoMark(from, to);
    UpdateAllViews();
}

void CChromatogram::StoreMarkingPage() {
    // A loaded method is written to its file and reloaded only if that save succeeds. Without one,
    // the page goes into the current method and nothing is saved here.
    if (m_bMethodLoaded) {
        m_method.m_peeksPage.CopyFrom(m_peaksPage);
        if (m_method.SaveMethod()) {
            const wxString method = m_passport.m_strMethod;
            ReloadMethodEverywhere(&method, false);
        }
    } else {
        GetCurrentMethod().m_peeksPage.CopyFrom(m_peaksPage);
    }
}

void CChromatogram::OnAutoMarking() {
    m_peaksPage.CopyFrom(SettingsMethod().m_peeksPage);
    // Cancelling the dialog leaves the peaks and the stored method as they were; only m_peaksPage
    // has been refreshed. When the dialog is switched off, marking goes ahead with the method's
    // own settings.
    if (GetProgrammSetup().GetCheckViewAutoMark() && !EditPeaksPage(m_peaksPage)) return;
    StoreMarkingPage();
    AutoMark(kWholeFrom, kWholeTo);
    UpdateAllViews();
}

// ---- Filtering -------------------------------------------------------------------------

void CChromatogram::OnFilter() {
    m_filteringPage.CopyFrom(SettingsMethod().m_filteringPage);
    if (!EditFilteringPage(m_filteringPage)) return;
    // Subtraction and filtering are independent, and one call can do both. Subtraction runs first,
    // so the filter then follows it. Cancelling the dialog above skips both.
    if (m_filteringPage.m_bSubtractZero) {
        SetModifiedFlag();
        m_bFiltered = true;
        SubtractZeroChromatogram(m_filteringPage.m_strZeroFile);
    }
    if (m_filteringPage.m_nFilterKind != 0) {
        if (!m_bMethodLoaded) GetCurrentMethod().m_filteringPage.CopyFrom(m_filteringPage);
        SetModifiedFlag();
        m_bFiltered = true;
        ApplyFilter();
    }
}

// ---- Peaks ---------------------------------------------------------------------------------

void CChromatogram::DeleteAllPeaks() {
    // Noted before the clearing, because afterwards the list is empty in either case and the
    // document would never be flagged as modified.
    const bool had = !m_peaks.empty();
    m_peaks.clear();
    UpdateAllViews();
    if (had) SetModifiedFlag();
}

void CChromatogram::DeleteUnrecognizedPeaks() {
    bool deleted = false;
    for (int i = 0; i < m_peaks.GetCount();) {
        if (m_peaks[static_cast<size_t>(i)].m_strName.empty()) {
            // The index stays put after a deletion because the next peak moves into this place.
            // With names A, none, none, B, index 1 is deleted twice and then holds B. The loop
            // relies on DeletePeak shortening the list by one.
            m_peaks.DeletePeak(i, true, true);
            deleted = true;
        } else {
            ++i;
        }
    }
    UpdateAllViews();
    if (deleted) SetModifiedFlag();
}

void CChromatogram::CopyConcentrationsFrom(const std::vector<wxString>& paths) {
    for (const wxString& path : paths) {
        CChromatogram other;
        // A file that fails to open is skipped and the rest are still used. Paths are taken in
        // order, so if two files name the same component, the later one's concentration stays.
        if (!other.OpenFile(path)) continue;
        for (const cmpeek& source : other.m_peaks) {
            if (source.m_strName.empty()) continue;
            for (cmpeek& p : m_peaks)
                if (!p.m_strName.empty() && cp1251::EqualsNoCase(p.m_strName, source.m_strName))
                    p.m_dConc = source.m_dConc;
        }
    }
    m_peaks.Recalculate();
    UpdateAllViews();
    SetModifiedFlag();
}

wxString CChromatogram::GetExternalComponentHistory() const {
    wxString name;
    CRegKey key;
    // The value is named after the method, so one component name is remembered per method. The
    // result is empty when there is no method or the key cannot be opened.
    if (!m_passport.m_strMethod.empty() && key.Open(CSettingsStore::User(), HistoryKey()))
        RegReadString(name, key, m_passport.m_strMethod);
    return name;
}

void CChromatogram::AddExternalComponent(const wxString& name, double concentration) {
    CRegKey key;
    if (!m_passport.m_strMethod.empty() && key.Create(CSettingsStore::User(), HistoryKey()))
        RegWriteString(key, m_passport.m_strMethod, name);
    cmpeek peak;
    peak.m_strName = name;
    peak.m_dConc = concentration;
    // The count is read before the peak is appended, so numbering is zero-based: with three peaks
    // present, the new one gets 3.
    peak.m_nNumber = m_peaks.GetCount();
    m_peaks.push_back(peak);
    m_peaks.RelinkPeaks();
    m_peaks.Recalculate();
    UpdateAllViews();
    SetModifiedFlag();
}

bool CChromatogram::ConvertVolumeToMass() { return ConvertShares(true); }
bool CChromatogram::ConvertMassToVolume() { return ConvertShares(false); }

// Works in two passes, because the second overwrites the concentrations the total is summed from.
// To mass, 40 at density 2 and 60 at density 1 total 140 and become 80/140 and 60/140. To volume,
// 80 and 60 at the same densities total 40 + 60 = 100 and become 0.4 and 0.6. An unreadable
// density list returns false before anything changes.
bool CChromatogram::ConvertShares(bool toMass) {
    std::vector<Density> densities;
    if (!ReadDensities(densities)) return false;
    // Every pair of the list that names the peak counts (names compared as written).
    const auto usable = [toMass](const Density& d) { return toMass || d.value != 0.0; };
    double total = 0.0;
    for (const cmpeek& p : m_peaks) {
        if (p.m_strName.empty()) continue;
        for (const Density& d : densities)
            if (d.name == p.m_strName && usable(d)) total += toMass ? p.m_dConc * d.value : p.m_dConc / d.value;
    }
    for (cmpeek& p : m_peaks) {
        if (p.m_strName.empty()) continue;
        bool changed = false;
        for (const Density& d : densities) {
            if (d.name != p.m_strName || !usable(d) || total == 0.0) continue;
            p.m_dConc = toMass ? p.m_dConc * d.value / total : p.m_dConc / (d.value * total);
            changed = true;
        }
        // A named peak without a usable density ends at zero, as does every named peak when the
        // total is zero. Unnamed peaks keep their value.
        if (!changed) p.m_dConc = 0.0;
    }
    m_peaks.Recalculate();
    UpdateAllViews();
    SetModifiedFlag();
    return true;
}

// ---- The method -------------------------------------------------------------------------------

void CChromatogram::OnEditMethod() {
    if (!m_bMethodLoaded) return;
    FinishMethodEdit(m_method);
}

void CChromatogram::FinishMethodEdit(CMethodSheet& sheet) {
    // The address comparison tells the chromatogram's own method from a temporary copy, and the
    // editor gets a different second argument for each. Any result other than the two below
    // reloads nothing, so a copy's unsaved changes vanish with it.
    const int result = EditMethodSheet(sheet, &sheet == &m_method ? 0 : 4);
    const wxString method = m_passport.m_strMethod;
    if (result == CMethodSheet::ResultSaved)
        ReloadMethodEverywhere(&method, true);
    else if (result == CMethodSheet::ResultSavedAs)
        ReloadMethodEverywhere(nullptr, true);
}

// Gives the AddTo functions a separate sheet read from the method file, so their additions do not
// touch m_method. It returns null unless this is a calibration with a loaded method.
std::unique_ptr<CMethodSheet> CChromatogram::LoadMethodCopy() {
    if (!IsCalibration() || !m_bMethodLoaded) return nullptr;
    auto sheet = std::make_unique<CMethodSheet>();
    if (!sheet->LoadMethod(m_passport.m_strMethod)) {
        // After a failed load the method counts as not loaded, so StoreMarkingPage, for example,
        // turns to the current method instead.
        m_bMethodLoaded = false;
        return nullptr;
    }
    return sheet;
}

bool CChromatogram::AddPeaksToMethod() {
    std::unique_ptr<CMethodSheet> sheet = LoadMethodCopy();
    if (!sheet) return false;
    // Only named peaks become components; the user hears of the others.
    int unnamed = 0;
    for (const cmpeek& p : m_peaks) {
        if (p.m_strName.empty())
            ++unnamed;
        else
            sheet->AddComponentFromPeak(p.Reading());
    }
    if (unnamed > 0) {
        // With no peaks at all, unnamed is 0, so no message appears and the editor still opens.
        // With three peaks and one unnamed, the message reports 1 and two are added.
        const bool none = unnamed == static_cast<int>(m_peaks.size());
        TalveroMessageBox(
            (none ? U("Ни у одного пика нет названия компонента: в метод нечего добавить.")
                  : U("Пиков без названия компонента (в метод не добавлены): ") + FormatC("%d.", unnamed)) +
                U("\nНазовите пики: «Изменение компонента» или столбец «Компонент» таблицы пиков."),
            MB_OK | MB_ICONINFORMATION);
        if (none) return false;
    }
    FinishMethodEdit(*sheet);
    // True means the editor was shown, not that the user saved the method.
    return true;
}

bool CChromatogram::AddCalibrationLevelToMethod() {
    std::unique_ptr<CMethodSheet> sheet = LoadMethodCopy();
    if (!sheet) return false;
    sheet->AddCalibrationLevel(m_peaks.Readings(), m_passport.m_dVolume, m_passport.m_dDilution,
                               m_passport.m_timeAnalysis, GetPathName());
    FinishMethodEdit(*sheet);
    return true;
}

bool CChromatogram::AddReferencePeaksToMethod() {
    std::unique_ptr<CMethodSheet> sheet = LoadMethodCopy();
    if (!sheet) return false;
    for (const cmpeek& p : m_peaks) {
        if (!p.m_nReference) continue;
        // A component already in the method is updated in place, and only its reference mark,
        // index and retention time change. A missing one is added from the peak.
        if (CComponent* c = sheet->FindComponent(p.m_strName)) {
            c->m_bReference = 1;
            c->m_dIndex = p.GetIndex();
            c->m_dRetTime = p.m_dTime;
        } else {
            sheet->AddComponentFromPeak(p.Reading());
        }
    }
    FinishMethodEdit(*sheet);
    return true;
}

// ---- The journal ----------------------------------------------------------------------------

bool CChromatogram::CheckAnalysisInDatabase() {
    try {
        CAnalysSet set;
        const CSqlQuery query = CAnalysSet::ByKey(m_passport.m_nAnalysisKey);
        set.Open(CDaoRecordset::dbOpenSnapshot, &query);
        const bool found = !set.IsEOF();
        set.Close();
        if (!found) {
            // The key is cleared only when the query succeeded and found no record. A database
            // error also returns false but keeps the key, since it does not show that the record
            // is gone.
            m_passport.m_nAnalysisKey = 0;
            SetModifiedFlag();
        }
        return found;
    } catch (const CDaoException& e) {
        e.ReportError();
        return false;
    }
}

bool CChromatogram::SaveToDatabase() {
    // The flag is raised just for this one save and lowered again after it. The outcome is reset
    // first so that a result from an earlier save cannot be reported.
    m_bStoreResults = 1;
    m_lastStore = CStoreOutcome();
    const bool saved = SaveThroughFramework();
    m_bStoreResults = 0;
    const std::string name = GetOwnName().utf8_string();
    wxString text;
    if (m_lastStore.stored) {
        text = FormatC("Анализ «%s» сохранён в базе данных под номером %d", name.c_str(), m_passport.m_nAnalysisKey);
        GetLogger().Printf(". %s", text.utf8_str().data());
    } else if (!m_lastStore.error.empty()) {
        // (The failure itself is in the work log already, with its reason.)
        text = FormatC("Анализ «%s» не сохранён в базе данных: %s", name.c_str(), m_lastStore.error.utf8_str().data());
    } else {
        text = FormatC("Анализ «%s» не сохранён в базе данных: файл хроматограммы не выбран", name.c_str());
        GetLogger().Printf("~ %s", text.utf8_str().data());
    }
    // (The status line has one line.)
    text.Replace("\r\n", " ");
    text.Replace("\n", " ");
    ShowStatusMessage(text);
    // This is the result of the file save; whether the analysis reached the database is told only
    // by the message.
    return saved;
}

// ---- Deletion -----------------------------------------------------------------------------------

bool CChromatogram::DeleteChromatogramFile() {
    // Everything needed after closing is copied first: closing may destroy
    // this chromatogram.
    const wxString path = GetPathName();
    // False covers a chromatogram without a file, a refusal and a failed move. In the last case
    // the document is already closed.
    if (path.empty()) return false;
    if (TalveroMessageBox(FormatMessageStr(IDS_DELETE_FILE, path), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return false;
    // From here on only local variables may be used, no members.
    CloseDocument();
    wxString error;
    if (DeleteToRecycleBin(path, &error)) return true;
    const wxScopedCharBuffer p = path.utf8_str();
    const wxScopedCharBuffer why = error.utf8_str();
    TalveroMessageBox(FormatC("Не удалось переместить файл \"%s\" в корзину.\n%s", p.data(), why.data()), MB_OK);
    GetLogger().Printf("! Файл %s не перемещён в корзину: %s", p.data(), why.data());
    return false;
}
