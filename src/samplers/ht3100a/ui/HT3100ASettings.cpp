/*
 * Builds the HT3100A's settings windows on top of the shared HT pages and registers the function
 * that opens them for a device. The pages reach the driver through their sheet. The main page
 * lists the vials, follows the run's marks and opens a dialog for one vial when vials differ in
 * method or number of injections; that dialog's result goes straight into the driver. The two
 * setup pages only tie their controls to fields of the value structures, which do the conversion
 * to and from the configuration.
 */
#include "samplers/ht3100a/ui/HT3100ASettings.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "base/AppServices.h"
#include "base/ProgrammSetup.h"
#include "base/StringTable.h"
#include "devices/DeviceKinds.h"
#include "method/blocks/DeviceKindId.h"

using namespace htui;

namespace {

constexpr int kCaption = 509;  // "Настройки дозатора HT3100A"

wxSizerFlags LabelFlags() { return wxSizerFlags().CentreVertical(); }

}  // namespace

// ---- "Настройка виал" -------------------------------------------------------------------

DlgHT3100AOneSample::DlgHT3100AOneSample(wxWindow* parent) : wxDialog(parent, wxID_ANY, U("Настройка виал")) {
    auto* grid = new wxFlexGridSizer(2, FromDIP(wxSize(8, 5)));
    grid->AddGrowableCol(1);
    grid->Add(new wxStaticText(this, IDC_VIAL, wxString()), LabelFlags());
    grid->Add(new wxCheckBox(this, IDC_IN_WORK, U("В работе")), LabelFlags());
    grid->Add(new wxStaticText(this, wxID_ANY, U("Проба")), LabelFlags());
    grid->Add(new wxTextCtrl(this, IDC_NAME, wxString(), wxDefaultPosition, FromDIP(wxSize(220, -1))),
              wxSizerFlags().Expand());
    grid->Add(new wxStaticText(this, IDC_METHOD_LABEL, U("Метод")), LabelFlags());
    grid->Add(new wxComboBox(this, IDC_METHOD, wxString(), wxDefaultPosition, wxDefaultSize, 0, nullptr, wxCB_SORT),
              wxSizerFlags().Expand());
    grid->Add(new wxStaticText(this, IDC_REPEAT_LABEL, U("Дозирований")), LabelFlags());
    grid->Add(new wxTextCtrl(this, IDC_REPEAT, wxString(), wxDefaultPosition, FromDIP(wxSize(70, -1))));

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    buttons->Add(new wxButton(this, wxID_OK, "OK"));
    buttons->Add(new wxButton(this, wxID_CANCEL, U("Отмена")), wxSizerFlags().Border(wxLEFT));
    auto* all = new wxBoxSizer(wxVERTICAL);
    all->Add(grid, wxSizerFlags().Expand().Border());
    all->Add(buttons, wxSizerFlags().Expand().Border());
    SetSizer(all);
    // This handler does not skip the event, so the standard OK handling does not run and the
    // dialog closes only through EndModal in OnOK.
    Bind(wxEVT_BUTTON, &DlgHT3100AOneSample::OnOK, this, wxID_OK);
}

// Fills the controls from the members each time it is called, so the caller sets the members
// first. The constructor leaves the controls empty.
int DlgHT3100AOneSample::ShowModal() {
    auto* methods = wxStaticCast(FindWindow(IDC_METHOD), wxComboBox);
    methods->Clear();
    for (const wxString& title : GetMethodFileTitles(GetProgrammSetup().GetMethodPath())) methods->Append(title);
    // Set after the list is cleared and refilled. The box is editable, so a method whose file is
    // not in the folder is still shown and kept.
    methods->SetValue(m_strMethod);
    wxStaticCast(FindWindow(IDC_VIAL), wxStaticText)->SetLabel(wxString::Format(U("Виала %d"), m_nIndex + 1));
    // Label and field are hidden together, which lets the grid close up the whole row.
    for (const int id : {IDC_METHOD_LABEL, IDC_METHOD}) FindWindow(id)->Show(m_bVariousMethod);
    for (const int id : {IDC_REPEAT_LABEL, IDC_REPEAT}) FindWindow(id)->Show(m_bVariousRepeat);
    // The dialog puts the vial in work.
    wxStaticCast(FindWindow(IDC_IN_WORK), wxCheckBox)->SetValue(true);
    wxStaticCast(FindWindow(IDC_NAME), wxTextCtrl)->ChangeValue(m_strName);
    wxStaticCast(FindWindow(IDC_REPEAT), wxTextCtrl)->ChangeValue(wxString::Format("%d", m_nRepeat));
    // Has to follow the Show calls: the size is worked out from the rows that are visible now.
    GetSizer()->SetSizeHints(this);
    return wxDialog::ShowModal();
}

// Reads the number into a local first and stores nothing until it is accepted. A refused number
// leaves every member as it was and the dialog open, with the text selected for retyping.
void DlgHT3100AOneSample::OnOK(wxCommandEvent&) {
    int repeat = m_nRepeat;
    auto* repeatEdit = wxStaticCast(FindWindow(IDC_REPEAT), wxTextCtrl);
    if (auto refusal = ReadHTNumber(repeatEdit->GetValue(), IDC_REPEAT, nullptr, &repeat)) {
        TalveroMessageBox(refusal->text, MB_OK | MB_ICONWARNING);
        repeatEdit->SetFocus();
        repeatEdit->SelectAll();
        return;
    }
    m_nRepeat = repeat;
    m_bInWork = wxStaticCast(FindWindow(IDC_IN_WORK), wxCheckBox)->GetValue();
    m_strName = wxStaticCast(FindWindow(IDC_NAME), wxTextCtrl)->GetValue();
    m_strMethod = wxStaticCast(FindWindow(IDC_METHOD), wxComboBox)->GetValue();
    EndModal(wxID_OK);
}

// ---- "Общие" ----------------------------------------------------------------------------

HT3100AMain::HT3100AMain(wxWindow* parent, HT3100ASettings& sheet)
    : HTMainPage(parent, sheet, wxSize(440, 260), IDC_MODE, U("Автоматическое выполнение – Чтение RFID   ")) {
    m_pList->SetMinSize(FromDIP(wxSize(440, 260)));
    std::vector<std::pair<wxString, int>> columns;
    // Starts with the two basic columns, 360 and 45 wide; BuildColumns puts in the ones the
    // configuration asks for when the page is activated.
    for (const HT3100AColumn& column : HT3100AColumns(false, false)) columns.emplace_back(column.title, column.width);
    SetColumns(columns);
}

// The constructor takes an HT3100ASettings, which is what makes this downcast valid. Callers that
// may run without a driver test the result for null.
HT3100A* HT3100AMain::TheDriver() const { return static_cast<HT3100ASettings&>(m_sheet).GetDriver(); }

void HT3100AMain::BuildColumns() {
    HT3100A* driver = TheDriver();
    if (!driver) return;
    const HT3100A::HT3100AConfig& c = *driver->GetUserConfig();
    std::vector<std::pair<wxString, int>> columns;
    for (const HT3100AColumn& column : HT3100AColumns(c.VariousRepeat, c.VariousMethod))
        columns.emplace_back(column.title, column.width);
    SetColumns(columns);
}

// Needs a driver on the sheet. The flags are read afresh for each row, so after they change
// BuildColumns must run before the list is filled, or the cells no longer fit the columns.
std::vector<wxString> HT3100AMain::RowTexts(const CHtRun::Vial& vial, int index) const {
    const HT3100A::HT3100AConfig& c = *TheDriver()->GetUserConfig();
    return HT3100ARow(vial, index, c.VariousRepeat, c.VariousMethod);
}

// The per-vial choices may have changed on another page, so the columns are rebuilt on every
// activation, and before the rows that depend on them.
void HT3100AMain::OnSetActive() {
    HTMainPage::OnSetActive();
    BuildColumns();
    ShowStatus();
    FillSampleList();
}

void HT3100AMain::AfterStatus(CHtRun& driver, const HTLiveTexts& t) {
    // As the shared page has it: the buttons work only while connected.
    const bool up = driver.IsConnected();
    // State 1 is taken as idle: Start is offered in it and Stop in any other state. Without a
    // connection both are off.
    const bool idle = driver.GetRunState() == 1;
    FindWindow(IDC_START)->Enable(up && idle);
    FindWindow(IDC_STOP)->Enable(up && !idle);
    // The run clears the marks of the vials it injected. A vial injected
    // again (several injections, the second injector) keeps the position,
    // so the icons follow the driver's marks on every tick.
    if (m_bEditing) return;
    // A new position refills the whole list, so the icon pass below is not needed on that tick.
    // The position is stored first, and the next tick with the same one goes on to the icons.
    if (t.position != m_nShownPosition) {
        m_nShownPosition = t.position;
        FillSampleList();
        return;
    }
    // Bounded by both counts, since the list on screen and the driver's vials need not be equally
    // long at this moment.
    for (int i = 0; i < m_pList->GetItemCount() && i < driver.GetSampleCount(); ++i) {
        const int icon = driver.IsSampleInWork(i) ? kIconInWork : kIconIdle;
        wxListItem item;
        item.SetId(i);
        // Only the image is asked for, and it is set only where it differs, so a tick without
        // changes does not redraw the rows.
        item.SetMask(wxLIST_MASK_IMAGE);
        if (m_pList->GetItem(item) && item.GetImage() != icon) m_pList->SetItemImage(i, icon);
    }
}

// Returns true when the vial dialog takes the row. With neither per-vial choice on it returns
// false and leaves the row to the caller.
bool HT3100AMain::OnRowActivated(int row) {
    const HT3100A::HT3100AConfig& c = *TheDriver()->GetUserConfig();
    if (!c.VariousMethod && !c.VariousRepeat) return false;
    // The modal dialog opens only after the list's event has been handled. The row is captured by
    // value because this function has returned by then.
    CallAfter([this, row] { EditVial(row); });
    return true;
}

// Runs later than the activation that asked for it, so the driver is tested again. Cancel leaves
// the driver untouched.
void HT3100AMain::EditVial(int row) {
    HT3100A* driver = TheDriver();
    if (!driver) return;
    const HT3100A::HT3100AConfig& c = *driver->GetUserConfig();
    // A copy, so the name, method and count offered in the dialog stay those of the moment it
    // opened.
    const HT3100A::HT3100AOneSample sample = driver->GetSample(row);
    DlgHT3100AOneSample dialog(this);
    dialog.m_bInWork = driver->IsSampleInWork(row);
    dialog.m_nRepeat = sample.repeat;
    dialog.m_strMethod = sample.method;
    dialog.m_strName = sample.name;
    dialog.m_nIndex = row;
    dialog.m_bVariousMethod = c.VariousMethod;
    dialog.m_bVariousRepeat = c.VariousRepeat;
    if (dialog.ShowModal() != wxID_OK) return;
    driver->SetSampleInWork(row, dialog.m_bInWork);
    driver->SetSampleRepeat(row, dialog.m_nRepeat);
    driver->SetSampleMethod(row, dialog.m_strMethod);
    driver->SetSampleName(row, dialog.m_strName);
    driver->WithConfig([&dialog](HT3100A::HT3100AConfig& config) {
        config.VariousMethod = dialog.m_bVariousMethod;
        config.VariousRepeat = dialog.m_bVariousRepeat;
    });
    // The setters above have already changed the driver, without waiting for the sheet's own OK.
    // The list is refilled to show it and the sheet marked as modified.
    FillSampleList();
    m_sheet.SetModified(true);
}

// ---- "Основные настройки" ---------------------------------------------------------------

HT3100ASetup1::HT3100ASetup1(wxWindow* parent, HT3100ASettings& sheet)
    : HTSetup1Page(parent, sheet, HT3100ASetup1Edits(),
                   {{IDC_HT3100A_VARIOUS_REPEAT, &HT3100ASetup1Values::variousRepeat},
                    {IDC_HT3100A_VARIOUS_METHOD, &HT3100ASetup1Values::variousMethod}}) {
    // The shared controls come first and the two checkboxes go below them in the same sizer. Their
    // ids must be those in the table given to the base class, which ties each one to its bool.
    wxSizer* all = BuildSetup1Controls(this);
    all->Add(new wxCheckBox(this, IDC_HT3100A_VARIOUS_REPEAT, U("У каждого образца своё количество дозирований в серии ")),
             wxSizerFlags().Border(wxLEFT | wxRIGHT));
    all->Add(new wxCheckBox(this, IDC_HT3100A_VARIOUS_METHOD, U("Каждый образец имеет свой метод анализа")),
             wxSizerFlags().Border());
    SetSizer(all);
}

HT3100A* HT3100ASetup1::TheDriver() const { return static_cast<HT3100ASettings&>(m_sheet).GetDriver(); }

void HT3100ASetup1::ShowByValues() {
    // The common number of injections is hidden while each vial has its own.
    for (const int id : {IDC_HT300_REPEAT_LABEL, IDC_HT300_REPEAT}) FindWindow(id)->Show(!m_values.variousRepeat);
    HTSetup1Page::ShowByValues();
}

// ---- "Дополнительные настройки" ---------------------------------------------------------

HT3100ASetup2::HT3100ASetup2(wxWindow* parent, HT3100ASettings& sheet)
    : HTSetup2Page(parent, sheet, HT3100ASetup2Edits(),
                   {{IDC_HT3100A_WASH_BEFORE, &HT3100ASetup2Values::washCount},
                    {IDC_HT3100A_WASH_AFTER, &HT3100ASetup2Values::washAfter},
                    {IDC_HT3100A_RINSE_COUNT, &HT3100ASetup2Values::rinseCount}},
                   false, [](wxWindow* box, const WashRow& row) {
                       // The rows appear in the order of these calls. The counts before and after
                       // end up in the two halves of one byte: 3 before and 2 after are stored as
                       // 0x32.
                       row("Количество промывок до", NewChoice(box, IDC_HT3100A_WASH_BEFORE, Counts()), nullptr,
                           wxID_ANY);
                       row("Перед дозированием", NewChoice(box, IDC_HT300_PRE_SOLVENT, Solvents(6)),
                           NewEdit(box, IDC_HT300_PRE_VOLUME), wxID_ANY);
                       row("Промывка пробой", NewChoice(box, IDC_HT3100A_RINSE_COUNT, Counts()),
                           NewEdit(box, IDC_HT300_RINSE_VOLUME), wxID_ANY);
                       row("Количество промывок после", NewChoice(box, IDC_HT3100A_WASH_AFTER, Counts()), nullptr,
                           wxID_ANY);
                       row("После дозирования", NewChoice(box, IDC_HT300_POST_SOLVENT, Solvents(6)),
                           NewEdit(box, IDC_HT300_POST_VOLUME), wxID_ANY);
                       // The wash mode is kept but not offered.
                       row("Режим промывки",
                           NewChoice(box, IDC_HT300_WASH_MODE,
                                     {U("Перед каждой посадкой"), U("Перед каждой новой пробой")}),
                           nullptr, IDC_HT300_WASH_MODE + 1000);
                       // The choice and its label are separate windows, so both are hidden. The
                       // label is found by the id passed as the row's last argument, the choice's
                       // id plus 1000, and the two must stay in step.
                       box->FindWindow(IDC_HT300_WASH_MODE)->Hide();
                       box->FindWindow(IDC_HT300_WASH_MODE + 1000)->Hide();
                   }) {}

HT3100A* HT3100ASetup2::TheDriver() const { return static_cast<HT3100ASettings&>(m_sheet).GetDriver(); }

// ---- The sheet --------------------------------------------------------------------------

HT3100ASettings::HT3100ASettings(wxWindow* parent) : HTSettingsSheet(parent, kCaption) {}

// Must be called before the settings of an HT3100A can be opened through the device kinds. The
// function it registers returns 1 when the sheet was closed with OK, and 0 on cancel or when the
// device is not an HT3100A.
void InstallHT3100AWindows() {
    GetDeviceKinds().SetSettingsWindow(DeviceHT3100A, [](CSerialADC& device) {
        auto* driver = dynamic_cast<HT3100A*>(&device);
        if (!driver) return 0;
        // Lives on the stack for one modal run, so nothing may keep a pointer to the sheet or its
        // pages after the return.
        HT3100ASettings sheet(nullptr);
        return sheet.DoModalForDevice(driver) == wxID_OK ? 1 : 0;
    });
}
