// "Общие" of the HT300/HT310L and HT3100A sheets, the operator's page: the
// sampler's state (refreshed by a timer while the page is in front), the
// sample list (a click on a row's icon marks the vial for work, a double
// click on its name edits the name) and "Старт", "Стоп" and "Промывка". The
// list writes into the driver at once. What a sheet shows beyond that (its
// columns, what a double click opens) it says itself.
#pragma once
#include <vector>

#include <wx/panel.h>
#include <wx/timer.h>

#include "samplers/ht/HtRun.h"
#include "samplers/ht/HtPages.h"

class CPropertySheetMy;
class wxListCtrl;
class wxListEvent;

class HTMainPage : public wxPanel {
public:
    enum : int {
        IDC_RUN_STATE = 2062,
        IDC_VIAL = 2063,
        IDC_INJECTION = 2064,
        IDC_MODE = 2065,
        IDC_START = 2726,
        IDC_STOP = 2305,
        IDC_WASH = 2307,
        IDC_SAMPLES = 2727,
    };
    // The icons of the list: in work, not in work.
    enum : int { kIconInWork = 0, kIconIdle = 1 };

    // The list's size, and the state label that keeps the page wide enough
    // for the longest text it shows.
    HTMainPage(wxWindow* parent, CPropertySheetMy& sheet, wxSize listSize, int widestId, const wxString& widestText);

    // The buttons work only while the driver is connected (looked at again
    // with every refresh of the state: a link lost while the page shows
    // greys them, and the state says the sampler is not connected).
    virtual void InitPage();
    void EnableButtons();
    void FillSampleList();
    virtual void OnSetActive();
    void OnKillActive();
    bool IsTimerRunning() const { return m_timer.IsRunning(); }
    int TimerPeriod() const { return m_timer.GetInterval(); }
    wxListCtrl* List() const { return m_pList; }
    // The window of the list that takes the mouse (the rows, under the header).
    wxWindow* ListArea() const { return m_pArea; }

protected:
    virtual CHtRun* Driver() const = 0;
    // The columns: a title and a width each (the first holds the name).
    void SetColumns(const std::vector<std::pair<wxString, int>>& columns);
    // The texts of a vial's row, its name first.
    virtual std::vector<wxString> RowTexts(const CHtRun::Vial& vial, int index) const = 0;
    // The state texts; then, with the driver, what else a sheet shows.
    virtual void ShowStatus();
    virtual void AfterStatus(CHtRun& driver, const HTLiveTexts& texts) {
        (void)driver;
        (void)texts;
    }
    // A double click on a row: true when the sheet took it (else, on the
    // name, the name is edited in place).
    virtual bool OnRowActivated(int row) {
        (void)row;
        return false;
    }

    CPropertySheetMy& m_sheet;
    wxListCtrl* m_pList;
    wxWindow* m_pArea;
    wxTimer m_timer;
    bool m_bEditing = false;

private:
    void OnAreaDown(wxMouseEvent& event);
    void OnAreaDoubleClick(wxMouseEvent& event);
    void OnBeginEdit(wxListEvent& event);
    void OnEndEdit(wxListEvent& event);

    bool m_bEditAsked = false;
};
