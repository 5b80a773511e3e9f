// "Объединить данные": combines the results of one chromatogram (the source
// table) with hand-entered or stored data for the permanent gases (volume
// percentages), rescales the source to the share the gases leave and
// optionally converts the whole to mass percentages by the densities of the
// substances. What it produces goes to files: the final and the hand-entered
// tables (*.et) and the densities ("Denseness.den" in the program folder).
#pragma once
#include "chromatogram/PeeksTable.h"
#include "method/UnitTable.h"

#include <wx/dialog.h>

class CGridCtrl;
class CGridNotifyEvent;
class wxRadioButton;
class wxStaticText;
class wxTextCtrl;

class UnitTable2 : public wxDialog {
public:
    enum : int {
        IDD = 286,
        IDC_SOURCE = 2274,
        IDC_HAND = 2275,
        IDC_FINAL = 2276,
        IDC_SOURCE_CAPTION = 2198,
        IDC_HAND_CAPTION = 2199,
        IDC_FINAL_CAPTION = 2200,
        IDC_ROWS = 2214,
        IDC_OPEN_SOURCE = 2166,
        IDC_OPEN_SECOND = 2288,
        IDC_ADD_ROWS = 2286,
        IDC_REMOVE_EMPTY = 2173,
        IDC_SAVE_HAND = 2278,
        IDC_SAVE_FINAL = 2280,
        IDC_SAVE_DENSITIES = 2279,
        IDC_RECALCULATE = 2281,
        IDC_VOLUME = 2290,
        IDC_MASS = 2293,
    };

    // The results of one chromatogram read for the merge.
    class CUnitTable2Chrm {
    public:
        // Reads the chromatogram of the file. A document open on that file
        // (letter case ignored) is saved first and its results are taken;
        // otherwise a document made for the read opens the file and goes
        // afterwards. False when the file cannot be read or the open
        // document cannot be saved; the record is then empty.
        bool Load(const wxString& path);

        CPeeksTable m_peaks;
        wxString m_strSample;
    };

    // programFolder: where "Denseness.den" and the "Data" folder lie.
    UnitTable2(wxWindow* parent, const wxString& programFolder);

    // The steps behind the buttons, after their file dialogs.
    // "Открыть исходную таблицу": the chromatogram's peaks become the source table.
    void LoadSource(const wxString& path);
    // "Открыть вторую таблицу": a table file (*.et) or a chromatogram becomes
    // the hand-entered table.
    void LoadSecond(const wxString& path);
    // "Добавить": the number of rows of the edit box, 0 to 255.
    void AddRows();
    void RemoveEmptyRows();
    // The saves; false when nothing was written (told to the user).
    bool SaveHandTable(const wxString& path);
    bool SaveFinalTable(const wxString& path);
    bool SaveDensities();
    // "Перерасчет...".
    void Recalculate();

    CGridCtrl* GetGrid(int id) const;
    CUnitTable GetTable(int id) const;
    void SetTable(int id, const CUnitTable& table);
    wxString GetCaption(int id) const;
    const CDensityMap& GetDensities() const { return m_densities; }

private:
    CGridCtrl* MakeGrid(int id, bool editable);
    void SetCaption(int id, const wxString& text);
    // The file dialogs; empty when cancelled.
    wxString ChooseChromatogram();
    wxString ChooseTableToOpen();
    wxString ChooseTableToSave(const wxString& proposedName);
    // Reports a file that could not be written.
    static void TellNotWritten(const wxString& path, const wxString& error);
    void OnGridNotify(CGridNotifyEvent& event);

    wxString m_strProgramFolder;
    CGridCtrl* m_source = nullptr;
    CGridCtrl* m_hand = nullptr;
    CGridCtrl* m_final = nullptr;
    wxStaticText* m_sourceCaption = nullptr;
    wxStaticText* m_handCaption = nullptr;
    wxStaticText* m_finalCaption = nullptr;
    wxTextCtrl* m_rows = nullptr;
    wxRadioButton* m_volume = nullptr;
    wxRadioButton* m_mass = nullptr;
    int m_nAddRows = 1;
    CDensityMap m_densities;
};
