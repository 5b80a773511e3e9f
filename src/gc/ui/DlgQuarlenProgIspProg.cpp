/*
 * Edits an evaporator programme held as text: the text is parsed into m_program, shown in fields,
 * and formatted back on saving. Each edit reads all the fields into m_program and recomputes the
 * ramp times and the total, so the program is the one source for both display and output. The
 * dialog keeps a reference to the caller's string, which must outlive it and is written only by a
 * successful save.
 */
#include "gc/ui/DlgQuarlenProgIspProg.h"

#include "gc/QuarlenPageModels.h"
#include "gc/ui/QuarlenPageLayout.h"

#include <vector>

#include <wx/button.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "base/NumberFormat.h"
#include "base/NumberText.h"
#include "base/Prompt.h"
#include "base/StringTable.h"

namespace {

using quarlen_ui::Centred;

size_t At(int i) { return static_cast<size_t>(i); }

// The dialog's trace goes to the debug log only (trace mask "progisp").
void Trace(const wxString& line) { wxLogTrace("progisp", "%s", line); }

}  // namespace

// Leaves the fields empty; RunWithText fills them, so the dialog should be run through it and not
// by ShowModal alone.
DlgQuarlenProgIspProg::DlgQuarlenProgIspProg(wxWindow* parent, wxString& text)
    : wxDialog(parent, wxID_ANY, U("Температурная программа испарителя")), m_text(text) {
    const wxSize valueSize(FromDIP(80), -1);
    auto edit = [&](int id, bool readOnly = false) {
        auto* e = new wxTextCtrl(this, id, wxString(), wxDefaultPosition, valueSize, readOnly ? wxTE_READONLY : 0);
        if (!readOnly)
            e->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
                // While the code itself fills the fields, reading them back would mix old and new
                // values in m_program.
                if (m_bFilling) return;
                ControlsToValues();
                Recompute();
            });
        return e;
    };
    // Each segment's row: its temperature, hold and rate on; between two rows
    // the ramp's duration.
    auto* grid = new wxFlexGridSizer(5, FromDIP(wxSize(6, 3)));
    for (const char* head : {"", "T, °C", "t, мин", "V, °C/мин", "Подъём, мин"})
        grid->Add(new wxStaticText(this, wxID_ANY, U(head)));
    for (int k = 0; k < ProgIspProgram::kSegments; ++k) {
        grid->Add(new wxStaticText(this, wxID_ANY, wxString::Format("%d", k + 1)), Centred());
        grid->Add(edit(kTemp[At(k)]), Centred());
        grid->Add(edit(kHold[At(k)]), Centred());
        if (k < 4) {
            grid->Add(edit(kRate[At(k)]), Centred());
            grid->Add(edit(kRamp[At(k)], true), Centred());
        } else {
            // The last segment has no ramp after it; the two spacers still fill its cells, which
            // keeps the five-column grid in step.
            grid->AddSpacer(0);
            grid->AddSpacer(0);
        }
    }
    auto* total = new wxBoxSizer(wxHORIZONTAL);
    total->Add(new wxStaticText(this, wxID_ANY, U("Общее время работы")), Centred());
    total->Add(edit(IDC_TOTAL, true), Centred().Border(wxLEFT, FromDIP(6)));
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* save = new wxButton(this, wxID_OK, U("Сохранить"));
    buttons->Add(save);
    buttons->Add(new wxButton(this, wxID_CANCEL, U("Отмена")), wxSizerFlags().Border(wxLEFT));
    // The handler does not skip the event, so the dialog's own handling of wxID_OK never runs and
    // a refused number leaves the window open. Cancel has no handler here and closes in the
    // standard way.
    save->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSave(); });

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(grid, wxSizerFlags().Border(wxALL));
    top->Add(total, wxSizerFlags().Border(wxLEFT | wxRIGHT | wxBOTTOM));
    top->Add(buttons, wxSizerFlags().Right().Border(wxALL));
    SetSizerAndFit(top);
}

int DlgQuarlenProgIspProg::RunWithText() {
    Trace(wxString::Format("\nProgIsp Input String: %s", m_text));
    m_program = ParseProgIspProgram(m_text, Trace);
    ValuesToControls();
    // Needed explicitly, because ChangeValue in ValuesToControls sends no text event that would
    // start it.
    Recompute();
    CentreOnParent();
    return ShowModal();
}

wxTextCtrl* DlgQuarlenProgIspProg::Edit(int id) const { return wxStaticCast(FindWindow(id), wxTextCtrl); }

void DlgQuarlenProgIspProg::ValuesToControls() {
    m_bFilling = true;
    // Fifteen significant digits without trailing zeros: 0.1 shows as 0.1, and rounding noise of
    // the double stays out of sight.
    auto show = [this](int id, double v) { Edit(id)->ChangeValue(FormatNoNegativeZero("%.15g", v)); };
    for (int k = 0; k < ProgIspProgram::kSegments; ++k) {
        show(kTemp[At(k)], m_program.temp[At(k)]);
        show(kHold[At(k)], m_program.hold[At(k)]);
        if (k < 4) show(kRate[At(k)], m_program.rate[At(k)]);
    }
    m_bFilling = false;
}

// Disabled fields are read too, so the values of unused segments are kept and return when their
// ramp is used again.
void DlgQuarlenProgIspProg::ControlsToValues() {
    auto take = [this](int id, double& v) { AtofLenient(Edit(id)->GetValue(), v); };
    for (int k = 0; k < ProgIspProgram::kSegments; ++k) {
        take(kTemp[At(k)], m_program.temp[At(k)]);
        take(kHold[At(k)], m_program.hold[At(k)]);
        if (k < 4) take(kRate[At(k)], m_program.rate[At(k)]);
    }
}

// With rates 10, 0, 5, 5 only ramp 0 is used. Segment 2 stays enabled together with its zero rate,
// so the user can raise that rate again; segments 3 to 5 are greyed. The first segment and its
// rate are never disabled here.
void DlgQuarlenProgIspProg::Recompute() {
    const ProgIspTimes times = ComputeProgIspTimes(m_program);
    m_bFilling = true;
    for (int r = 0; r < 4; ++r) {
        // Ramp r leads into segment r + 2, whose fields go with it; the
        // first zero rate leaves the ramps after it unused too.
        const bool used = times.used[At(r)];
        for (int id : {kTemp[At(r + 1)], kHold[At(r + 1)], kRamp[At(r)]}) FindWindow(id)->Enable(used);
        if (r + 1 < 4) FindWindow(kRate[At(r + 1)])->Enable(used);
        const wxString ramp = used ? FormatNoNegativeZero("%.2f", times.ramp[At(r)]) : QuarlenNoValueText();
        // Rewritten only when different, so typing elsewhere does not make the field flicker.
        if (Edit(kRamp[At(r)])->GetValue() != ramp) Edit(kRamp[At(r)])->ChangeValue(ramp);
    }
    const wxString total = FormatNoNegativeZero("%.2f", times.total);
    if (Edit(IDC_TOTAL)->GetValue() != total) Edit(IDC_TOTAL)->ChangeValue(total);
    m_bFilling = false;
}

void DlgQuarlenProgIspProg::OnSave() {
    std::vector<int> ids(kTemp.begin(), kTemp.end());
    ids.insert(ids.end(), kHold.begin(), kHold.end());
    ids.insert(ids.end(), kRate.begin(), kRate.end());
    // The raw texts are checked first, since ControlsToValues would silently keep the old value of
    // a bad field. The first bad one, in the order temperatures, holds, rates, stops the save with
    // the caller's text untouched; disabled fields count as well.
    for (int id : ids)
        if (!IsNumberText(Edit(id)->GetValue())) {
            quarlen_ui::RefuseNoNumber(Edit(id));
            return;
        }
    ControlsToValues();
    m_text = FormatProgIspProgram(m_program);
    Trace(wxString::Format("\nPrintValuesToString: %s", m_text));
    Trace(wxString::Format("\nProgIsp Output String: %s", m_text));
    EndModal(wxID_OK);
}
