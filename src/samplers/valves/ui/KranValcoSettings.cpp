/*
 * Edits a valve controller's settings in a modal sheet. Each page holds its own copy of one
 * valve's configuration, so the controller keeps its old values until OK or Apply.
 * DoModalForDevice remembers the controller, builds the pages, fills their members through
 * WithConfig and then moves the members into the controls. Apply runs the other way: it reads the
 * controls of all pages into the members first, and only when no page refuses does it write them
 * to the controller in one WithConfig call.
 */
#include "samplers/valves/ui/KranValcoSettings.h"

#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valgen.h>

#include "base/CommandIds.h"
#include "base/StringTable.h"
#include "devices/ADCManager.h"
#include "devices/DeviceKinds.h"
#include "samplers/common/LinkedInstrument.h"
#include "ui/NumberValidators.h"
#include "ui/RadioValidator.h"

namespace {

constexpr int kCaptionId = 510;  // "Настройки кранов Валко"

// Returned by value, so a caller can chain Expand() or another setting without changing the flags
// of other cells.
wxSizerFlags Item() { return wxSizerFlags().Border(wxALL, 3).CenterVertical(); }

}  // namespace

// ---- A valve's page -----------------------------------------------------------------------

KranValcoMain::KranValcoMain(wxWindow* parent, KranValcoSettings* sheet, int valve,
                             const std::vector<wxString>& devices)
    : wxPanel(parent), m_pSheet(sheet), m_nValve(valve) {
    auto* grid = new wxFlexGridSizer(2, wxSize(8, 4));
    grid->AddGrowableCol(1);

    grid->Add(new wxStaticText(this, wxID_ANY, U("Прибор")), Item());
    m_pDevice = new wxChoice(this, IDC_DEVICE);
    for (const wxString& text : devices) m_pDevice->Append(text);
    grid->Add(m_pDevice, Item().Expand());

    grid->Add(new wxStaticText(this, wxID_ANY, U("Канал")), Item());
    auto* channels = new wxBoxSizer(wxHORIZONTAL);
    // The ids run on from IDC_CHANNEL1, so four channels take 2834 to 2837; a fifth would collide
    // with IDC_TIME1, which is 2838. Each validator keeps a pointer to its m_bChannels element.
    for (int j = 0; j < KranValco::kLinkedChannels; ++j) {
        auto* box = new wxCheckBox(this, IDC_CHANNEL1 + j, wxString::Format("%d", j + 1), wxDefaultPosition,
                                   wxDefaultSize, 0, wxGenericValidator(&m_bChannels[j]));
        channels->Add(box, wxSizerFlags().Border(wxRIGHT, 8));
    }
    grid->Add(channels, Item());

    grid->Add(new wxStaticText(this, wxID_ANY, U("Начальное положение")), Item());
    auto* positions = new wxBoxSizer(wxHORIZONTAL);
    // wxRB_GROUP starts the group that the second button joins. Both validators share m_nPosition,
    // which counts from 0: the button labelled "2" goes with the value 1.
    positions->Add(new wxRadioButton(this, IDC_POSITION1, "1", wxDefaultPosition, wxDefaultSize, wxRB_GROUP,
                                     CRadioValidator(&m_nPosition, 0)),
                   wxSizerFlags().Border(wxRIGHT, 8));
    positions->Add(
        new wxRadioButton(this, IDC_POSITION2, "2", wxDefaultPosition, wxDefaultSize, 0, CRadioValidator(&m_nPosition, 1)));
    grid->Add(positions, Item());

    const struct {
        const char* label;
        int id;
        double* value;
    } times[] = {{"Время первого переключения", IDC_TIME1, &m_dTime1},
                 {"Время второго переключения", IDC_TIME2, &m_dTime2}};
    // "%.15g" keeps up to 15 significant digits without trailing noise: 0.1 is shown as 0.1, not
    // 0.10000000000000001.
    for (const auto& t : times) {
        grid->Add(new wxStaticText(this, wxID_ANY, U(t.label)), Item());
        grid->Add(new wxTextCtrl(this, t.id, wxString(), wxDefaultPosition, wxDefaultSize, 0,
                                 CTextFormatValidator<double>(t.value, "%.15g")),
                  Item().Expand());
    }

    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(grid, wxSizerFlags(1).Expand().Border(wxALL, 8));
    SetSizer(outer);

    // Command events travel up from the controls to their panel, so one binding for each event
    // type serves all controls of the page.
    Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnChange(); });
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnChange(); });
    Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnChange(); });
    Bind(wxEVT_TEXT, [this](wxCommandEvent& event) {
        // Only what the user typed: loading the page changes nothing.
        auto* edit = wxDynamicCast(event.GetEventObject(), wxTextCtrl);
        if (edit && edit->IsModified()) OnChange();
    });
}

void KranValcoMain::OnChange() {
    // The texts are read when the sheet applies: a half-typed number is no fault.
    const int selection = m_pDevice->GetSelection();
    if (selection != wxNOT_FOUND) m_nDevice = selection;
    m_pSheet->SetModified(true);
}

bool KranValcoMain::TransferDataToWindow() {
    const int count = static_cast<int>(m_pDevice->GetCount());
    // An index outside the list leaves the choice blank but stays in m_nDevice: with 3 devices and
    // a stored index of 5 nothing is selected, and 5 is written back unless the user picks a
    // device.
    m_pDevice->SetSelection(m_nDevice >= 0 && m_nDevice < count ? m_nDevice : wxNOT_FOUND);
    // The base call runs the validators of the child controls; the device choice has none, which
    // is why it is handled by hand here and in TransferDataFromWindow.
    return wxPanel::TransferDataToWindow();
}

bool KranValcoMain::TransferDataFromWindow() {
    const int selection = m_pDevice->GetSelection();
    if (selection != wxNOT_FOUND) m_nDevice = selection;
    return wxPanel::TransferDataFromWindow();
}

void KranValcoMain::PageFromDevice(const KranValco::KranValcoConfig& config) {
    m_nDevice = config.DeviceIndex;
    // Any nonzero value counts as checked and goes back as 1, so a stored 5 becomes 1 after OK or
    // Apply.
    for (int j = 0; j < KranValco::kLinkedChannels; ++j) m_bChannels[j] = config.Channels[j] != 0;
    m_nPosition = config.Position;
    m_dTime1 = config.Time1;
    m_dTime2 = config.Time2;
}

void KranValcoMain::PageToDevice(KranValco::KranValcoConfig& config) const {
    config.DeviceIndex = m_nDevice;
    for (int j = 0; j < KranValco::kLinkedChannels; ++j) config.Channels[j] = m_bChannels[j] ? 1 : 0;
    // A new start position is driven to at the controller's next pass.
    if (config.Position != m_nPosition) config.bStartApplied = false;
    // Must follow the comparison above, which needs the old position to notice a change.
    config.Position = m_nPosition;
    config.Time1 = m_dTime1;
    config.Time2 = m_dTime2;
}

// ---- The sheet ----------------------------------------------------------------------------

KranValcoSettings::KranValcoSettings(wxWindow* parent, int selectPage) : CPropertySheetMy(parent, kCaptionId, selectPage) {
    ShowMethodButtons(false);
}

int KranValcoSettings::AutoWorkId() { return cmd::ToWx(IDC_AUTO_WORK); }

// Kran must outlive the modal run, since the sheet keeps a pointer to it. Pages are appended to
// the book and to m_pages, so each call needs a fresh sheet.
int KranValcoSettings::DoModalForDevice(KranValco& kran) {
    m_pKran = &kran;
    const std::vector<wxString> devices =
        kran.GetManager() ? samplers::DeviceChoiceTexts(*kran.GetManager()) : std::vector<wxString>();
    wxBookCtrlBase* book = GetBookCtrl();
    const int count = kran.GetValveCount();
    for (int i = 0; i < count; ++i) {
        // The book is the parent and destroys the page; m_pages merely refers to it.
        auto* page = new KranValcoMain(book, this, i, devices);
        book->AddPage(page, wxString::Format(U("Кран %d"), i + 1), i == 0);
        m_pages.push_back(page);
    }
    // Members first, controls second: the validators show whatever the members hold at that
    // moment.
    PagesFromDevice();
    for (KranValcoMain* page : m_pages) page->TransferDataToWindow();
    return ShowModal();
}

void KranValcoSettings::PagesFromDevice() {
    // Valve numbers index the vector from 0. A page whose number is past the end is skipped: with
    // 2 entries, the page of valve 2 keeps its defaults.
    m_pKran->WithConfig([this](bool&, std::vector<KranValco::KranValcoConfig>& valves) {
        for (KranValcoMain* page : m_pages)
            if (page->GetValve() < static_cast<int>(valves.size()))
                page->PageFromDevice(valves[static_cast<size_t>(page->GetValve())]);
    });
}

void KranValcoSettings::PagesToDevice() {
    // Read before WithConfig, which keeps window calls out of the callback. Without the check box
    // the value is false.
    const bool autoWork = m_pAutoWork && m_pAutoWork->GetValue();
    m_pKran->WithConfig([&](bool& on, std::vector<KranValco::KranValcoConfig>& valves) {
        on = autoWork;
        for (KranValcoMain* page : m_pages)
            if (page->GetValve() < static_cast<int>(valves.size()))
                page->PageToDevice(valves[static_cast<size_t>(page->GetValve())]);
    });
}

bool KranValcoSettings::OnInitDialog() {
    CPropertySheetMy::OnInitDialog();
    // The check box stands at the left of the button row, level with OK.
    wxWindow* ok = FindWindow(wxID_OK);
    m_pAutoWork = new wxCheckBox(this, AutoWorkId(), U("Автономная работа"));
    if (ok) {
        m_pAutoWork->SetFont(ok->GetFont());
        if (wxSizer* row = ok->GetContainingSizer())
            row->Insert(0, m_pAutoWork, wxSizerFlags().CenterVertical().Border(wxLEFT | wxRIGHT, 6));
    }
    // The check box was created after OK and would follow it in the tab order; this makes the
    // keyboard order match the row.
    m_pAutoWork->MoveBeforeInTabOrder(ok ? ok : m_pAutoWork);
    m_pAutoWork->SetValue(m_pKran && m_pKran->GetAutoWork());
    m_pAutoWork->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { SetModified(true); });
    LayoutDialog();
    // Comes last, so that nothing done while filling the controls leaves the sheet marked as
    // changed.
    SetModified(false);
    return true;
}

// Stops at the first page that refuses and brings it to the front. If the second of three pages
// has a bad time, the first has already updated its members, but the controller has received
// nothing.
bool KranValcoSettings::Apply(bool close) {
    if (!m_pKran) return false;
    wxBookCtrlBase* book = GetBookCtrl();
    for (size_t i = 0; i < m_pages.size(); ++i) {
        if (m_pages[i]->Validate() && m_pages[i]->TransferDataFromWindow()) continue;
        book->SetSelection(i);
        return false;
    }
    PagesToDevice();
    SetModified(false);
    if (close) CPropertySheetMy::OnOK();
    return true;
}

// The base OnOK is reached through Apply after a successful write, so a refused value keeps the
// sheet open.
void KranValcoSettings::OnOK() { Apply(true); }

void KranValcoSettings::OnApplyNow() { Apply(false); }

void InstallKranValcoWindows() {
    // The result tells how the sheet was closed, not whether Apply wrote something before. A
    // device of another class gives 0 without a window.
    GetDeviceKinds().SetSettingsWindow(DeviceKranValco, [](CSerialADC& device) {
        auto* kran = dynamic_cast<KranValco*>(&device);
        if (!kran) return 0;
        KranValcoSettings sheet(nullptr);
        return sheet.DoModalForDevice(*kran) == wxID_OK ? 1 : 0;
    });
}
