// The analyses found ("Найденные анализы"): a window of its own beside the
// main window, at most one at a time, with the grid of the analyses that the
// current criteria find. From it the operator opens an analysis, its
// chromatogram, adds an analysis, searches again and deletes analyses.
#pragma once
#include <cstdint>

#include "db/AnalysJournal.h"
#include "ui/FormDialog.h"

class CAnalysFindDlg;
class CGridCtrl;
class CGridNotifyEvent;

class CAnalysGridDlg : public CFormDialog {
public:
    enum {
        ID_GRID = 2895,
        ID_DETAILS = 2166,
        ID_NEW = 2087,
        ID_FIND = 2172,
        ID_DELETE = 2086,
        ID_CHROMATOGRAM = 2175,
    };

    // Creates and shows the window with the criteria of find (none: the
    // criteria a search starts with). Only while no grid window exists.
    // parent: null for the main window. The object deletes itself with its window.
    CAnalysGridDlg(wxWindow* parent, const CAnalysFindDlg* find);
    ~CAnalysGridDlg() override;
    // The window goes: from now on there is no grid window.
    bool Destroy() override;

    // Runs the search and fills the grid; the row of the analysis with the
    // key, -1 when it was not found.
    int Refresh(int32_t key);
    // Makes the analysis of a grid row (-1: the first selected row) the
    // current row of the result; false without such a row or analysis.
    bool SeekRow(int row);

    CGridCtrl* GetGrid() const { return m_pGrid; }
    CAnalysJournal& GetJournal() { return m_journal; }

    // The commands of the buttons.
    void OnDetails();
    void OnNew();
    void OnFind();
    void OnDelete();
    void OnChromatogram();

private:
    // Runs the analysis window on the current row of the result, then shows
    // that analysis when the search still finds it.
    void EditCurrent();
    void OnGridNotify(CGridNotifyEvent& event);

    CGridCtrl* m_pGrid;
    CAnalysJournal m_journal;
};

// The one grid window, null while there is none.
extern CAnalysGridDlg* g_pAnalysGridDlg;

// The journal command: brings an existing grid window forward, else asks
// for the criteria and opens the grid window with them.
void RunAnalysJournal();
