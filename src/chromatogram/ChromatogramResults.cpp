// The chromatogram as an analysis of the journal: its row in Analyses and
// one row of Results per component, written together or not at all, then
// the key of a new row into the file; and the results of saves that did not
// finish (chromatogram/PendingResults.h).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <wx/filefn.h>
#include <wx/utils.h>

#include "base/ErrnoText.h"
#include "base/FileUtil.h"
#include "base/Logger.h"
#include "base/NumberFormat.h"
#include "base/ProgrammSetup.h"
#include "base/Prompt.h"
#include "base/StringTable.h"
#include "chromatogram/Chromatogram.h"
#include "chromatogram/PendingResults.h"
#include "db/DaoDatabase.h"
#include "db/RecordSets.h"

namespace {

wxString OrNone(const wxString& text) { return text.empty() ? LoadStr(IDS_NONE_NAME) : text; }

// Why the system does not let the file be read through: 0 when every byte of
// it can be read (what it holds is then the question), else the error number.
int ReadFailure(const wxString& path) {
    const int fd = ::open(FsPath(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return errno;
    int err = 0;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) continue;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) err = errno;
        break;
    }
    ::close(fd);
    // A folder in the file's place holds no chromatogram.
    return err == EISDIR ? 0 : err;
}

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

// The row an earlier save of this file committed before the file got its
// key (the program ended in between); 0 when there is none.
int32_t RowOfInterruptedSave(CDaoDatabase& db, const CPassport& p) {
    CDbStatement st(db.Handle(),
                    CSqlQuery{"SELECT max(KeyAnalys) FROM Analyses WHERE \"Date\" = ? AND AnDate = ? AND FileName = ?",
                              {DbDateValue(wxDateTime(static_cast<time_t>(p.m_timeSampling))),
                               DbDateValue(wxDateTime(static_cast<time_t>(p.m_timeAnalysis))),
                               CDbValue{JournalFileName(p.m_strFileName)}}});
    if (!st.Step()) return 0;
    const CDbValue key = st.Column(0);
    const auto* value = std::get_if<int64_t>(&key);
    return value ? static_cast<int32_t>(*value) : 0;
}

}  // namespace

bool CChromatogram::StoreResults(bool afterInterruptedSave, wxString& error) {
    CPassport& p = m_passport;
    const int32_t keyBefore = p.m_nAnalysisKey;
    const bool uncheckedBefore = p.IsAnalysisKeyUnchecked();
    CDaoDatabase& db = GetSharedDatabase();
    bool fileNeedsKey = false;
    try {
        CDbTransaction transaction(db);
        // A key read while no journal could check it may name another
        // analysis by now.
        if (p.IsAnalysisKeyUnchecked()) p.ValidateAnalysisKey();
        if (p.m_nAnalysisKey == 0 && afterInterruptedSave) {
            p.m_nAnalysisKey = RowOfInterruptedSave(db, p);
            fileNeedsKey = p.m_nAnalysisKey != 0;
        }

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
            fileNeedsKey = true;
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
        transaction.Commit();
    } catch (const CDaoException& e) {
        // Nothing of the analysis was stored: the chromatogram keeps the key
        // it had, in memory and in its file.
        p.m_nAnalysisKey = keyBefore;
        p.m_bKeyUnchecked = uncheckedBefore;
        error = e.GetErrorMessage();
        return false;
    }
    if (!fileNeedsKey) return true;

    // The key goes into the file only once the journal has its row: a key
    // in a file is never one the journal could hand out again.
    const int32_t key = p.m_nAnalysisKey;
    if (p.WriteToChromatogramFile(p.m_strFileName)) return true;
    // The row goes again, or the next save would store the analysis twice.
    // Should that fail too, the record of the save stays and the row is found
    // by its file at the next store.
    try {
        CDbTransaction transaction(db);
        db.Execute(CSqlQuery{"DELETE FROM Analyses WHERE KeyAnalys = ?", {CDbValue{int64_t{key}}}});
        transaction.Commit();
    } catch (const CDaoException& e) {
        GetLogger().Printf("! Анализ %d хроматограммы %s не удалён из журнала: %s", key,
                           p.m_strFileName.utf8_string().c_str(), e.GetErrorMessage().utf8_string().c_str());
    }
    p.m_nAnalysisKey = keyBefore;
    p.m_bKeyUnchecked = uncheckedBefore;
    error = FormatC("Номер анализа не записан в файл хроматограммы \"%s\": анализ не сохранён в базе данных.",
                    p.m_strFileName.utf8_string().c_str());
    return false;
}

bool CChromatogram::SaveResultsToDatabase() {
    CPendingResults pending;
    MarkPendingResults(pending, m_passport.m_strFileName);
    return SaveResultsToDatabase(pending);
}

bool CChromatogram::SaveResultsToDatabase(CPendingResults& pending) {
    CPassport& p = m_passport;
    wxString error;
    // Results the journal refused before may have been stored meanwhile from
    // the record that refusal left (another copy of the program starting):
    // their row is then found by the file, as after an interrupted save.
    if (StoreResults(pending.WasLeftOver() || m_bResultsPending != 0, error)) {
        pending.Clear();
        m_bResultsPending = 0;
        m_lastStore = {true, wxString()};
        return true;
    }
    m_lastStore = {false, error};
    // The record stays: should the chromatogram not be saved again, the next
    // start stores its results.
    pending.Keep();
    m_bResultsPending = 1;
    SetModifiedFlag();
    GetLogger().Printf("! Анализ %s не сохранён в базе данных: %s", p.m_strFileName.utf8_string().c_str(),
                       error.utf8_string().c_str());
    TalveroMessageBox(FormatC("Хроматограмма %s сохранена, но её результаты не записаны в журнал анализов:\n%s\n\n"
                              "Результаты будут записаны в журнал при следующем сохранении хроматограммы.",
                              p.m_strFileName.utf8_string().c_str(), error.utf8_string().c_str()),
                      MB_OK | MB_ICONWARNING);
    return false;
}

void CChromatogram::MarkPendingResults(CPendingResults& pending, const wxString& path) {
    wxString error;
    if (!pending.Mark(path, &error))
        GetLogger().Printf("* Хроматограмма %s: сохранение не отмечено в папке %s (%s); если программа прервётся до "
                           "записи результатов, журнал анализов их не получит",
                           path.utf8_string().c_str(), CPendingResults::Folder().utf8_string().c_str(),
                           error.utf8_string().c_str());
}

void CChromatogram::StoreResultsOfInterruptedSave(const wxString& path) {
    CPendingResults pending;
    if (!pending.TakeLeftOverOf(path)) return;
    const wxScopedCharBuffer name = path.utf8_str();
    wxString error = U("журнал анализов не открыт");
    CDaoDatabase& db = GetSharedDatabase();
    if (db.IsOpen()) {
        // Opening does not wait for a journal that another program holds.
        const CDbQuickScope quick(db);
        if (StoreResults(true, error)) {
            pending.Clear();
            GetLogger().Printf(". Результаты хроматограммы %s записаны в журнал анализов (анализ %d): её сохранение "
                               "не было завершено",
                               name.data(), m_passport.m_nAnalysisKey);
            return;
        }
    }
    pending.Keep();
    m_bResultsPending = 1;
    GetLogger().Printf("! Результаты хроматограммы %s не записаны в журнал анализов: %s. Они будут записаны при её "
                       "сохранении или следующем открытии",
                       name.data(), error.utf8_string().c_str());
}

void StoreInterruptedResults() {
    // A file the system cannot reach or read just now (a share not mounted, a
    // folder without permission, a failing disk) keeps its record: its
    // results are stored once it can be read. The record goes only with a
    // file that is not there in a folder that is, or that holds no
    // chromatogram.
    const auto unreachable = [](const char* name, int err) {
        GetLogger().Printf("! Хроматограмма %s недоступна: %s. Её результаты не записаны в журнал анализов; они "
                           "будут записаны при её открытии или следующем запуске программы",
                           name, ErrnoText(err).utf8_str().data());
    };
    for (CPendingLeftOver& left : CPendingResults::TakeLeftOver()) {
        const wxScopedCharBuffer name = left.file.utf8_str();
        struct stat st {};
        if (::stat(FsPath(left.file).c_str(), &st) != 0) {
            const int err = errno;
            if (err == ENOENT && wxDirExists(wxPathOnly(left.file))) {
                // Ended before the file was written: nothing of it was saved.
                GetLogger().Printf("* Сохранение хроматограммы %s прервалось до записи файла", name.data());
                left.record.Clear();
            } else {
                unreachable(name.data(), err);
                left.record.Keep();
            }
            continue;
        }
        CChromatogram c;
        if (!c.ReadStg(left.file)) {
            if (const int err = ReadFailure(left.file)) {
                unreachable(name.data(), err);
                left.record.Keep();
            } else {
                GetLogger().Printf("! Хроматограмма %s не читается: файл повреждён или это не файл хроматограммы. Её "
                                   "результаты не записаны в журнал анализов",
                                   name.data());
                left.record.Clear();
            }
            continue;
        }
        // As the file is opened: with the method its passport names.
        c.ReloadMethod(nullptr, false);
        wxString error = U("журнал анализов не открыт");
        CDaoDatabase& db = GetSharedDatabase();
        bool stored = false;
        if (db.IsOpen()) {
            // The start does not wait for a journal that another program holds.
            const CDbQuickScope quick(db);
            stored = c.StoreResults(true, error);
        }
        if (stored) {
            left.record.Clear();
            GetLogger().Printf(". Результаты хроматограммы %s записаны в журнал анализов (анализ %d): её сохранение "
                               "не было завершено",
                               name.data(), c.GetPassport().m_nAnalysisKey);
        } else {
            left.record.Keep();
            GetLogger().Printf("! Результаты хроматограммы %s не записаны в журнал анализов: %s. Они будут записаны при "
                               "её открытии или следующем запуске программы",
                               name.data(), error.utf8_string().c_str());
        }
    }
}
