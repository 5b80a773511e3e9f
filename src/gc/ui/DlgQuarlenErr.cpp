/*
 * Builds one read-only text out of what the instrument object holds and puts it into a single
 * edit. The timer runs between OnSetActive and OnKillActive, and each tick goes through
 * UpdateText, which gathers everything again and keeps nothing between calls.
 */
#include "gc/ui/DlgQuarlenErr.h"

#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "base/ProgrammSetup.h"
#include "base/StringTable.h"
#include "gc/Quarlen.h"
#include "gc/ui/QuarlenSettingsSheet.h"

DlgQuarlenErr::DlgQuarlenErr(wxWindow* parent, CQuarlenSettingsSheet& sheet)
    : CQuarlenSheetPage(parent, sheet), m_timer(this) {
    auto* text = new wxTextCtrl(this, IDC_TEXT, wxString(), wxDefaultPosition, FromDIP(wxSize(480, 360)),
                                wxTE_MULTILINE | wxTE_READONLY);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(text, wxSizerFlags(1).Expand().Border(wxALL));
    SetSizerAndFit(top);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { UpdateText(); });
}

void DlgQuarlenErr::OnSetActive() {
    m_timer.Start(GetProgrammSetup().GetProcessorTimeB());
    UpdateText();
}

bool DlgQuarlenErr::OnKillActive() {
    m_timer.Stop();
    return true;
}

void DlgQuarlenErr::UpdateText() {
    CQuarlen* device = m_sheet.GetDevice();
    if (!device) return;
    wxString text = device->GetErrorList().GetReport() + device->GetNotRespondingText();
    // No error is known of an instrument whose status has not come: that is
    // no word that it has none.
    if (text.empty() && !device->IsStatusKnown())
        text = device->IsConnected() ? U("Нет данных: прибор ещё не прислал своё состояние.")
                                     : U("Нет данных: прибор не подключён.");
    // Still empty here only when the status is known, as the branch above has filled the text
    // otherwise.
    if (text.empty()) text = U("Нет ошибок.");
    if (GetProgrammSetup().GetAccessLevel() > 1) text += device->GetQueue().GetStatisticsText();
    // The edit's lines end in "\n" alone.
    text.Replace("\r\n", "\n");
    auto* edit = wxStaticCast(FindWindow(IDC_TEXT), wxTextCtrl);
    // Rewriting the edit on each tick would throw away the user's selection and scroll position,
    // so equal text is left alone.
    if (edit->GetValue() != text) edit->ChangeValue(text);
}
