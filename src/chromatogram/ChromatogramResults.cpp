// The chromatogram as an analysis of the journal: its row in Analyses and
// one row of Results per component, written together or not at all.
#include <wx/utils.h>

#include "base/Logger.h"
#include "base/NumberFormat.h"
#include "base/ProgrammSetup.h"
#include "base/Prompt.h"
#include "base/StringTable.h"
#include "chromatogram/Chromatogram.h"
#include "db/DaoDatabase.h"
#include "db/RecordSets.h"

namespace {

wxString OrNone(const wxString& text) { return text.empty() ? LoadStr(IDS_NONE_NAME) : text; }

// The file name as the journal keeps it. A journal on a network share
// (\\server\share\...) is read from other computers, so the file is named
// through this computer's share of its drive: C:\Data\x.stg on PC1 becomes
// \\PC1\C\Data\x.stg.
wxString JournalFileName(const wxString& file) {
    if (!GetProgrammSetup().GetPathSaveDb().StartsWith("\\\\")) return file;
    wxString rest = file;
    if (rest.length() >= 2) rest.erase(1, 1);
    return "\\\\" + wxGetHostName().Left(255) + "\\" + rest;
}

// Sets the analysis row's columns; the dates only for a new row.
void FillAnalysis(CAnalysSet& set, const CPassport& p, bool isNew) {
    if (isNew) {
        set.m_Date = wxDateTime(static_cast<time_t>(p.m_timeSampling));
        set.m_AnDate = wxDateTime(static_cast<time_t>(p.m_timeAnalysis));
    }
    set.m_Method = p.m_strMethod;
    set.m_Operator = p.m_strOperator;
    set.m_Place = OrNone(p.m_strPlace);
    set.m_Station = OrNone(p.m_strStation);
    set.m_Comment = p.m_strComment;
    set.m_Sample = p.m_strSample;
    set.m_FileName = JournalFileName(p.m_strFileName);
}

}  // namespace

bool CChromatogram::SaveResultsToDatabase() {
    CPassport& p = m_passport;
    const int32_t keyBefore = p.m_nAnalysisKey;
    const bool uncheckedBefore = p.IsAnalysisKeyUnchecked();
    bool fileHasKey = false;
    try {
        CDaoDatabase& db = GetSharedDatabase();
        CDbTransaction transaction(db);
        // A key read while no journal could check it may name another
        // analysis by now.
        if (p.IsAnalysisKeyUnchecked()) p.ValidateAnalysisKey();

        // The analysis row: the one of the key, or a new one when there is
        // no key or its row was deleted meanwhile.
        CAnalysSet analysis(&db);
        bool isNew = p.m_nAnalysisKey == 0;
        if (!isNew) {
            const CSqlQuery byKey = CAnalysSet::ByKey(p.m_nAnalysisKey);
            analysis.Open(CDaoRecordset::dbOpenDynaset, &byKey);
            if (analysis.IsEOF()) {
                analysis.Close();
                p.m_nAnalysisKey = 0;
                isNew = true;
            } else {
                analysis.Edit();
            }
        }
        if (isNew) {
            analysis.Open(CDaoRecordset::dbOpenDynaset, nullptr, CDaoRecordset::dbAppendOnly);
            analysis.AddNew();
        }
        FillAnalysis(analysis, p, isNew);
        analysis.Update();
        if (isNew) {
            analysis.SetBookmark(analysis.GetLastModifiedBookmark());
            p.m_nAnalysisKey = analysis.m_KeyAnalys;
        }
        analysis.Close();
        const int32_t key = p.m_nAnalysisKey;

        // The results: a row per name, updated when the analysis has it.
        CResultSet results(&db);
        results.m_QueryAnalys = key;
        results.Open();
        const auto store = [&results, key](const wxString& name, double value) {
            if (results.FindFirst("Parametr", name)) {
                results.Edit();
            } else {
                results.AddNew();
                results.m_Analys = key;
                results.m_Parametr = name;
            }
            results.m_Value = value;
            results.Update();
        };
        if (IsCalibration() || !m_bMethodLoaded) {
            for (const cmpeek& peak : m_peaks)
                if (!peak.m_strName.empty()) store(peak.m_strName, peak.m_dConc);
        } else {
            // Every component of the method; one not found records 0.
            for (const CComponent& c : m_method.m_calcPage.m_components) {
                if (c.m_strName.empty()) continue;
                const int i = FindPeakByName(c.m_strName);
                store(c.m_strName, i >= 0 ? m_peaks[static_cast<size_t>(i)].m_dConc : 0.0);
            }
        }
        results.Close();

        // A new row's key goes into the file before the rows are committed.
        if (isNew) {
            if (!p.WriteToChromatogramFile(p.m_strFileName))
                throw CDaoException(0, FormatC("Номер анализа не записан в файл хроматограммы \"%s\": "
                                               "анализ не сохранён в базе данных.",
                                               p.m_strFileName.utf8_string().c_str()));
            fileHasKey = true;
        }
        transaction.Commit();
    } catch (const CDaoException& e) {
        // Nothing of the analysis was stored: the chromatogram keeps the key
        // it had, in memory and in its file, and stays modified so that the
        // next save stores it.
        p.m_nAnalysisKey = keyBefore;
        p.m_bKeyUnchecked = uncheckedBefore;
        if (fileHasKey) p.WriteToChromatogramFile(p.m_strFileName);
        m_bResultsPending = 1;
        SetModifiedFlag();
        GetLogger().Printf("! Анализ %s не сохранён в базе данных: %s", p.m_strFileName.utf8_string().c_str(),
                           e.GetErrorMessage().utf8_string().c_str());
        TalveroMessageBox(FormatC("Хроматограмма %s сохранена, но её результаты не записаны в журнал анализов:\n%s\n\n"
                                  "Результаты будут записаны в журнал при следующем сохранении хроматограммы.",
                                  p.m_strFileName.utf8_string().c_str(), e.GetErrorMessage().utf8_string().c_str()),
                          MB_OK | MB_ICONWARNING);
        return false;
    }
    m_bResultsPending = 0;
    return true;
}
