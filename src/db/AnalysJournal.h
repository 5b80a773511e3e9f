// The analysis journal as the journal windows work on it: the search and the
// rows of the grid of analyses found, adding an analysis by hand, and deleting
// analyses together with their chromatogram files.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include <wx/datetime.h>
#include <wx/string.h>

#include "base/ColorRef.h"
#include "db/RecordSets.h"

// The background of a grid row whose analysis has a chromatogram file.
inline constexpr COLORREF kAnalysWithFileColour = RGB(255, 255, 191);
// The most analyses one search shows.
inline constexpr int kAnalysSearchLimit = 1000;

// Sampling dates as the journal windows show and read them: "%d.%m.%Y %H:%M:%S".
wxString FormatJournalDate(const wxDateTime& t);  // empty for no date
// Reads "dd.mm.yyyy", "dd.mm.yyyy hh:mm" or "dd.mm.yyyy hh:mm:ss" (blanks
// around allowed). An empty text is no date (an invalid t). False for any
// other text or an impossible date.
bool ParseJournalDate(const wxString& text, wxDateTime& t);

// The criteria a search starts with: every day from the start of 1970 to
// today, any station, point, method and operator.
CAnalysSearch DefaultAnalysSearch();

// Adds an analysis to an updatable set, made its current row. With criteria,
// the station, point, method and operator that they name (where not empty)
// go into it; everything else stays empty. Throws CDaoException.
void AddAnalysis(CAnalysSet& set, const CAnalysSearch* criteria = nullptr);

// Deletes analyses and, as the operator agrees, their chromatogram files.
// The question about the files (string 199) is asked once, at the first
// analysis that names a file, and its answer holds for every further one.
class CAnalysDeletion {
public:
    // Deletes the current analysis row of the set and, when it names a file
    // and the operator agrees, the file. A database or file error is shown
    // with its message. False when the analysis row is still there.
    bool DeleteCurrent(CAnalysSet& set);

private:
    int m_nFileAnswer = 0;  // the answer to 199; 0 before it was asked
};

// The analyses that the journal grid shows: the result of the last search
// with its criteria.
class CAnalysJournal {
public:
    using RowTexts = std::array<wxString, 7>;

    explicit CAnalysJournal(CDaoDatabase* pDatabase = nullptr);

    // Runs the search with the criteria; the set holds the analyses found,
    // in the order of their sampling dates. Throws CDaoException.
    void Search();
    // The result holds exactly as many analyses as a search shows at most.
    bool AtLimit() const;
    // The seven columns of the grid for the current analysis of a set: date
    // of sampling, station, point, sample, method, operator, comment.
    static RowTexts Texts(const CAnalysSet& set);
    static bool HasFile(const CAnalysSet& set) { return !set.m_FileName.empty(); }

    // Makes the analysis with that key current; false when the result has none.
    bool Seek(int32_t key);
    // Adds an analysis with the station, point, method and operator of the
    // criteria and makes it current; its key.
    int32_t AddNew();
    // The delete command: asks string 197 once; on Yes deletes the analyses
    // of the keys in the order given (the grid gives them from its last row
    // up), asking 199 as CAnalysDeletion does; an error of one analysis is
    // shown and the next one goes on. The keys of the analyses deleted.
    std::vector<int32_t> DeleteAnalyses(const std::vector<int32_t>& keys);

    CAnalysSet& Set() { return m_set; }

    CAnalysSearch m_criteria;

private:
    CAnalysSet m_set;
};
