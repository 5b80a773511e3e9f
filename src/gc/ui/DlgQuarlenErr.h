// "Ошибки": why the instrument stopped, its faults, the modules that do not
// answer and, for experienced users, the statistics of the parameter
// exchange, rebuilt on a timer while the page is in front. Device mode only;
// it holds no values.
#pragma once
#include <wx/timer.h>

#include "gc/ui/QuarlenSheetPage.h"

class DlgQuarlenErr : public CQuarlenSheetPage {
public:
    enum : int { IDD = 346, IDC_TEXT = 2340 };

    DlgQuarlenErr(wxWindow* parent, CQuarlenSettingsSheet& sheet);

    void OnSetActive() override;
    bool OnKillActive() override;
    void StopTimer() override { m_timer.Stop(); }
    // The whole text afresh from the instrument; nothing without one.
    void UpdateText();
    const wxTimer& Timer() const { return m_timer; }

private:
    wxTimer m_timer;
};
