// "Установки РГП": one gas channel of the instrument's gas regulators set up
// in a small modal dialog over the channel's record of the General page:
// gas, regulation mode, the gas programme of the programmed modes, column,
// leak test, split coefficient, role and the channel's check. What the
// edits of set points, rates, gas, mode, role, split coefficient and check
// change goes into the record at once (Esc keeps it); hold times and the
// column's values when the dialog is closed with "Закрыть".
#pragma once
#include <array>
#include <vector>

#include <wx/dialog.h>

#include "method/blocks/QuarlenSetGase.h"

class CQuarlen;
class wxCheckBox;
class wxChoice;
class wxComboBox;
class wxStaticText;
class wxTextCtrl;

class DlgQuarlenSetGase : public wxDialog {
public:
    enum : int {
        IDD = 348,
        IDC_GAS = 2423,
        IDC_MODE = 2424,
        IDC_MODE_LABEL = 2783,
        IDC_ROLE = 2425,
        IDC_COLUMN_LENGTH = 2599,
        IDC_COLUMN_LENGTH_LABEL = 2602,
        IDC_COLUMN_ID = 2601,
        IDC_COLUMN_ID_LABEL = 2603,
        IDC_LEAK_TEST = 2840,
        IDC_LEAK_TEST_LABEL = 2841,
        IDC_SPLIT = 2655,
        IDC_SPLIT_LABEL = 2654,
        IDC_CHECK = 2949,
    };
    // Programme rows 1 to 7: label, set point, hold time, rate to the next
    // row and the ramp's duration (row 7 has neither of the last two).
    static constexpr std::array<int, 7> kRowLabel = {2608, 2609, 2614, 2617, 2632, 2641, 2650};
    static constexpr std::array<int, 7> kSetpoint = {2591, 2593, 2595, 2616, 2631, 2640, 2649};
    static constexpr std::array<int, 7> kHold = {2592, 2597, 2623, 2629, 2634, 2643, 2652};
    static constexpr std::array<int, 6> kRate = {2596, 2598, 2618, 2625, 2636, 2645};
    static constexpr std::array<int, 6> kDuration = {2594, 2600, 2619, 2627, 2638, 2647};

    // device and channel: the instrument's gas channel the record is bound
    // to (null without an instrument).
    DlgQuarlenSetGase(wxWindow* parent, QuarlenSetGase& record, CQuarlen* device, int channel);

    // Runs the dialog on the record; whether anything was edited.
    bool RunDialog();

    void UpdateRampDurations();
    void UpdateLayout();
    // The units shown: of the set points and of the rates.
    wxString GetSetpointUnit() const;

private:
    bool ChannelOff() const;
    void TakeChoices();
    void TakeAll();
    void ValuesToControls();
    void OnClose(wxCommandEvent& event);

    QuarlenSetGase& m_record;
    CQuarlen* m_pDevice;
    int m_nChannel;
    bool m_bChanged = false;
    bool m_bFilling = false;
    wxChoice* m_gas;
    wxChoice* m_mode;
    wxComboBox* m_role;
    wxCheckBox* m_check;
    std::array<wxStaticText*, 7> m_setpointUnit{};
    std::array<wxStaticText*, 6> m_rateUnit{};
    // The windows of each programme row and of the lower rows, shown or hidden together.
    std::array<std::vector<wxWindow*>, 7> m_rows;
    std::vector<wxWindow*> m_columnRows, m_leakRow, m_splitRow;
};
