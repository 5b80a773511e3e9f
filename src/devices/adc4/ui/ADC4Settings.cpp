/*
 * Shows and edits the settings of the two ADC boxes in modal windows. Both windows build on
 * CADC4StatusDlg, which supplies the connection icons and a timer that refreshes them; each
 * constructor lays out its controls first and calls StartStatus last. The plain box takes its
 * values only on OK, while the detector's window can also apply them and stay open.
 * InstallAdcBoxWindows ties each window to its device kind, and Run reports 1 when the window was
 * closed with OK, otherwise 0.
 */
#include "devices/adc4/ui/ADC4Settings.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "base/ProgrammSetup.h"
#include "base/Prompt.h"
#include "base/StringTable.h"
#include "devices/DeviceKinds.h"
#include "devices/StartWindowState.h"
#include "devices/adc4/ADC4.h"

namespace {

constexpr int kGap = 6;

wxBitmap IconBitmap(int icon) {
    return wxArtProvider::GetBitmap(icon == kReadyIcon ? wxART_TICK_MARK : wxART_WARNING, wxART_MESSAGE_BOX);
}

wxString RangeText(float factor) {
    // Comparing floats exactly works here because a range factor is only ever set to one of these
    // two constants, not calculated. The trailing spaces separate the two channels in the joined
    // line.
    if (factor == 1.0f) return U("10В    ");
    if (factor == CADC4::kMillivoltRange) return U("1мВ    ");
    return wxString();
}

// The integer in the control within min..max; otherwise the user is told
// (the control gets the focus) and false.
bool ReadInteger(wxWindow* dialog, int id, int min, int max, int& value) {
    auto* text = wxStaticCast(dialog->FindWindow(id), wxTextCtrl);
    long number = 0;
    const wxString entered = text->GetValue().Strip(wxString::both);
    // Surrounding blanks are already stripped; an empty field or one with other characters after
    // the number, such as "12a", is refused. The limits are checked on the long, before it is
    // narrowed to int.
    const bool integer = !entered.empty() && entered.ToLong(&number);
    if (!integer || number < min || number > max) {
        TalveroMessageBox(wxString::Format(U("Введите целое число от %d до %d."), min, max), MB_OK | MB_ICONWARNING);
        text->SetFocus();
        // With the text selected, typing replaces the wrong entry at once.
        text->SelectAll();
        return false;
    }
    value = static_cast<int>(number);
    return true;
}

}  // namespace

// ---- The connection lines ------------------------------------------------------------------

CADC4StatusDlg::CADC4StatusDlg(const wxString& title, CADC4& device)
    : wxDialog(nullptr, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX),
      m_device(device),
      m_timer(this) {
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { RefreshStatus(); });
}

wxStaticBoxSizer* CADC4StatusDlg::MakeStatusGroup(const wxString& title) {
    auto* group = new wxStaticBoxSizer(wxVERTICAL, this, title);
    const int ids[] = {IDC_CONNECTION, IDC_EXCHANGE};
    const char* const texts[] = {"Подключение прибора", "Обмен данными с прибором"};
    for (int i = 0; i < 2; ++i) {
        auto* line = new wxBoxSizer(wxHORIZONTAL);
        // Both lines start with the warning icon, and the pointers are kept so that RefreshStatus
        // can swap the bitmaps later.
        m_pIcons[i] = new wxStaticBitmap(group->GetStaticBox(), ids[i], IconBitmap(kNotReadyIcon));
        line->Add(m_pIcons[i], 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, kGap);
        line->Add(new wxStaticText(group->GetStaticBox(), wxID_ANY, U(texts[i])), 0, wxALIGN_CENTER_VERTICAL);
        group->Add(line, 0, wxALL, kGap / 2);
    }
    return group;
}

CADC4StatusDlg::~CADC4StatusDlg() { m_timer.Stop(); }

void CADC4StatusDlg::StartStatus() {
    // Refreshed once directly, so the window opens with the current state instead of waiting for
    // the first tick.
    RefreshStatus();
    m_timer.Start(GetProgrammSetup().GetProcessorTimeB());
}

void CADC4StatusDlg::RefreshStatus() {
    const int icon = m_device.IsConnected() ? kReadyIcon : kNotReadyIcon;
    // The timer keeps calling this, so the bitmaps are replaced only when the connection has
    // changed. Both lines follow the same IsConnected and therefore always show the same icon.
    if (icon == m_nIcon) return;
    m_nIcon = icon;
    for (wxStaticBitmap* bitmap : m_pIcons)
        if (bitmap) bitmap->SetBitmap(IconBitmap(icon));
}

// ---- The plain box ---------------------------------------------------------------------------

CADC4Settings::CADC4Settings(CADC4& device) : CADC4StatusDlg(U("Параметры работы АЦП4"), device) {
    auto* top = new wxBoxSizer(wxVERTICAL);

    auto* invert = new wxStaticBoxSizer(wxHORIZONTAL, this, U(" Инвертировать сигнал "));
    const int invertIds[] = {IDC_INVERT1, IDC_INVERT2, IDC_INVERT3, IDC_INVERT4};
    for (int k = 0; k < 4; ++k) {
        auto* check = new wxCheckBox(invert->GetStaticBox(), invertIds[k], wxString::Format(U("Канал %d"), k + 1));
        // For channels 2 and 3 GetInvert answers 0, so the two hidden boxes stay unchecked.
        check->SetValue(m_device.GetInvert(k) != 0);
        check->Show(k < 2);  // the box has two channels
        invert->Add(check, 0, wxALL, kGap);
    }
    top->Add(invert, 0, wxEXPAND | wxALL, kGap);

    // The range line is the group's own, like the lines above it: a window
    // of the dialog in the group's sizer would be drawn over by the group.
    wxStaticBoxSizer* status = MakeStatusGroup(U(" Статус "));
    auto* ranges = new wxStaticText(status->GetStaticBox(), IDC_RANGES, wxString());
    status->Add(ranges, 0, wxALL, kGap / 2);
    top->Add(status, 0, wxEXPAND | wxLEFT | wxRIGHT, kGap);

    auto* inputs = new wxStaticBoxSizer(wxVERTICAL, this, U("Управление. Запуск каналов"));
    auto* grid = new wxFlexGridSizer(2, kGap, kGap);
    const int buttonIds[] = {IDC_BUTTON1, IDC_BUTTON2};
    const wxString channels[] = {U("Канал 1"), U("Канал 2")};
    for (int k = 0; k < 2; ++k) {
        grid->Add(new wxStaticText(inputs->GetStaticBox(), wxID_ANY, wxString::Format(U("Кнопка %d"), k + 1)), 0,
                  wxALIGN_CENTER_VERTICAL);
        auto* choice = new wxChoice(inputs->GetStaticBox(), buttonIds[k], wxDefaultPosition, wxDefaultSize, 2, channels);
        const int action = m_device.GetButtonAction(k);
        // An action other than 0 or 1, which the settings may hold, is shown as an empty choice
        // and not as a wrong channel.
        choice->SetSelection(action == 0 || action == 1 ? action : wxNOT_FOUND);
        grid->Add(choice, 1, wxEXPAND);
    }
    grid->AddGrowableCol(1);
    inputs->Add(grid, 0, wxEXPAND | wxALL, kGap);
    top->Add(inputs, 0, wxEXPAND | wxALL, kGap);

    auto* buttons = new wxStdDialogButtonSizer;
    buttons->AddButton(new wxButton(this, wxID_OK, U("OK")));
    buttons->Realize();
    top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, kGap);
    SetSizer(top);
    // The range line's longest text sets its width.
    ranges->SetLabelText(U("Канал 1: 1мВ    Канал 2: 1мВ    "));
    // Measured while the sample text is still in the label, so the range text shown later has
    // room.
    Fit();
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); }, wxID_OK);
    StartStatus();
}

int CADC4Settings::Run() { return ShowModal() == wxID_OK ? 1 : 0; }

wxString CADC4Settings::RangeLine(const CADC4& device) {
    // With channel 0 at factor 1 and channel 1 in the millivolt range this reads "Канал 1: 10В
    // Канал 2: 1мВ    ".
    return U("Канал 1: ") + RangeText(device.GetRangeFactor(0)) + U("Канал 2: ") + RangeText(device.GetRangeFactor(1));
}

void CADC4Settings::RefreshStatus() {
    // The shared icons come first, then the range line, which is compared on each call because the
    // reader thread may change a factor while the window is open.
    CADC4StatusDlg::RefreshStatus();
    auto* ranges = wxStaticCast(FindWindow(IDC_RANGES), wxStaticText);
    const wxString line = RangeLine(m_device);
    if (ranges->GetLabelText() != line) ranges->SetLabelText(line);
}

void CADC4Settings::OnOk() {
    const int invertIds[] = {IDC_INVERT1, IDC_INVERT2, IDC_INVERT3, IDC_INVERT4};
    // All four boxes are read, but SetInvert ignores indices 2 and 3, so only the two visible ones
    // have an effect.
    for (int k = 0; k < 4; ++k) m_device.SetInvert(k, wxStaticCast(FindWindow(invertIds[k]), wxCheckBox)->GetValue() ? 1 : 0);
    const int buttonIds[] = {IDC_BUTTON1, IDC_BUTTON2};
    for (int k = 0; k < 2; ++k) {
        const int selected = wxStaticCast(FindWindow(buttonIds[k]), wxChoice)->GetSelection();
        // The position in the list is the channel index itself. An empty choice leaves the
        // device's action untouched, so pressing OK does not overwrite a value the list could not
        // show.
        if (selected != wxNOT_FOUND) m_device.SetButtonAction(k, selected);
    }
    EndModal(wxID_OK);
}

// ---- The box with the detector ----------------------------------------------------------------

CADC4_1Settings::CADC4_1Settings(CADC4_1& device)
    : CADC4StatusDlg(U("Параметры работы КД+АЦП"), device), m_detector(device) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(MakeStatusGroup(U("Состояние связи с прибором")), 0, wxEXPAND | wxALL, kGap);

    auto* grid = new wxFlexGridSizer(2, kGap, kGap);
    grid->Add(new wxStaticText(this, wxID_ANY, U("Смещение")), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(new wxTextCtrl(this, IDC_OFFSET, wxString::Format("%u", static_cast<unsigned>(device.GetOffset()))), 1,
              wxEXPAND);
    grid->Add(new wxStaticText(this, wxID_ANY, U("Температура")), 0, wxALIGN_CENTER_VERTICAL);
    // Only the low byte is shown, as only that byte goes into the command: a stored 300 would
    // appear as 44.
    grid->Add(new wxTextCtrl(this, IDC_TEMPERATURE, wxString::Format("%d", device.GetTemperature() & 0xFF)), 1,
              wxEXPAND);
    grid->AddGrowableCol(1);
    top->Add(grid, 0, wxEXPAND | wxLEFT | wxRIGHT, kGap);
    auto* invert = new wxCheckBox(this, IDC_INVERT, U("Инвертировать сигнал "));
    invert->SetValue(device.GetInvertAll() != 0);
    top->Add(invert, 0, wxALL, kGap);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, IDC_APPLY, U("Применить")), 0, wxRIGHT, kGap);
    buttons->AddStretchSpacer();
    buttons->Add(new wxButton(this, wxID_CANCEL, U("Отмена")), 0, wxRIGHT, kGap);
    buttons->Add(new wxButton(this, wxID_OK, U("OK")));
    top->Add(buttons, 0, wxEXPAND | wxALL, kGap);
    SetSizerAndFit(top);

    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { Apply(); }, IDC_APPLY);
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
            // When a field is refused the window stays open with the focus on that field.
            if (Apply()) EndModal(wxID_OK);
        },
        wxID_OK);
    StartStatus();
}

// Apply writes straight into the device, so a result of 0 does not mean that nothing was changed:
// values applied before Cancel stay.
int CADC4_1Settings::Run() { return ShowModal() == wxID_OK ? 1 : 0; }

bool CADC4_1Settings::Apply() {
    int offset = 0;
    int temperature = 0;
    // Both fields are read before anything is set, so a wrong temperature leaves the device's
    // offset as it was.
    if (!ReadInteger(this, IDC_OFFSET, kMinOffset, kMaxOffset, offset)) return false;
    if (!ReadInteger(this, IDC_TEMPERATURE, kMinTemperature, kMaxTemperature, temperature)) return false;
    m_detector.SetOffset(offset);
    m_detector.SetTemperature(temperature & 0xFF);
    m_detector.SetInvertAll(wxStaticCast(FindWindow(IDC_INVERT), wxCheckBox)->GetValue() ? 1 : 0);
    // Comes after the setters, which only store numbers: this packs offset and temperature into
    // the command and marks it pending. The inversion is not part of the command; the reader uses
    // it from the next frame on.
    m_detector.BuildCommand();
    return true;
}

void InstallAdcBoxWindows() {
    CDeviceKinds& kinds = GetDeviceKinds();
    kinds.SetSettingsWindow(DeviceBramol, [](CSerialADC& device) {
        auto* box = dynamic_cast<CADC4*>(&device);
        // A device of another class opens no window and gives 0, the same answer as a cancelled
        // one. A CADC4_1 would pass this cast as well, so it is the registered kind that selects
        // the right window.
        if (!box) return 0;
        CADC4Settings window(*box);
        return window.Run();
    });
    kinds.SetSettingsWindow(DeviceKdAdc, [](CSerialADC& device) {
        auto* box = dynamic_cast<CADC4_1*>(&device);
        if (!box) return 0;
        // The window lives only for this call and holds a reference to the box, which therefore
        // has to exist until Run returns.
        CADC4_1Settings window(*box);
        return window.Run();
    });
}
