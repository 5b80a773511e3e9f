/*
 * Builds the two pages of the sheet and moves values between the driver, the setup page's m_values
 * and the controls. The setup page edits a copy: LoadFromDevice fills m_values, OnChange follows
 * the controls, and Apply runs Check before SaveToDevice writes the copy back. The operating page
 * works on the driver directly and polls it by timer while it is active. Both pages ask the sheet
 * for the driver at each use and cope with null. InitPage has to run once the sheet has its
 * driver, since the constructors only create the controls.
 */
#include "samplers/ht200/ui/HT200Settings.h"

#include <algorithm>

#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "base/ProgrammSetup.h"
#include "base/Prompt.h"
#include "base/StringTable.h"
#include "devices/ADCManager.h"
#include "devices/DeviceKinds.h"
#include "method/blocks/DeviceKindId.h"
#include "samplers/common/LinkedInstrument.h"
#include "samplers/ht200/HT200.h"
#include "samplers/ht200/ui/C40VialRect.h"
#include "ui/GridCtrl.h"

namespace {

constexpr int kCaption = 507;  // "Настройки дозатора HT200H"
constexpr int kVialWidth = 60, kStatusWidth = 80;

wxSizerFlags LabelFlags() { return wxSizerFlags().CentreVertical(); }

// The text of a window of the page, set only when it changed; true then.
bool SetText(wxWindow* page, int id, const wxString& text) {
    // A missing window counts as unchanged. Comparing first avoids needless repaints and lets the
    // caller lay the page out only after a real change.
    wxWindow* w = page->FindWindow(id);
    if (!w || w->GetLabel() == text) return false;
    w->SetLabel(text);
    return true;
}

}  // namespace

// ---- "Общие" ----------------------------------------------------------------------------

HT200Main::HT200Main(wxWindow* parent, HT200Settings& sheet) : wxPanel(parent), m_sheet(sheet), m_timer(this) {
    auto* state = new wxFlexGridSizer(2, FromDIP(wxSize(10, 4)));
    state->AddGrowableCol(1);
    auto addState = [&](const char* label, int id, int labelId = wxID_ANY) {
        state->Add(new wxStaticText(this, labelId, U(label)), LabelFlags());
        state->Add(new wxStaticText(this, id, "-"), LabelFlags().Expand());
    };
    addState("Режим:", IDC_MODE);
    addState("Текущая виала:", IDC_VIAL);
    addState("Температура шприца, °C (задана/фактическая):", IDC_SYRINGE);
    addState("Температура печки, °C (задана/фактическая):", IDC_OVEN);
    addState("Осталось времени:", IDC_TIME_LEFT, IDC_TIME_LEFT_LABEL);
    // Room for the longest mode name, so that the page keeps its size.
    wxWindow* mode = FindWindow(IDC_MODE);
    int widest = 0;
    for (int m = 0; m <= 9; ++m) widest = std::max(widest, mode->GetTextExtent(HT200::GetModeName(m)).x);
    mode->SetMinSize(wxSize(widest, -1));
    // Both halves of the remaining time row stay hidden until OnTimer finds showTimeLeft set.
    FindWindow(IDC_TIME_LEFT_LABEL)->Hide();
    FindWindow(IDC_TIME_LEFT)->Hide();

    m_pList = new CGridCtrl(this, IDC_SAMPLES);
    m_pList->SetEditOnDoubleClick(true);
    m_pList->SetNoSortHeader(true);
    m_pList->InsertColumn(0, U("Виала"), wxALIGN_LEFT, kVialWidth);
    m_pList->InsertColumn(1, U("Статус"), wxALIGN_LEFT, kStatusWidth);
    m_pList->InsertColumn(2, U("Проба"), wxALIGN_LEFT, 100);
    m_pList->SetMinSize(FromDIP(wxSize(340, 320)));
    // The sample column takes what the other two leave.
    m_pList->Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        e.Skip();
        // The column only ever widens here. With a client width of 400 and the first two columns
        // at 60 and 80, the rest is 260 and column 2 grows to that; when the list shrinks, the
        // column keeps its width.
        const int rest = m_pList->GetClientSize().x - m_pList->GetColumnWidth(0) - m_pList->GetColumnWidth(1);
        if (rest > m_pList->GetColumnWidth(2)) m_pList->SetColumnWidth(2, rest);
    });

    m_pTray = new C40VialRect(this, IDC_TRAY, FromDIP(wxSize(320, 320)));
    m_pTray->SetMinSize(FromDIP(wxSize(320, 320)));

    auto* middle = new wxBoxSizer(wxHORIZONTAL);
    middle->Add(m_pList, wxSizerFlags(1).Expand());
    // Shaped keeps the square proportion of the tray's minimum size when the row grows, so the
    // ellipses stay circles.
    middle->Add(m_pTray, wxSizerFlags().Shaped().Border(wxLEFT));

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, IDC_START, U("Старт")));
    buttons->Add(new wxButton(this, IDC_STOP, U("Стоп")), wxSizerFlags().Border(wxLEFT));

    auto* all = new wxBoxSizer(wxVERTICAL);
    all->Add(state, wxSizerFlags().Expand().Border());
    all->Add(middle, wxSizerFlags(1).Expand().Border(wxLEFT | wxRIGHT));
    all->Add(buttons, wxSizerFlags().Border());
    SetSizer(all);

    Bind(wxEVT_TIMER, &HT200Main::OnTimer, this);
    Bind(wxEVT_GRID_CELL_LEFT_CLICK, &HT200Main::OnListClick, this, IDC_SAMPLES);
    Bind(EVT_GRIDN, &HT200Main::OnGridNotify, this, IDC_SAMPLES);
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
            if (HT200* driver = Driver()) driver->Start();
            RepaintTray();
            FillSampleList();
        },
        IDC_START);
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
            if (HT200* driver = Driver()) driver->Stop();
            RepaintTray();
            // The samples in analysis went back to waiting.
            FillSampleList();
        },
        IDC_STOP);
}

HT200* HT200Main::Driver() const { return m_sheet.GetDriver(); }

// The tray keeps the bare driver pointer it is given here, so this has to run again whenever the
// sheet gets another driver.
void HT200Main::InitPage() {
    UpdateButtons();
    FillSampleList();
    m_pTray->SetSamples(Driver());
}

// Row i is sample i of the driver's table. Toggle and the name edit pass the row straight back as
// the sample index, so the rows must stay in table order, which is why the header does not sort.
// Without a driver the list is emptied. The batch holds back repainting until all the rows are
// set.
void HT200Main::FillSampleList() {
    HT200* driver = Driver();
    const int count = driver ? driver->GetSampleCount() : 0;
    m_pList->BeginBatch();
    m_pList->SetRowCount(count);
    for (int i = 0; i < count; ++i) {
        m_pList->SetItemText(i, 0, HT200::VialCodeText(i));
        m_pList->SetItemText(i, 1, driver->GetSampleStatusText(i));
        m_pList->SetItemText(i, 2, driver->GetSampleName(i));
    }
    m_pList->EndBatch();
}

// Start and Stop are never enabled together: Stop needs a connected driver that cannot be started
// at the moment. Without a driver both are disabled.
void HT200Main::UpdateButtons() {
    HT200* driver = Driver();
    const bool start = driver && HT200CanStart(*driver);
    FindWindow(IDC_START)->Enable(start);
    FindWindow(IDC_STOP)->Enable(driver && driver->IsConnected() && !start);
}

void HT200Main::RepaintTray() { m_pTray->Refresh(); }

void HT200Main::OnSetActive() {
    // The timer runs only while the page is in front; the period comes from the program setup.
    m_timer.Start(GetProgrammSetup().GetProcessorTimeB());
    m_pList->SetFocus();
}

void HT200Main::OnKillActive() { m_timer.Stop(); }

// Updates the live texts and lays the page out only if one of them or the visibility of the time
// row changed. The |= is needed: it evaluates its right side each time, whereas || would skip the
// remaining updates after the first change.
void HT200Main::OnTimer(wxTimerEvent&) {
    HT200* driver = Driver();
    if (!driver) return;
    const HT200LiveTexts t = HT200LiveTexts::Of(*driver);
    bool changed = SetText(this, IDC_MODE, t.mode);
    changed |= SetText(this, IDC_VIAL, t.vial);
    changed |= SetText(this, IDC_SYRINGE, t.syringe);
    changed |= SetText(this, IDC_OVEN, t.oven);
    changed |= SetText(this, IDC_TIME_LEFT, t.timeLeft);
    changed |= FindWindow(IDC_TIME_LEFT_LABEL)->Show(t.showTimeLeft);
    changed |= FindWindow(IDC_TIME_LEFT)->Show(t.showTimeLeft);
    if (changed) Layout();
    // The list and the tray are rebuilt when the vial code moves, not on each tick, so ticks
    // within one vial leave the list undisturbed. m_nShownVial starts at -1, so any other code on
    // the first tick triggers a fill.
    if (t.vialCode != m_nShownVial) {
        m_nShownVial = t.vialCode;
        FillSampleList();
        RepaintTray();
    }
    UpdateButtons();
}

// Both the click and the attempt to edit a status cell end here, so the conditions are checked in
// this one place: the table changes only in mode 1 and only for a row that is a sample of the
// driver. The list and the tray are then redrawn from the table.
void HT200Main::Toggle(int row) {
    HT200* driver = Driver();
    if (!driver || driver->GetMode() != 1 || row < 0 || row >= driver->GetSampleCount()) return;
    driver->ToggleSample(row);
    FillSampleList();
    RepaintTray();
}

void HT200Main::OnListClick(wxGridEvent& event) {
    event.Skip();
    if (event.GetCol() == 1) Toggle(event.GetRow());
}

void HT200Main::OnGridNotify(CGridNotifyEvent& event) {
    const int row = event.GetFirst(), column = event.GetSecond();
    switch (event.GetCode()) {
    // The status column is toggled instead of edited; only the name column answers with a true
    // result.
    case GRIDN_BEGINEDIT:
        if (column == 1) Toggle(row);
        event.SetResult(column == 2);
        break;
    case GRIDN_ENDEDIT:
        // The name goes from the cell straight into the driver's table, without waiting for OK or
        // Apply.
        if (column == 2 && Driver()) {
            Driver()->SetSampleName(row, m_pList->GetItemText(row, 2));
            event.SetResult(1);
        }
        break;
    default:
        event.Skip();
    }
}

// ---- "Основные настройки" ---------------------------------------------------------------

HT200Setup1::HT200Setup1(wxWindow* parent, HT200Settings& sheet) : wxPanel(parent), m_sheet(sheet) {
    // The grid has three columns: label, control and unit. It fills cell by cell, so each row must
    // add exactly three items; a row without a unit ends with a spacer, or everything after it
    // would shift by one column.
    auto* grid = new wxFlexGridSizer(3, FromDIP(wxSize(8, 5)));
    grid->AddGrowableCol(0);
    auto label = [&](const char* text, int id = wxID_ANY) {
        grid->Add(new wxStaticText(this, id, U(text)), LabelFlags());
    };
    auto choice = [&](int id, std::initializer_list<const char*> items) {
        auto* c = new wxChoice(this, id);
        for (const char* item : items) c->Append(U(item));
        grid->Add(c, wxSizerFlags().Expand());
        grid->AddSpacer(0);
        return c;
    };
    auto edit = [&](const char* text, int id, const char* unit, int unitId = wxID_ANY) {
        label(text);
        grid->Add(new wxTextCtrl(this, id, wxString(), wxDefaultPosition, FromDIP(wxSize(80, -1))),
                  wxSizerFlags().Expand());
        label(unit, unitId);
    };

    label("Прибор");
    grid->Add(new wxChoice(this, IDC_HT200_DEVICE), wxSizerFlags().Expand());
    grid->AddSpacer(0);
    label("Запуск каналов");
    auto* channels = new wxBoxSizer(wxHORIZONTAL);
    // The four channel checkboxes use consecutive ids from IDC_HT200_CHANNEL1, and the loops that
    // read and fill them rely on that. Index 0 is labelled 1.
    for (int c = 0; c < 4; ++c)
        channels->Add(new wxCheckBox(this, IDC_HT200_CHANNEL1 + c, wxString::Format("%d", c + 1)),
                      wxSizerFlags().Border(wxRIGHT));
    grid->Add(channels, LabelFlags());
    grid->AddSpacer(0);
    label("Выбор испарителя");
    choice(IDC_HT200_INJECTOR, {"Ближний", "Дальний"});
    label("Режим загрузки");
    choice(IDC_HT200_LOADING, {"Одиночная загрузка виалы", "Загрузка нескольких виал в серии"});
    edit("Объём дозы", IDC_HT200_DOSE, "мл   (0-4.5)", IDC_HT200_DOSE_LIMIT);
    edit("Время внутри испарителя перед дозированием", IDC_HT200_PRE_TIME, "сек  (0-99)");
    edit("Время внутри испарителя после дозирования", IDC_HT200_POST_TIME, "сек  (0-99)");
    edit("Скорость набора пробы", IDC_HT200_ASP_SPEED, "мл/мин  (0.1-100)");
    edit("Скорость дозирования", IDC_HT200_INJ_SPEED, "мл/мин  (0.1-100)");
    edit("Минимальное время между анализами (анализ+выход на готовность)", IDC_HT200_CYCLE_TIME, "мин (0-1439)");
    label("Количество прокачек шприца");
    // Created empty and filled with 0 to 15, so the selected index is the number of strokes itself
    // and goes into m_values.strokes unconverted.
    wxChoice* strokes = choice(IDC_HT200_STROKES, {});
    for (int n = 0; n <= 15; ++n) strokes->Append(wxString::Format("%d", n));
    edit("Время выдержки", IDC_HT200_HOLD_TIME, "мин (0-1439)");
    edit("Температура печки", IDC_HT200_OVEN_TEMP, "°C  (40-150 или 0)");
    edit("Температура шприца", IDC_HT200_SYRINGE_TEMP, "°C  (40-150 или 0)");
    edit("Время продувки шприца", IDC_HT200_PURGE_TIME, "мин (0-99)");
    grid->Add(new wxCheckBox(this, IDC_HT200_SHAKING, U("Использовать встряхивание")), LabelFlags());
    // The checkbox takes only the first cell, so two spacers complete the row.
    grid->AddSpacer(0);
    grid->AddSpacer(0);
    grid->Add(new wxCheckBox(this, IDC_HT200_PREFILL, U("Предварительное заполнение шприца воздухом")), LabelFlags());
    grid->Add(new wxTextCtrl(this, IDC_HT200_PREFILL_VOLUME, wxString(), wxDefaultPosition, FromDIP(wxSize(80, -1))),
              wxSizerFlags().Expand());
    label("мл   (0-4.5)", IDC_HT200_PREFILL_LIMIT);

    auto* all = new wxBoxSizer(wxVERTICAL);
    all->Add(grid, wxSizerFlags(1).Expand().Border());
    SetSizer(all);

    // Command events travel up from the child controls to the panel, so these three bindings cover
    // every edit, choice and checkbox of the page, including ones added later.
    Bind(wxEVT_TEXT, &HT200Setup1::OnChange, this);
    Bind(wxEVT_CHOICE, &HT200Setup1::OnChange, this);
    Bind(wxEVT_CHECKBOX, &HT200Setup1::OnChange, this);
}

HT200* HT200Setup1::Driver() const { return m_sheet.GetDriver(); }

// The device list depends on the driver's manager, so it is filled here and not in the
// constructor. It must be complete before ValuesToControls runs, because a selection beyond the
// end of the list is shown as none.
void HT200Setup1::InitPage() {
    auto* devices = wxStaticCast(FindWindow(IDC_HT200_DEVICE), wxChoice);
    devices->Clear();
    if (HT200* driver = Driver(); driver && driver->GetManager())
        for (const wxString& text : samplers::DeviceChoiceTexts(*driver->GetManager())) devices->Append(text);
    ValuesToControls();
    UpdateVolumeLimits();
}

// Copies m_values into the controls. While m_bFilling is set OnChange ignores events; otherwise it
// could read controls not yet filled back into m_values. ChangeValue is used for the edits
// because, unlike SetValue, it sends no text event.
void HT200Setup1::ValuesToControls() {
    m_bFilling = true;
    auto select = [this](int id, int index) {
        auto* c = wxStaticCast(FindWindow(id), wxChoice);
        // An index outside the list shows no selection, and OnChange does not read that back. With
        // two devices listed and a stored index of 3, the choice is blank and m_values.device
        // stays 3 until the user picks something.
        c->SetSelection(index >= 0 && index < static_cast<int>(c->GetCount()) ? index : wxNOT_FOUND);
    };
    select(IDC_HT200_DEVICE, m_values.device);
    select(IDC_HT200_INJECTOR, m_values.injector);
    select(IDC_HT200_LOADING, m_values.loading);
    select(IDC_HT200_STROKES, m_values.strokes);
    for (const int id : HT200SetupEdits())
        wxStaticCast(FindWindow(id), wxTextCtrl)->ChangeValue(HT200SetupEditText(m_values, id));
    wxStaticCast(FindWindow(IDC_HT200_SHAKING), wxCheckBox)->SetValue(m_values.shaking);
    wxStaticCast(FindWindow(IDC_HT200_PREFILL), wxCheckBox)->SetValue(m_values.prefill);
    for (int c = 0; c < 4; ++c)
        wxStaticCast(FindWindow(IDC_HT200_CHANNEL1 + c), wxCheckBox)->SetValue(m_values.channels[c]);
    m_bFilling = false;
}

// Reads all the controls again whichever one sent the event, so m_values follows the page as a
// whole. Every event that gets past the filling guard marks the sheet as modified, and Apply does
// nothing but finish without that mark.
void HT200Setup1::OnChange(wxCommandEvent& event) {
    event.Skip();
    if (m_bFilling) return;
    auto selection = [this](int id, int& value) {
        const int s = wxStaticCast(FindWindow(id), wxChoice)->GetSelection();
        if (s != wxNOT_FOUND) value = s;
    };
    selection(IDC_HT200_DEVICE, m_values.device);
    selection(IDC_HT200_INJECTOR, m_values.injector);
    selection(IDC_HT200_LOADING, m_values.loading);
    selection(IDC_HT200_STROKES, m_values.strokes);
    // A text that is no number yet keeps the value; OK and Apply refuse it.
    for (const int id : HT200SetupEdits())
        ReadHT200SetupEdit(m_values, id, wxStaticCast(FindWindow(id), wxTextCtrl)->GetValue());
    m_values.shaking = wxStaticCast(FindWindow(IDC_HT200_SHAKING), wxCheckBox)->GetValue();
    m_values.prefill = wxStaticCast(FindWindow(IDC_HT200_PREFILL), wxCheckBox)->GetValue();
    for (int c = 0; c < 4; ++c)
        m_values.channels[c] = wxStaticCast(FindWindow(IDC_HT200_CHANNEL1 + c), wxCheckBox)->GetValue();
    m_sheet.SetModified(true);
    // The dose bounds the prefill volume, so any change may alter the limit shown.
    UpdateVolumeLimits();
}

// Shows the dose limit of the driver and, for the prefill, the smaller of that limit and the
// current dose: with a maximum of 4.5 and a dose of 2 the prefill limit is 2. Without a driver the
// limit texts stay as they are, but the prefill fields still follow their checkbox.
void HT200Setup1::UpdateVolumeLimits() {
    if (HT200* driver = Driver()) {
        const double max = driver->GetMaxDoseVolume();
        bool changed = SetText(this, IDC_HT200_DOSE_LIMIT, HT200VolumeLimitText(max));
        changed |= SetText(this, IDC_HT200_PREFILL_LIMIT, HT200VolumeLimitText(std::min(max, m_values.dose)));
        if (changed) Layout();
    }
    FindWindow(IDC_HT200_PREFILL_VOLUME)->Enable(m_values.prefill);
    FindWindow(IDC_HT200_PREFILL_LIMIT)->Enable(m_values.prefill);
}

// Without a driver the controls show what m_values already holds.
void HT200Setup1::LoadFromDevice() {
    if (HT200* driver = Driver()) m_values = HT200SetupValues::FromParams(driver->GetParams());
    ValuesToControls();
}

void HT200Setup1::SaveToDevice() {
    HT200* driver = Driver();
    if (!driver) return;
    // Starts from the driver's current parameters, so whatever ToParams does not set keeps its
    // present value.
    HT200::HT200Params params = driver->GetParams();
    m_values.ToParams(params);
    driver->SetParams(params);
}

// Reads the edits into a copy first. The first text that cannot be read ends the check and leaves
// m_values as it was; once all are read, the copy replaces it. Choices and checkboxes need no
// reading here, since OnChange has already stored them. Without a driver there are no limits to
// compare with, and the range checks are skipped.
std::optional<HT200SetupRefusal> HT200Setup1::Check() {
    HT200SetupValues read = m_values;
    for (const int id : HT200SetupEdits())
        if (auto refusal = ReadHT200SetupEdit(read, id, wxStaticCast(FindWindow(id), wxTextCtrl)->GetValue()))
            return refusal;
    m_values = read;
    HT200* driver = Driver();
    if (!driver) return std::nullopt;
    HT200SetupLimits limits;
    limits.maxDose = driver->GetMaxDoseVolume();
    // Without a manager the device count is 0.
    limits.deviceCount = driver->GetManager() ? driver->GetManager()->GetDeviceCount() : 0;
    return ValidateHT200Setup(m_values, &limits);
}

// The refusal itself says whether its control gets the focus before or after the message. The
// control may be absent, and only a text field has its content selected, ready to be overtyped.
void HT200Setup1::ShowRefusal(const HT200SetupRefusal& refusal) {
    wxWindow* control = FindWindow(refusal.control);
    auto focus = [control] {
        if (!control) return;
        control->SetFocus();
        if (auto* text = dynamic_cast<wxTextCtrl*>(control)) text->SelectAll();
    };
    if (refusal.focusFirst) focus();
    TalveroMessageBox(refusal.text, MB_OK | MB_ICONWARNING);
    if (!refusal.focusFirst) focus();
}

// ---- The sheet --------------------------------------------------------------------------

HT200Settings::HT200Settings(wxWindow* parent) : CTwoPageSheet(parent, kCaption) {}

void HT200Settings::PagesFromDevice() { m_pSetup->LoadFromDevice(); }

void HT200Settings::PagesToDevice() { m_pSetup->SaveToDevice(); }

void HT200Settings::Apply(bool close) {
    // Nothing changed, nothing to write.
    if (IsModified()) {
        // On a refusal the setup page is activated first, because a control on a hidden page
        // cannot take the focus. Returning without Finish keeps the sheet open and the driver's
        // parameters untouched, so the user can correct the value and try again.
        const auto refusal = m_pSetup->Check();
        if (refusal) {
            ActivatePage(m_pSetup);
            m_pSetup->ShowRefusal(*refusal);
            return;
        }
        PagesToDevice();
        m_pMain->FillSampleList();
    }
    Finish(close);
}

void InstallHT200Windows() {
    GetDeviceKinds().SetSettingsWindow(DeviceHT200, [](CSerialADC& device) {
        // The kind table hands over the general device type. If it is not an HT200, no window
        // opens and the result is 0; 1 means the sheet ended with OK.
        auto* driver = dynamic_cast<HT200*>(&device);
        if (!driver) return 0;
        HT200Settings sheet(nullptr);
        return sheet.DoModalForDevice(driver) == wxID_OK ? 1 : 0;
    });
}
