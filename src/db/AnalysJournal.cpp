/*
 * Converts journal dates to text and back, and searches, extends and thins out the journal of
 * analyses. The search criteria serve twice: Search builds its query from them, and AddNew copies
 * some of them into the new row. Everything else works on the current row of one shared set, so
 * Seek has to place it before a deletion. The answer about deleting chromatogram files is kept in
 * the deletion object, which lets one question cover a whole batch.
 */
#include "db/AnalysJournal.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/ErrnoText.h"
#include "base/FileUtil.h"
#include "base/NumberFormat.h"
#include "base/Prompt.h"
#include "base/StringTable.h"
#include "db/DbStrings.h"
#include "db/Journal.h"

namespace {

// Reads an unsigned number of 1 to maxDigits digits at pos.
bool ReadNumber(const wxString& s, size_t& pos, size_t maxDigits, int& out) {
    // Reading stops after maxDigits and leaves further digits in place: "123" with a limit of 2
    // gives 12, and the next Expect then fails on the "3". The callers ask for at most 4 digits,
    // so the int cannot overflow.
    out = 0;
    size_t n = 0;
    while (pos < s.length() && n < maxDigits && s[pos] >= '0' && s[pos] <= '9') {
        out = out * 10 + static_cast<int>(s[pos].GetValue() - '0');
        ++pos;
        ++n;
    }
    return n > 0;
}

bool Expect(const wxString& s, size_t& pos, char c) {
    if (pos >= s.length() || s[pos] != c) return false;
    ++pos;
    return true;
}

bool DeleteFile(const wxString& path) {
    if (::unlink(FsPath(path).c_str()) == 0) return true;
    // Saved at once, since the calls that build the message may change errno.
    const int err = errno;
    TalveroMessageBox(FormatMessageStr(IDS_DB_FILE_NOT_DELETED, path, ErrnoText(err)),
                      MB_OK | MB_ICONERROR);
    return false;
}

}  // namespace

wxString FormatJournalDate(const wxDateTime& t) { return t.IsValid() ? t.Format("%d.%m.%Y %H:%M:%S") : wxString(); }

bool ParseJournalDate(const wxString& text, wxDateTime& t) {
    const wxString s = wxString(text).Trim(true).Trim(false);
    // Empty text is a valid entry meaning no date: the result is true with an invalid t, so
    // callers must test IsValid before using it.
    if (s.empty()) {
        t = wxDateTime();
        return true;
    }
    size_t pos = 0;
    int day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
    if (!ReadNumber(s, pos, 2, day) || !Expect(s, pos, '.') || !ReadNumber(s, pos, 2, month) || !Expect(s, pos, '.'))
        return false;
    const size_t yearStart = pos;
    // The year needs exactly four digits, so "1.2.24" is refused rather than given a guessed
    // century.
    if (!ReadNumber(s, pos, 4, year) || pos - yearStart != 4) return false;
    // The time may be left out, which gives midnight, and so may the seconds: "5.3.2024 7:05"
    // reads as 07:05:00. An hour alone, as in "5.3.2024 7", is refused, and so is anything after
    // the time.
    if (pos < s.length()) {
        if (s[pos] != ' ') return false;
        while (pos < s.length() && s[pos] == ' ') ++pos;
        if (!ReadNumber(s, pos, 2, hour) || !Expect(s, pos, ':') || !ReadNumber(s, pos, 2, minute)) return false;
        if (pos < s.length() && (!Expect(s, pos, ':') || !ReadNumber(s, pos, 2, second))) return false;
        if (pos != s.length()) return false;
    }
    // Ranges are tested before the date is built, as wxDateTime expects valid parts. The month is
    // tested before it is used for the length of the month: 29.02.2023 fails because that February
    // has 28 days. On all these failures t keeps its old value.
    if (year < 1 || month < 1 || month > 12 || day < 1 ||
        day > wxDateTime::GetNumberOfDays(static_cast<wxDateTime::Month>(month - 1), year) || hour > 23 ||
        minute > 59 || second > 59)
        return false;
    t = wxDateTime(static_cast<wxDateTime::wxDateTime_t>(day), static_cast<wxDateTime::Month>(month - 1), year,
                   static_cast<wxDateTime::wxDateTime_t>(hour), static_cast<wxDateTime::wxDateTime_t>(minute),
                   static_cast<wxDateTime::wxDateTime_t>(second));
    return t.IsValid();
}

CAnalysSearch DefaultAnalysSearch() {
    CAnalysSearch c;
    // Time 0 is the start of 1970 in UTC. The upper end is the moment of this call and does not
    // move on by itself.
    c.from = wxDateTime(static_cast<time_t>(0));
    c.to = wxDateTime::Now();
    c.top = kAnalysSearchLimit;
    return c;
}

void AddAnalysis(CAnalysSet& set, const CAnalysSearch* criteria) {
    set.AddNew();
    if (criteria) {
        set.m_Method = criteria->method;
        set.m_Place = criteria->place;
        set.m_Station = criteria->station;
        set.m_Operator = criteria->oper;
    }
    set.Update();
    // Update does not leave the new row current, so the bookmark moves there.
    // CAnalysJournal::AddNew relies on this when it reads the key.
    set.SetBookmark(set.GetLastModifiedBookmark());
}

// ---------------------------------------------------------------- deletion

bool CAnalysDeletion::DeleteCurrent(CAnalysSet& set) {
    wxString file;
    try {
        // Read before the deletion, after which the fields of the row are no longer available.
        file = set.m_FileName;
        set.Delete();
    } catch (const CDaoException& e) {
        e.ReportError();
        return false;
    }
    if (file.empty()) return true;
    // 0 means not asked yet. The question comes only after a row with a file name was deleted, and
    // its answer holds for later rows handled by the same object.
    if (m_nFileAnswer == 0)
        m_nFileAnswer = TalveroMessageBox(LoadStr(IDS_ASK_DELETE_CHROMATOGRAMS), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    // A file that cannot be deleted shows its own message but does not change the result, because
    // the row is already gone.
    if (m_nFileAnswer == IDYES) DeleteFile(file);
    return true;
}

// ---------------------------------------------------------------- journal

CAnalysJournal::CAnalysJournal(CDaoDatabase* pDatabase) : m_criteria(DefaultAnalysSearch()), m_set(pDatabase) {}

void CAnalysJournal::Search() {
    // The set is closed so that it can take a new query. The current row is lost with it; a caller
    // that wants it back has to Seek its key.
    m_set.Close();
    // Rows that another program added or renamed meanwhile get their keys first.
    CDaoDatabase& db = *m_set.m_pDatabase;
    FillStationKeysIfAny(db);
    const CSqlQuery query = CAnalysSet::Search(m_criteria, HasStationKeys(db));
    m_set.Open(CDaoRecordset::dbOpenDynaset, &query);
}

// A full result suggests that more rows may match, but it is also true when exactly that many
// exist.
bool CAnalysJournal::AtLimit() const { return m_set.IsOpen() && m_set.GetRecordCount() == m_criteria.top; }

CAnalysJournal::RowTexts CAnalysJournal::Texts(const CAnalysSet& set) {
    return {FormatJournalDate(set.m_Date), set.m_Station, set.m_Place,  set.m_Sample,
            set.m_Method,                  set.m_Operator, set.m_Comment};
}

bool CAnalysJournal::Seek(int32_t key) { return m_set.IsOpen() && m_set.FindFirst("KeyAnalys", key); }

int32_t CAnalysJournal::AddNew() {
    AddAnalysis(m_set, &m_criteria);
    return m_set.m_KeyAnalys;
}

std::vector<int32_t> CAnalysJournal::DeleteAnalyses(const std::vector<int32_t>& keys) {
    std::vector<int32_t> deleted;
    if (TalveroMessageBox(LoadStr(IDS_ASK_DELETE_ANALYSES), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return deleted;
    // One object for the whole loop, so the question about the files comes at most once.
    CAnalysDeletion deletion;
    // DeleteCurrent works on the row that Seek made current, so the order matters. Keys not found
    // in the loaded set and rows that failed to delete are left out of the returned list.
    for (int32_t key : keys)
        if (Seek(key) && deletion.DeleteCurrent(m_set)) deleted.push_back(key);
    return deleted;
}
