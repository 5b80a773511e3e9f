// "Клапаны": the valves of the control board's valve block and of the first
// valve board, each with its start position, start channel and switching
// text; every edit goes into the edited block at once. While the page is in
// front and the instrument has a valve available, a timer shows the chosen
// valve's text as the instrument holds it. Without an instrument (method
// editing) all 32 valves are listed.
#pragma once
#include <wx/timer.h>

#include "gc/QuarlenPageModels.h"
#include "gc/ui/QuarlenSheetPage.h"

class wxListBox;

class DlgQuarlenFlap : public CQuarlenSheetPage {
public:
    enum : int {
        IDD = 407,
        IDC_LIST = 2845,
        IDC_POSITION1 = 2287,  // radio "1"
        IDC_POSITION2 = 2046,  // radio "2"
        IDC_CHANNEL = 2846,    // "Старт с каналом"
        IDC_STATE = 2847,      // "Текущее состояние:"
        IDC_TEXT = 2907,       // "Переключения"
    };

    DlgQuarlenFlap(wxWindow* parent, CQuarlenSettingsSheet& sheet);

    void OnSetActive() override;
    bool OnKillActive() override;
    void StopTimer() override { m_timer.Stop(); }
    const wxTimer& Timer() const { return m_timer; }
    // The valve of the selected row, -1 none.
    int ShownValve() const;
    // The instrument's text of the shown valve into "Текущее состояние:".
    void RefreshState();

private:
    void FillList();
    void LoadCurrentValve();
    void StoreCurrentValve();
    void ShowValues();
    void OnSelChange();
    void OnChange();

    wxTimer m_timer;
    wxListBox* m_pList;
    CQuarlenValveList m_valves;
    int m_row = -1;
    CQuarlenValveList::Shown m_shown;
    wxString m_state;
    bool m_bFilling = false;
};
