// "Температурная программа испарителя": the programmable evaporator's
// programme, kept by the Cranes and thermostats page as a text, edited as
// five segments of temperature, hold time and rate with each ramp's
// duration and the total time. "Сохранить" writes the text anew; closing
// otherwise leaves it as it was.
#pragma once
#include <array>

#include <wx/dialog.h>

#include "gc/ProgIspProgramText.h"

class wxTextCtrl;

class DlgQuarlenProgIspProg : public wxDialog {
public:
    enum : int { IDD = 443, IDC_TOTAL = 2248 };
    static constexpr std::array<int, 5> kTemp = {2299, 2230, 2243, 2249, 2263};
    static constexpr std::array<int, 5> kHold = {2300, 2241, 2244, 2250, 2264};
    static constexpr std::array<int, 4> kRate = {2301, 2242, 2247, 2262};
    static constexpr std::array<int, 4> kRamp = {2245, 2246, 2255, 2265};

    DlgQuarlenProgIspProg(wxWindow* parent, wxString& text);

    // Runs the dialog on the text; wxID_OK after "Сохранить", which has
    // rewritten it.
    int RunWithText();

private:
    wxTextCtrl* Edit(int id) const;
    void ValuesToControls();
    // Every field's number into the values (a field without one keeps its value).
    void ControlsToValues();
    void Recompute();
    void OnSave();

    wxString& m_text;
    ProgIspProgram m_program;
    bool m_bFilling = false;
};
