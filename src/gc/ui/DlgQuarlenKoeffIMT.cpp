/*
 * Shows and edits the coefficients of one ИМТ amplifier module and can run its calibration stand.
 * The constructor fills the fields from the module and shows only the parts that its measured
 * supply and modificator allow. A timer refreshes the supply reading while the dialog is open. The
 * two coefficients reach the module only through OK, whereas the supply calibration and the stand
 * act at once, so Cancel does not undo them. The stand run is a polling loop that keeps the
 * interface alive through a progress window.
 */
#include "gc/ui/DlgQuarlenKoeffIMT.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "base/NumberFormat.h"
#include "base/NumberText.h"
#include "base/ProgrammSetup.h"
#include "base/Prompt.h"
#include "base/StringTable.h"
#include "devices/AcquisitionHost.h"
#include "gc/Quarlen.h"
#include "gc/QuarlenDetector.h"
#include "gc/QuarlenGasCalib.h"
#include "ui/ProgressWnd.h"

// Returns 0 without showing anything when the device or module is null; otherwise returns the
// modal result, wxID_OK or wxID_CANCEL. The dialog keeps a reference to the device, so the device
// must outlive the call.
int DlgQuarlenKoeffIMT::RunForModule(wxWindow* parent, CQuarlen* device,
                                     const std::shared_ptr<CQuarlenParts::DevImt>& module) {
    if (!device || !module) return 0;
    DlgQuarlenKoeffIMT dialog(parent, *device, module);
    return dialog.ShowModal();
}

DlgQuarlenKoeffIMT::DlgQuarlenKoeffIMT(wxWindow* parent, CQuarlen& device, std::shared_ptr<CQuarlenParts::DevImt> module)
    : wxDialog(parent, wxID_ANY, U("Настройка ИМТ")), m_device(device), m_module(std::move(module)), m_timer(this) {
    const wxSizerFlags centred = wxSizerFlags().CentreVertical();
    const wxSize field(FromDIP(80), -1);
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* kind = new wxBoxSizer(wxHORIZONTAL);
    kind->Add(new wxStaticText(this, wxID_ANY, U("Модификация усилителя:")), centred);
    kind->Add(new wxStaticText(this, IDC_KIND, wxString()), wxSizerFlags(centred).Border(wxLEFT, 6));
    top->Add(kind, wxSizerFlags().Border(wxALL, 8));

    auto* grid = new wxFlexGridSizer(3, FromDIP(wxSize(8, 4)));
    grid->Add(new wxStaticText(this, wxID_ANY, U("Постоянная времени")), centred);
    grid->Add(new wxTextCtrl(this, IDC_TIME_CONSTANT, wxString(), wxDefaultPosition, field), centred);
    // The grid has three columns, so a row without a button needs a spacer as its third cell;
    // without it the next label would move up into this row.
    grid->AddSpacer(1);
    grid->Add(new wxStaticText(this, wxID_ANY, U("Коэффициент деления")), centred);
    grid->Add(new wxTextCtrl(this, IDC_DIVISION, wxString(), wxDefaultPosition, field), centred);
    grid->AddSpacer(1);
    grid->Add(new wxStaticText(this, IDC_SUPPLY_LABEL, U("Напряжение питания, В")), centred);
    grid->Add(new wxStaticText(this, IDC_SUPPLY, wxString(), wxDefaultPosition, field), centred);
    grid->AddSpacer(1);
    grid->Add(new wxStaticText(this, IDC_SUPPLY_CALIBRATION_LABEL, U("Калибровка 300В")), centred);
    grid->Add(new wxTextCtrl(this, IDC_SUPPLY_CALIBRATION, "0", wxDefaultPosition, field), centred);
    grid->Add(new wxButton(this, IDC_SUPPLY_CALIBRATE, U("Калибровать")), centred);
    top->Add(grid, wxSizerFlags().Border(wxLEFT | wxRIGHT, 8));

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, IDC_STAND, U("Стенд Калибровки")));
    buttons->AddStretchSpacer();
    buttons->Add(new wxButton(this, wxID_OK, "OK"));
    buttons->Add(new wxButton(this, wxID_CANCEL, U("Отмена")), wxSizerFlags().Border(wxLEFT, 4));
    top->Add(buttons, wxSizerFlags().Expand().Border(wxALL, 8));
    SetSizer(top);

    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSupplyCalibrate(); }, IDC_SUPPLY_CALIBRATE);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCalibrate(); }, IDC_STAND);
    // This handler takes the place of wxDialog's own OK handling, so OnOk must end the modal loop
    // itself. Cancel has no handler here and is left to wxDialog.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); }, wxID_OK);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        FindWindow(IDC_SUPPLY)->SetLabel(FormatC("%.3f", m_module->GetSupply300().GetFloat()));
    });

    // Opening.
    static_cast<wxTextCtrl*>(FindWindow(IDC_TIME_CONSTANT))
        ->ChangeValue(FormatNoNegativeZero("%g", m_module->GetTimeConstantParam().GetFloat()));
    static_cast<wxTextCtrl*>(FindWindow(IDC_DIVISION))
        ->ChangeValue(FormatNoNegativeZero("%g", m_module->GetDivisionParam().GetFloat()));
    FindWindow(IDC_KIND)->SetLabel(GetModuleKindText(m_module->GetType(), m_module->GetModificator()));
    const bool supply = m_module->Is300VMeasured();
    // The lower bound keeps the interval positive: a setting of 0 gives 1 ms. Without a measured
    // supply the timer never starts and the hidden reading stays empty.
    if (supply) m_timer.Start(std::max(GetProgrammSetup().GetProcessorTimeB(), 1));
    for (int id : {IDC_SUPPLY_LABEL, IDC_SUPPLY, IDC_SUPPLY_CALIBRATION_LABEL, IDC_SUPPLY_CALIBRATION,
                   IDC_SUPPLY_CALIBRATE})
        FindWindow(id)->Show(supply);
    const unsigned modificator = m_module->GetModificator();
    // Both ends are included: 3000 and 3999 show the stand button, 2999 and 4000 hide it.
    FindWindow(IDC_STAND)->Show(modificator >= 3000 && modificator <= 3999);
    // Must follow the Show calls, since the sizer leaves hidden controls out of the size it
    // computes.
    Fit();
    CentreOnParent();
}

float DlgQuarlenKoeffIMT::Number(int id) const {
    double v = 0;
    // Text that cannot be parsed counts as 0, and the callers write that 0 to the module without a
    // message.
    if (!AtofLenient(static_cast<wxTextCtrl*>(FindWindow(id))->GetValue(), v)) v = 0;
    return static_cast<float>(v);
}

void DlgQuarlenKoeffIMT::OnSupplyCalibrate() {
    m_module->GetCalibrate300Param().SetFloat(Number(IDC_SUPPLY_CALIBRATION));
    m_module->GetSupply300().SetDirty();
}

void DlgQuarlenKoeffIMT::OnOk() {
    m_module->GetTimeConstantParam().SetFloat(Number(IDC_TIME_CONSTANT));
    m_module->GetDivisionParam().SetFloat(Number(IDC_DIVISION));
    EndModal(wxID_OK);
}

void DlgQuarlenKoeffIMT::OnCalibrate() {
    const auto flap = m_device.GetModules().GetFirstFlap();
    CImtStandRun run(*m_module, flap.get());
    wxString error;
    // A failed start returns before the progress window exists and without calling Stop.
    if (!run.Start(error)) {
        TalveroMessageBox(error, MB_OK | MB_ICONERROR);
        return;
    }
    // The progress window is there from the start, so that the wait for the
    // module's step count can be cancelled too.
    CProgressWnd progress(this, U("Стенд Калибровки"));
    progress.GoModal();
    progress.SetText("%s", "Калибровка ИМТ ...");
    // Handles pending window messages and returns true to go on, false once the user has
    // cancelled.
    const auto pump = [&progress] {
        progress.PeekAndPump(true);
        return !progress.Cancelled();
    };
    const CImtStandRun::Wait wait = run.WaitForSteps(pump);
    if (wait == CImtStandRun::Wait::TimedOut) {
        progress.Hide();
        TalveroMessageBox(U("Модуль ИМТ не отвечает."), MB_OK | MB_ICONERROR);
    }
    if (wait == CImtStandRun::Wait::Ready) {
        progress.SetRange(0, run.GetSteps(), 1);
        progress.SetPos(1);
        while (!progress.Cancelled()) {
            // The read comes before the request at the end of the pass, so each later pass picks
            // up what was asked for before the wait. A finished result breaks out before another
            // request is sent.
            const std::optional<uint32_t> word = run.ReadWord();
            const CImtStandRun::Result r = word ? run.Take(*word) : CImtStandRun::Result{};
            if (r.advance) progress.StepIt();
            if (r.finished) {
                progress.Hide();
                TalveroMessageBox(r.message, MB_OK | (r.error ? MB_ICONERROR : MB_ICONINFORMATION));
                break;
            }
            progress.PeekAndPump(true);
            run.RequestWord();
            // The predicate is the inverse of pump: it turns true on cancel, while pump keeps the
            // window responsive during the wait of up to 500 ms.
            GetAcquisitionHost().WaitMs(500, [&] { return !pump(); });
        }
    }
    // Timeout, cancel and a finished run all arrive here, so every successful Start is paired with
    // a Stop.
    run.Stop();
    progress.DestroyWindow();
}
