/*
 * Shows the network autosampler's settings as a sheet of three pages and registers that sheet as
 * the settings window of its device kind. The first page runs the sampler and writes grid edits
 * straight into the driver's configuration. The other two edit copies in their own m_values, which
 * PageFromDevice fills and PageToDevice writes back when the sheet applies. The sheet must know
 * its driver before the pages are filled, and it passes activation and deactivation on to them as
 * the operator switches pages. Pages poll the driver with timers, since the sampler's replies
 * arrive on another thread.
 */
#include "samplers/network/ui/VxoSamplerSettings.h"

#include <string>
#include <utility>

#include <wx/bmpbndl.h>
#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valgen.h>

#include "base/ProgrammSetup.h"
#include "base/StringTable.h"
#include "devices/ADCManager.h"
#include "devices/DeviceKinds.h"
#include "method/ui/MtdSelect.h"
#include "samplers/common/LinkedInstrument.h"
#include "samplers/network/VxoTexts.h"
#include "ui/GridCtrl.h"
#include "ui/NumberValidators.h"

namespace {

constexpr int kCaption = 127;  // "Настройка дозатора Талверо"
constexpr int kMaxCount = 15;  // the count combos list 0 to 15
constexpr long kMaxUnsigned = 4294967295L;  // the zones take any unsigned number

wxSizerFlags LabelFlags() { return wxSizerFlags().CentreVertical(); }

// The row images: an empty vial (not used) and a filled one with a tick (used).
wxBitmap RowImage(bool used) {
    // The closing tag is added last, so the parts for a used vial can be put in between. SVG
    // paints in document order, which lays the fill and the tick over the empty vial.
    std::string svg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\" viewBox=\"0 0 16 16\">"
        "<rect x=\"5\" y=\"1\" width=\"6\" height=\"3\" fill=\"#555753\"/>"
        "<path d=\"M5 4h6v9a2 2 0 0 1-2 2H7a2 2 0 0 1-2-2z\" fill=\"#ffffff\" stroke=\"#2e3436\"/>";
    if (used)
        svg += "<path d=\"M5.5 8h5v5a1.5 1.5 0 0 1-1.5 1.5H7A1.5 1.5 0 0 1 5.5 13z\" fill=\"#3465a4\"/>"
               "<path d=\"M9 11l2 2 4-6\" fill=\"none\" stroke=\"#4e9a06\" stroke-width=\"2\"/>";
    svg += "</svg>";
    // The size has to match the 16 by 16 image list of the main page.
    return wxBitmapBundle::FromSVG(svg.c_str(), wxSize(16, 16)).GetBitmap(wxSize(16, 16));
}

// A group box with a grid of label, control and unit. Its controls are the
// page's children lying over the box, where clicks and the tests find them.
struct Group {
    wxStaticBoxSizer* sizer;
    wxFlexGridSizer* grid;
    // Parent for new controls. MakeGroup sets it to the page, which is also where FindWindow looks
    // them up by id.
    wxWindow* box;
};
// The returned sizer belongs to no layout yet: the caller has to add it to the page's sizer. The
// grid fills from left to right, so each row must supply exactly as many cells as there are
// columns, spacers included.
Group MakeGroup(wxWindow* page, const char* title, int columns = 3) {
    auto* sizer = new wxStaticBoxSizer(wxVERTICAL, page, U(title));
    auto* grid = new wxFlexGridSizer(columns, page->FromDIP(wxSize(8, 4)));
    sizer->Add(grid, wxSizerFlags(1).Expand().Border(wxALL, page->FromDIP(4)));
    return Group{sizer, grid, page};
}
// Takes one grid cell. The label is returned so that the device page can give it an id and hide it
// later.
wxStaticText* AddLabel(const Group& g, const char* text) {
    auto* label = new wxStaticText(g.box, wxID_ANY, U(text));
    g.grid->Add(label, LabelFlags());
    return label;
}

// Holds the one chooser shared by the sheets, created at the first call and returned by reference
// so that SetMethodChooser can replace it. The default opens the method dialog on the current
// method and changes the caller's text only after wxID_OK.
VxoSamplerSettings::MethodChooser& Chooser() {
    static VxoSamplerSettings::MethodChooser chooser = [](wxWindow* parent, wxString& method) {
        CMtdSelect select(parent);
        select.m_strSelected = method;
        if (select.DoSelect(false) != wxID_OK) return false;
        method = select.m_strSelected;
        return true;
    };
    return chooser;
}

// The vial combos of the work page and their fields (0-based vial indexes).
const std::pair<int, uint8_t VxoSamplerConfig::*> kVialCombos[] = {
    {VxoSamplerSetupWork::IDC_BEFORE_VIAL_S, &VxoSamplerConfig::BeforeWashVialS},
    {VxoSamplerSetupWork::IDC_BEFORE_VIAL_W, &VxoSamplerConfig::BeforeWashVialW},
    {VxoSamplerSetupWork::IDC_SAMPLE_VIAL_W, &VxoSamplerConfig::SampleWashVialW},
    {VxoSamplerSetupWork::IDC_AFTER_VIAL_S, &VxoSamplerConfig::AfterWashVialS},
    {VxoSamplerSetupWork::IDC_AFTER_VIAL_W, &VxoSamplerConfig::AfterWashVialW},
    {VxoSamplerSetupWork::IDC_HAND_VIAL_S, &VxoSamplerConfig::HandWashVialS},
    {VxoSamplerSetupWork::IDC_HAND_VIAL_W, &VxoSamplerConfig::HandWashVialW},
    {VxoSamplerSetupWork::IDC_STANDARD_VIAL, &VxoSamplerConfig::InternalStandardVial},
};
// The combos holding their item index: the counts and the washing mode.
const std::pair<int, uint8_t VxoSamplerConfig::*> kIndexCombos[] = {
    {VxoSamplerSetupWork::IDC_BEFORE_COUNT, &VxoSamplerConfig::BeforeWashCount},
    {VxoSamplerSetupWork::IDC_SAMPLE_COUNT, &VxoSamplerConfig::SampleWashCount},
    {VxoSamplerSetupWork::IDC_AFTER_COUNT, &VxoSamplerConfig::AfterWashCount},
    {VxoSamplerSetupWork::IDC_BUBBLE_COUNT, &VxoSamplerConfig::NoBubbleCount},
    {VxoSamplerSetupWork::IDC_BUBBLE_DELAY, &VxoSamplerConfig::NoBubbleDelay},
    {VxoSamplerSetupWork::IDC_HAND_COUNT, &VxoSamplerConfig::HandWashCount},
    {VxoSamplerSetupWork::IDC_WASH_MODE, &VxoSamplerConfig::WashMode},
};

// Shows a stored index, or no selection when the list has no such item. A vial field of 5 in a
// list of 3 vials therefore shows blank, and ReadControls leaves a blank combo's field alone, so
// the 5 is not lost while the list is still short or empty.
void Select(wxWindow* page, int id, int index) {
    auto* c = wxStaticCast(page->FindWindow(id), wxChoice);
    c->SetSelection(index >= 0 && index < static_cast<int>(c->GetCount()) ? index : wxNOT_FOUND);
}

// An edit whose text is empty (typing over a selection empties it first).
bool IsEmptiedEdit(wxObject* control) {
    // The cast gives null for a combo or a check box, so those never count as emptied.
    auto* text = dynamic_cast<wxTextCtrl*>(control);
    return text && text->GetValue().empty();
}

}  // namespace

// ---- "Общие" ----------------------------------------------------------------------------

VxoSamplerSetupMain::VxoSamplerSetupMain(wxWindow* parent, VxoSamplerSettings& sheet)
    : wxPanel(parent), m_sheet(sheet), m_images(16, 16, true, 2), m_timer(this) {
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    for (const auto& [id, text] : {std::pair{IDC_START, "Старт"}, std::pair{IDC_STOP, "Стоп"},
                                   std::pair{IDC_WASH, "Промывка"}, std::pair{IDC_CALIBRATE, "Юстировка"}})
        buttons->Add(new wxButton(this, id, U(text)), wxSizerFlags().Border(wxRIGHT));

    auto* state = new wxFlexGridSizer(2, FromDIP(wxSize(10, 4)));
    state->AddGrowableCol(1);
    for (const auto& [id, text] : {std::pair{IDC_MODE, "Режим работы:"}, std::pair{IDC_STATUS, "Дозатор:"},
                                   std::pair{IDC_ERROR, "Ошибки:"}, std::pair{IDC_SAMPLE, "Текущая проба:"},
                                   std::pair{IDC_DOSE, "Текущая доза:"}}) {
        state->Add(new wxStaticText(this, wxID_ANY, U(text)), LabelFlags());
        // The live texts keep the room they are given whatever they show.
        auto* live = new wxStaticText(this, id, wxString(), wxDefaultPosition, wxDefaultSize, wxST_NO_AUTORESIZE);
        state->Add(live, LabelFlags().Expand());
    }
    // These labels do not resize themselves, so the column is given the width of a long error text
    // from the start; otherwise the message would be cut off when it appears.
    wxStaticCast(FindWindow(IDC_ERROR), wxStaticText)->SetMinSize(
        wxSize(GetTextExtent(U("Неверная последовательность команд")).x, -1));

    m_pGrid = new CGridCtrl(this, IDC_GRID, wxDefaultPosition, FromDIP(wxSize(440, 260)));

    auto* all = new wxBoxSizer(wxVERTICAL);
    all->Add(buttons, wxSizerFlags().Border());
    all->Add(state, wxSizerFlags().Expand().Border(wxLEFT | wxRIGHT));
    all->Add(m_pGrid, wxSizerFlags(1).Expand().Border());
    SetSizer(all);
    SetMinSize(GetBestSize());

    // Button clicks travel up from the button to the page, so one handler serves the whole row and
    // tells the commands apart by id. They act on the driver at once and do not wait for the sheet
    // to apply.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) {
        VxoSampler* driver = Driver();
        if (!driver) return;
        switch (e.GetId()) {
        case IDC_START: driver->Start(); break;
        case IDC_STOP: driver->Stop(); break;
        case IDC_WASH: driver->HandWash(); break;
        case IDC_CALIBRATE: driver->Calibrate(); break;
        default: e.Skip();
        }
    });
    Bind(EVT_GRIDN, &VxoSamplerSetupMain::OnGrid, this, IDC_GRID);
    Bind(wxEVT_TIMER, &VxoSamplerSetupMain::OnTimer, this);
}

VxoSampler* VxoSamplerSetupMain::Driver() const { return m_sheet.GetDriver(); }

// Prepares what needs doing once per sheet: images, columns and the first fill. Later refreshes go
// through FillGrid and RefreshTexts.
void VxoSamplerSetupMain::InitPage() {
    m_images.RemoveAll();
    // The order matters: the unused image is added first and the used one second, and kImageUnused
    // and kImageUsed must name these positions.
    m_images.Add(RowImage(false));
    m_images.Add(RowImage(true));
    m_pGrid->SetSingleSelection(true);
    m_pGrid->SetImageList(&m_images);
    m_pGrid->SetEditOnDoubleClick(true);
    // The columns are added once only, so a second call would not double them. FillGrid and OnGrid
    // rely on these column numbers.
    if (m_pGrid->GetColumnCount() == 0) {
        m_pGrid->InsertColumn(0, U("Виала"), wxALIGN_RIGHT, 50);
        m_pGrid->InsertColumn(1, U("Проба"), wxALIGN_LEFT, 120);
        m_pGrid->InsertColumn(2, U("Объем"), wxALIGN_RIGHT, 50);
        m_pGrid->InsertColumn(3, U("Серия"), wxALIGN_RIGHT, 50);
        m_pGrid->InsertColumn(4, U("Метод"), wxALIGN_LEFT, 130);
    }
    FillGrid();
    VxoSampler* driver = Driver();
    if (driver && !driver->IsConnected())
        for (const int id : {IDC_START, IDC_STOP, IDC_WASH, IDC_CALIBRATE}) FindWindow(id)->Disable();
}

// Rebuilds the rows from the driver, where row i stands for vial i + 1. The row count is the vial
// count the sampler reports, so the grid is empty until that is known. A sample list may be
// shorter than the tray: its missing entries read as unused, empty or 0, and the volume then shows
// as 0.00.
void VxoSamplerSetupMain::FillGrid() {
    m_pGrid->BeginBatch();
    m_pGrid->DeleteAllRows();
    if (VxoSampler* driver = Driver()) {
        // One copy serves the whole fill, so the rows agree with each other even if the driver
        // changes meanwhile.
        const VxoSamplerConfig c = driver->GetConfig();
        for (int i = 0; i < c.vials; ++i) {
            m_pGrid->InsertRow(i, wxString::Format("%d", i + 1), c.GetSampleUse(i) ? kImageUsed : kImageUnused);
            m_pGrid->SetItemText(i, 1, c.GetSampleName(i));
            m_pGrid->SetItemTextFormat(i, 2, "%.2f", static_cast<double>(c.GetSampleVolume(i)));
            m_pGrid->SetItemTextFormat(i, 3, "%d", c.GetSampleCount(i));
            m_pGrid->SetItemText(i, 4, c.GetSampleMethod(i));
        }
    }
    m_pGrid->EndBatch();
}

// Composes the five live texts afresh. Without a driver they are all empty, and without a
// connection only the mode line says so; the old status and sample are cleared instead of being
// left standing.
void VxoSamplerSetupMain::RefreshTexts() {
    wxString mode, status, error, sample, dose;
    if (VxoSampler* driver = Driver(); driver && !driver->IsConnected()) {
        mode = CSerialADC::NotConnectedText();
    } else if (driver) {
        const VxoSampler::Snapshot s = driver->GetSnapshot();
        mode = vxo::ModeText(s.mode);
        status = vxo::StatusText(s.status);
        error = vxo::ErrorText(s.deviceError);
        // Both indexes are 0-based and negative when no sample is running. Sample 2 at repeat 0
        // with a series count of 3 shows vial 3 and dose 1/3.
        if (s.currentSample >= 0 && s.repeatIndex >= 0) {
            const VxoSamplerConfig c = driver->GetConfig();
            sample = wxString::Format(U("Виала %d, %s"), s.currentSample + 1, c.GetSampleName(s.currentSample));
            dose = wxString::Format("%d/%d", s.repeatIndex + 1, c.GetSampleCount(s.currentSample));
        }
    }
    for (const auto& [id, text] : {std::pair{IDC_MODE, mode}, std::pair{IDC_STATUS, status},
                                   std::pair{IDC_ERROR, error}, std::pair{IDC_SAMPLE, sample},
                                   std::pair{IDC_DOSE, dose}}) {
        wxWindow* w = FindWindow(id);
        // Most ticks bring no change, and setting the same label again would repaint it for
        // nothing.
        if (w->GetLabel() != text) w->SetLabel(text);
    }
}

// Refreshes at once as well as starting the timer, so the page does not show old data until the
// first tick. The timer runs only while this page is the current one.
void VxoSamplerSetupMain::OnSetActive() {
    m_timer.Start(GetProgrammSetup().GetProcessorTimeB());
    RefreshTexts();
    FillGrid();
}

void VxoSamplerSetupMain::OnKillActive() { m_timer.Stop(); }

void VxoSamplerSetupMain::OnTimer(wxTimerEvent&) {
    RefreshTexts();
    // Only an empty grid is filled here, which covers a vial count arriving after the page was
    // opened. Refilling on every tick would delete the rows while the operator is selecting or
    // editing them.
    if (m_pGrid->GetItemCount() == 0) FillGrid();
}

// Answers the grid's requests to begin and end a cell edit. On beginning, result 1 lets the cell
// be edited in place and 0 means that no editor is wanted, because the click has been dealt with
// here or there is nothing to edit.
void VxoSamplerSetupMain::OnGrid(CGridNotifyEvent& event) {
    VxoSampler* driver = Driver();
    const int row = event.GetFirst(), column = event.GetSecond();
    if (!driver || row < 0) {
        event.SetResult(0);
        return;
    }
    switch (event.GetCode()) {
    case GRIDN_BEGINEDIT:
        if (column == 0) {
            // The flag is read and turned over inside a single EditConfig call, so no other change
            // can slip in between. The new state is carried out of the lambda to choose the row's
            // image.
            bool used = false;
            driver->EditConfig([&](VxoSamplerConfig& c) {
                used = !c.GetSampleUse(row);
                c.SetSampleUse(row, used);
            });
            m_pGrid->SetItemImage(row, used ? kImageUsed : kImageUnused);
            m_sheet.SetModified(true);
            event.SetResult(0);
        } else if (column == 4) {
            // The chooser starts from the method in the cell. When it is cancelled, the
            // configuration, the cell and the modified mark all stay as they were.
            wxString method = m_pGrid->GetItemText(row, 4);
            if (VxoSamplerSettings::ChooseMethod(this, method)) {
                driver->EditConfig([&](VxoSamplerConfig& c) { c.SetSampleMethod(row, method); });
                m_pGrid->SetItemText(row, 4, method);
                m_sheet.SetModified(true);
            }
            event.SetResult(0);
        } else {
            event.SetResult(column >= 1 && column <= 3);
        }
        break;
    case GRIDN_ENDEDIT: {
        // The cell already holds the typed text here, so it is read back from the grid.
        const wxString text = m_pGrid->GetItemText(row, column);
        if (column == 1) {
            driver->EditConfig([&](VxoSamplerConfig& c) { c.SetSampleName(row, text); });
        } else if (column == 2) {
            // The number is written back in its normal form, so the operator sees what was
            // understood: "7.5 мкл" becomes 7.50, and a text without a number becomes 0.00.
            const auto volume = static_cast<float>(vxo::LeadingNumber(text));
            driver->EditConfig([&](VxoSamplerConfig& c) { c.SetSampleVolume(row, volume); });
            m_pGrid->SetItemTextFormat(row, 2, "%.2f", static_cast<double>(volume));
        } else if (column == 3) {
            // Fractions are dropped, not rounded: "3.9" is stored and shown as 3.
            const int count = vxo::LeadingWholeNumber(text);
            driver->EditConfig([&](VxoSamplerConfig& c) { c.SetSampleCount(row, count); });
            m_pGrid->SetItemTextFormat(row, 3, "%d", count);
        } else {
            event.SetResult(0);
            break;
        }
        m_sheet.SetModified(true);
        event.SetResult(1);
        break;
    }
    default: event.Skip();
    }
}

// ---- "Основные настройки" ---------------------------------------------------------------

VxoSamplerSetupWork::VxoSamplerSetupWork(wxWindow* parent, VxoSamplerSettings& sheet)
    : wxPanel(parent), m_sheet(sheet), m_timer(this) {
    SetExtraStyle(GetExtraStyle() | wxWS_EX_VALIDATE_RECURSIVELY);
    const wxSize comboSize = FromDIP(wxSize(64, -1));
    // Creates the combo without items. The vial combos get theirs from FillVialCombos, because the
    // number of vials may not be known yet.
    auto combo = [&](const Group& g, int id) {
        auto* c = new wxChoice(g.box, id, wxDefaultPosition, comboSize);
        g.grid->Add(c, wxSizerFlags().Expand());
        return c;
    };
    auto countCombo = [&](const Group& g, int id) {
        wxChoice* c = combo(g, id);
        // Each item's index equals the count it shows, so the selection can be stored in the field
        // as it is.
        for (int n = 0; n <= kMaxCount; ++n) c->Append(wxString::Format("%d", n));
    };
    // Takes two cells, the edit and its unit. The validator keeps the pointer to the m_values
    // field and writes there, so m_values may be assigned to but must stay at the same address
    // while the page lives.
    auto volume = [&](const Group& g, int id, float* value) {
        g.grid->Add(new wxTextCtrl(g.box, id, wxString(), wxDefaultPosition, comboSize, 0,
                                   CTextFormatValidator<float>(value, "%g")),
                    wxSizerFlags().Expand());
        AddLabel(g, "мкл");
    };
    auto skip = [](const Group& g, int cells) {
        for (int i = 0; i < cells; ++i) g.grid->AddSpacer(0);
    };

    // Washing: a row per wash set; count, vial from, vial to, volume.
    const Group wash = MakeGroup(this, "Промывка", 9);
    // Nine cells make a row here. The heading is 1 spacer, 4 labels and 4 spacers; a wash set is
    // label, count, two vials, volume and unit, plus 3 spacers. The sample wash has no source
    // vial, so a spacer stands in its place. Adding a control without removing a spacer would
    // shift the rows below.
    skip(wash, 1);
    AddLabel(wash, "Кол-во");
    AddLabel(wash, "Из виалы");
    AddLabel(wash, "В виалу");
    AddLabel(wash, "Объем");
    skip(wash, 4);
    AddLabel(wash, "Перед дозированием");
    countCombo(wash, IDC_BEFORE_COUNT);
    combo(wash, IDC_BEFORE_VIAL_S);
    combo(wash, IDC_BEFORE_VIAL_W);
    volume(wash, IDC_BEFORE_VOLUME, &m_values.BeforeWashVolume);
    skip(wash, 3);
    AddLabel(wash, "Промывка пробой");
    countCombo(wash, IDC_SAMPLE_COUNT);
    skip(wash, 1);
    combo(wash, IDC_SAMPLE_VIAL_W);
    volume(wash, IDC_SAMPLE_VOLUME, &m_values.SampleWashVolume);
    skip(wash, 3);
    AddLabel(wash, "После дозирования");
    countCombo(wash, IDC_AFTER_COUNT);
    combo(wash, IDC_AFTER_VIAL_S);
    combo(wash, IDC_AFTER_VIAL_W);
    volume(wash, IDC_AFTER_VOLUME, &m_values.AfterWashVolume);
    skip(wash, 3);
    AddLabel(wash, "Ручная промывка");
    countCombo(wash, IDC_HAND_COUNT);
    combo(wash, IDC_HAND_VIAL_S);
    combo(wash, IDC_HAND_VIAL_W);
    volume(wash, IDC_HAND_VOLUME, &m_values.HandWashVolume);
    skip(wash, 3);
    AddLabel(wash, "Режим промывки");
    // The item index is the WashMode value: 0 for every injection, 1 for the first of each sample.
    // Any other value means never and has no item, so it shows as no selection and survives
    // ReadControls unless the operator picks one.
    auto* mode = new wxChoice(wash.box, IDC_WASH_MODE);
    mode->Append(U("Перед каждой посадкой"));
    mode->Append(U("Перед каждой новой пробой"));
    wash.grid->Add(mode, wxSizerFlags().Expand());
    skip(wash, 7);

    const Group bubbles = MakeGroup(this, "Устранение пузырьков", 5);
    AddLabel(bubbles, "Количество прокачек");
    countCombo(bubbles, IDC_BUBBLE_COUNT);
    AddLabel(bubbles, "Задержка");
    countCombo(bubbles, IDC_BUBBLE_DELAY);
    AddLabel(bubbles, "сек");

    const Group standard = MakeGroup(this, "Внутренний стандарт", 6);
    standard.grid->Add(new wxCheckBox(standard.box, IDC_USE_STANDARD, U("Использовать внутренний стандарт"),
                                      wxDefaultPosition, wxDefaultSize, 0,
                                      wxGenericValidator(&m_values.UseInternalStandard)),
                       LabelFlags());
    AddLabel(standard, "Из виалы");
    combo(standard, IDC_STANDARD_VIAL);
    AddLabel(standard, "Объем");
    volume(standard, IDC_STANDARD_VOLUME, &m_values.InternalStandardVolume);

    const Group analysis = MakeGroup(this, "Анализ", 3);
    AddLabel(analysis, "Прибор");
    analysis.grid->Add(new wxChoice(analysis.box, IDC_DEVICE), wxSizerFlags().Expand());
    skip(analysis, 1);
    AddLabel(analysis, "Запускаемые каналы");
    auto* channels = new wxBoxSizer(wxHORIZONTAL);
    // The four box ids must follow one another, since the other methods also reach them as
    // IDC_CHANNEL1 + c. Channels are numbered from 0 in the code and from 1 on the page.
    for (int c = 0; c < 4; ++c)
        channels->Add(new wxCheckBox(analysis.box, IDC_CHANNEL1 + c, wxString::Format("%d", c + 1)),
                      wxSizerFlags().Border(wxRIGHT));
    analysis.grid->Add(channels, LabelFlags());
    skip(analysis, 1);
    analysis.grid->Add(new wxCheckBox(analysis.box, IDC_RUN_END_METHOD, U("Запуск метода по окончанию"),
                                      wxDefaultPosition, wxDefaultSize, 0,
                                      wxGenericValidator(&m_values.RunMethodAtTheEnd)),
                       LabelFlags());
    // The fixed width with an ellipsis keeps a long method name from pushing the button aside. The
    // full name is kept in m_values, so it must not be read back from this label.
    analysis.grid->Add(new wxStaticText(analysis.box, IDC_END_METHOD, wxString(), wxDefaultPosition,
                                        FromDIP(wxSize(160, -1)), wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END),
                       LabelFlags().Expand());
    analysis.grid->Add(new wxButton(analysis.box, IDC_CHOOSE_END_METHOD, "...", wxDefaultPosition, wxDefaultSize,
                                    wxBU_EXACTFIT));
    analysis.grid->AddGrowableCol(1);

    const Group control = MakeGroup(this, "Управление", 1);
    control.grid->Add(new wxButton(control.box, IDC_CHANGE_SYRINGE, U("Замена шприца")));

    auto* lower = new wxBoxSizer(wxHORIZONTAL);
    lower->Add(analysis.sizer, wxSizerFlags(1).Expand());
    lower->Add(control.sizer, wxSizerFlags().Expand().Border(wxLEFT));
    auto* all = new wxBoxSizer(wxVERTICAL);
    all->Add(wash.sizer, wxSizerFlags().Expand().Border());
    all->Add(bubbles.sizer, wxSizerFlags().Expand().Border(wxLEFT | wxRIGHT));
    all->Add(standard.sizer, wxSizerFlags().Expand().Border());
    all->Add(lower, wxSizerFlags().Expand().Border(wxLEFT | wxRIGHT | wxBOTTOM));
    SetSizer(all);
    SetMinSize(GetBestSize());

    // Bound on the page, where the change events of its controls arrive. Filling an edit from code
    // sends wxEVT_TEXT too, which is why OnChange has to look at m_bFilling.
    Bind(wxEVT_CHOICE, &VxoSamplerSetupWork::OnChange, this);
    Bind(wxEVT_CHECKBOX, &VxoSamplerSetupWork::OnChange, this);
    Bind(wxEVT_TEXT, &VxoSamplerSetupWork::OnChange, this);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        // Goes to the driver straight away and is independent of the values on the page.
        if (VxoSampler* driver = Driver()) driver->ChangeSyringe();
    }, IDC_CHANGE_SYRINGE);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        // The choice is kept in the page's copy and reaches the driver with PageToDevice when the
        // sheet applies, unlike the methods of the sample grid.
        wxString method = m_values.MethodAtTheEnd;
        if (!VxoSamplerSettings::ChooseMethod(this, method)) return;
        m_values.MethodAtTheEnd = method;
        FindWindow(IDC_END_METHOD)->SetLabel(method);
        m_sheet.SetModified(true);
    }, IDC_CHOOSE_END_METHOD);
    Bind(wxEVT_TIMER, &VxoSamplerSetupWork::OnTimer, this);
}

VxoSampler* VxoSamplerSetupWork::Driver() const { return m_sheet.GetDriver(); }

// Fills the device list, whose item index is stored as DeviceIndex. The values are shown again
// afterwards, because DoModalForDevice loads them before this list has items and the device could
// not be selected then.
void VxoSamplerSetupWork::InitPage() {
    auto* devices = wxStaticCast(FindWindow(IDC_DEVICE), wxChoice);
    devices->Clear();
    if (VxoSampler* driver = Driver(); driver && driver->GetManager())
        for (const wxString& text : samplers::DeviceChoiceTexts(*driver->GetManager())) devices->Append(text);
    ValuesToControls();
}

// Rebuilds the vial lists for the current vial count: 3 vials give the items 1 to 3 at indexes 0
// to 2, which are the stored 0-based values. Clearing a list drops its selection, so the
// selections are restored from m_values; whatever the operator changed must be in m_values by
// then.
void VxoSamplerSetupWork::FillVialCombos() {
    VxoSampler* driver = Driver();
    const int vials = driver ? driver->GetConfig().vials : 0;
    wxArrayString items;
    for (int v = 1; v <= vials; ++v) items.Add(wxString::Format("%d", v));
    m_bFilling = true;
    for (const auto& [id, field] : kVialCombos) {
        auto* c = wxStaticCast(FindWindow(id), wxChoice);
        c->Clear();
        c->Append(items);
    }
    m_bFilling = false;
    ValuesToControls();
}

// The validators fill the volumes and two of the check boxes; everything else is set by hand.
// While m_bFilling is set OnChange does nothing. Without it, the first control filled would mark
// the sheet modified and read the controls not yet filled back into m_values.
void VxoSamplerSetupWork::ValuesToControls() {
    m_bFilling = true;
    TransferDataToWindow();
    for (const auto& [id, field] : kVialCombos) Select(this, id, m_values.*field);
    for (const auto& [id, field] : kIndexCombos) Select(this, id, m_values.*field);
    Select(this, IDC_DEVICE, m_values.DeviceIndex);
    for (int c = 0; c < 4; ++c)
        wxStaticCast(FindWindow(IDC_CHANNEL1 + c), wxCheckBox)->SetValue(m_values.IsChannelLinked(c));
    FindWindow(IDC_END_METHOD)->SetLabel(m_values.MethodAtTheEnd);
    m_bFilling = false;
}

// Takes the whole page into m_values, or returns false when a validator refuses. Validate runs
// over the page before anything is transferred, and the combos are read only after both steps
// succeed.
bool VxoSamplerSetupWork::ReadControls() {
    if (!Validate() || !TransferDataFromWindow()) return false;
    auto selection = [this](int id) { return wxStaticCast(FindWindow(id), wxChoice)->GetSelection(); };
    // A combo without a selection leaves its field as it is.
    for (const auto& [id, field] : kVialCombos)
        if (const int s = selection(id); s != wxNOT_FOUND) m_values.*field = static_cast<uint8_t>(s);
    for (const auto& [id, field] : kIndexCombos)
        if (const int s = selection(id); s != wxNOT_FOUND) m_values.*field = static_cast<uint8_t>(s);
    if (const int s = selection(IDC_DEVICE); s != wxNOT_FOUND) m_values.DeviceIndex = s;
    for (int c = 0; c < 4; ++c)
        m_values.SetChannelLinked(c, wxStaticCast(FindWindow(IDC_CHANNEL1 + c), wxCheckBox)->GetValue());
    return true;
}

// Keeps m_values up to date with every accepted change, which FillVialCombos depends on when it
// shows the values again.
void VxoSamplerSetupWork::OnChange(wxCommandEvent& event) {
    event.Skip();
    if (m_bFilling) return;
    m_sheet.SetModified(true);
    // An edit emptied on the way to its new text is not told off: it is
    // checked when the sheet applies.
    if (IsEmptiedEdit(event.GetEventObject())) return;
    // The result can be dropped here: Apply reads the controls again and stops if they are
    // refused.
    ReadControls();
}

// Without a driver the page shows the values it already has.
void VxoSamplerSetupWork::PageFromDevice() {
    if (VxoSampler* driver = Driver()) m_values = driver->GetConfig();
    ValuesToControls();
}

// Copies the fields this page edits and no others. Assigning the whole of m_values would put back
// the old sample lists and device parameters from the time the page was filled, undoing the grid's
// edits. A new control on this page needs its field added here, unless it is in one of the two
// combo tables.
void VxoSamplerSetupWork::PageToDevice() {
    VxoSampler* driver = Driver();
    if (!driver) return;
    const VxoSamplerConfig& v = m_values;
    driver->EditConfig([&v](VxoSamplerConfig& c) {
        for (const auto& [id, field] : kVialCombos) c.*field = v.*field;
        for (const auto& [id, field] : kIndexCombos) c.*field = v.*field;
        c.BeforeWashVolume = v.BeforeWashVolume;
        c.SampleWashVolume = v.SampleWashVolume;
        c.AfterWashVolume = v.AfterWashVolume;
        c.HandWashVolume = v.HandWashVolume;
        c.UseInternalStandard = v.UseInternalStandard;
        c.InternalStandardVolume = v.InternalStandardVolume;
        c.DeviceIndex = v.DeviceIndex;
        c.StartChannelBits = v.StartChannelBits;
        c.MethodAtTheEnd = v.MethodAtTheEnd;
        c.RunMethodAtTheEnd = v.RunMethodAtTheEnd;
    });
}

// The vial count may have arrived since the last visit, so the lists are rebuilt each time. The
// timer is needed only while the device parameters have not been loaded.
void VxoSamplerSetupWork::OnSetActive() {
    FillVialCombos();
    if (VxoSampler* driver = Driver(); driver && !driver->GetSnapshot().configLoaded)
        m_timer.Start(GetProgrammSetup().GetProcessorTimeB());
}

// Unlike the device page, this one does not hold the operator back: a refused text is dealt with
// when the sheet applies.
void VxoSamplerSetupWork::OnKillActive() {
    m_timer.Stop();
    ReadControls();
}

// Waits for the parameters, fills the vial lists once and stops, so the combos are not rebuilt
// again under the operator's hand.
void VxoSamplerSetupWork::OnTimer(wxTimerEvent&) {
    VxoSampler* driver = Driver();
    if (!driver || !driver->GetSnapshot().configLoaded) return;
    FillVialCombos();
    m_timer.Stop();
}

// ---- "Настройки прибора" ----------------------------------------------------------------

VxoSamplerSetupDev::VxoSamplerSetupDev(wxWindow* parent, VxoSamplerSettings& sheet)
    : wxPanel(parent), m_sheet(sheet), m_timer(this) {
    SetExtraStyle(GetExtraStyle() | wxWS_EX_VALIDATE_RECURSIVELY);
    const Group g = MakeGroup(this, "Параметры дозатора");
    g.grid->AddGrowableCol(0);
    auto edit = [&](int id, const char* label, const char* unit, const wxValidator& v) {
        // The label and the unit get ids derived from the edit's own, so InitPage can show or hide
        // the three together. Ids of other controls must stay clear of these offsets.
        AddLabel(g, label)->SetId(id + 10000);
        g.grid->Add(new wxTextCtrl(g.box, id, wxString(), wxDefaultPosition, FromDIP(wxSize(80, -1)), 0, v),
                    wxSizerFlags().Expand());
        AddLabel(g, unit)->SetId(id + 20000);
    };
    using Real = CTextFormatValidator<float>;
    using Whole = CIntTextValidator<int>;
    using Zone = CIntTextValidator<long>;
    edit(IDC_FILL_SPEED, "Скорость отбора пробы", "мкл/сек",
         Real(&m_values.fill_spd, "%.2f").SetRange(0.01f, 15.0f));
    edit(IDC_INJECT_SPEED, "Скорость ввода пробы", "мкл/сек",
         Real(&m_values.inject_spd, "%.2f").SetRange(30.0f, 300.0f));
    // The page holds these values as int for the validator. The range of 0 to 255 is what makes
    // the later cast to uint8_t in PageToDevice exact, so widening it here would cut values there.
    edit(IDC_BEFORE_TIME, "Время внутри испарителя перед дозированием", "сек",
         Whole(&m_values.tbefore_inject).SetRange(0, 255));
    edit(IDC_AFTER_TIME, "Время внутри испарителя после дозирования", "сек",
         Whole(&m_values.tafter_inject).SetRange(0, 255));
    edit(IDC_VIAL_DEPTH, "Глубина закола в виалу", "мм", Whole(&m_values.vial_depth).SetRange(0, 255));
    edit(IDC_INJECTOR_DEPTH, "Глубина закола в инжектор", "мм", Whole(&m_values.injector_depth).SetRange(0, 255));
    edit(IDC_SYRINGE_IN, "Скорость ввода шприца в испаритель", "мм/сек",
         Real(&m_values.syringe_in_spd, "%.2f").SetRange(30.0f, 300.0f));
    edit(IDC_SYRINGE_OUT, "Скорость подъема шприца из испарителя", "мм/сек",
         Real(&m_values.syringe_out_spd, "%.2f").SetRange(30.0f, 300.0f));
    AddLabel(g, "Шприц");
    // The item index is stored as the syringe number, so the order of the names must not change.
    auto* syringe = new wxChoice(g.box, IDC_SYRINGE);
    for (const char* name : {"AGAT МШ-1 (М-1)", "ILS FN 5µl", "AGAT М-5", "ILS FN 10µl", "AGAT МШ-10М (М-10)"})
        syringe->Append(U(name));
    g.grid->Add(syringe, wxSizerFlags().Expand());
    g.grid->AddSpacer(0);
    edit(IDC_X_SHIFT, "Калибровочный коэффициент карусели", "шагов", Whole(&m_values.x_axis_shift));
    // The four zone fields go to zones[0] to zones[3] in the order 10, 11, 20, 21. PageFromDevice
    // and PageToDevice use the same order.
    edit(IDC_ZONE10, "Зона закола в виалу мин.", "мм", Zone(&m_values.zones[0]).SetRange(0, kMaxUnsigned));
    edit(IDC_ZONE11, "Зона закола в виалу макс.", "мм", Zone(&m_values.zones[1]).SetRange(0, kMaxUnsigned));
    edit(IDC_ZONE20, "Зона закола в инжектор мин.", "мм", Zone(&m_values.zones[2]).SetRange(0, kMaxUnsigned));
    edit(IDC_ZONE21, "Зона закола в инжектор макс.", "мм", Zone(&m_values.zones[3]).SetRange(0, kMaxUnsigned));

    auto* all = new wxBoxSizer(wxVERTICAL);
    all->Add(g.sizer, wxSizerFlags().Expand().Border());
    SetSizer(all);
    // The room of the service fields too, shown or not.
    SetMinSize(GetBestSize());

    Bind(wxEVT_TEXT, &VxoSamplerSetupDev::OnChange, this);
    Bind(wxEVT_CHOICE, &VxoSamplerSetupDev::OnChange, this);
    Bind(wxEVT_TIMER, &VxoSamplerSetupDev::OnTimer, this);
}

VxoSampler* VxoSamplerSetupDev::Driver() const { return m_sheet.GetDriver(); }

void VxoSamplerSetupDev::InitPage() {
    // The carousel coefficient and the needle zones are a service's.
    const bool service = GetProgrammSetup().GetAccessLevel() >= 4;
    // Runs over the ids from the carousel shift to the last zone, so these must stay consecutive
    // and have a label and a unit each; a gap would make FindWindow return null.
    for (int id = IDC_X_SHIFT; id <= IDC_ZONE21; ++id)
        for (const int shown : {id, id + 10000, id + 20000}) FindWindow(shown)->Show(service);
    Layout();
    ValuesToControls();
}

// The texts now come from m_values, so earlier refusals no longer apply and the set is emptied.
// m_bFilling keeps the fill from counting as the operator's edit.
void VxoSamplerSetupDev::ValuesToControls() {
    m_bFilling = true;
    TransferDataToWindow();
    Select(this, IDC_SYRINGE, m_values.syringe);
    m_bFilling = false;
    m_refused.clear();
}

// Takes a single control into m_values, so one bad field does not keep the others from being read.
// A refused control leaves its field at the last accepted value and its id in m_refused; the id
// goes once a text is accepted. A fill speed outside 0.01 to 15, for instance, blocks leaving the
// page but not the other edits.
bool VxoSamplerSetupDev::TakeControl(wxWindow* control) {
    if (auto* choice = dynamic_cast<wxChoice*>(control)) {
        if (choice->GetSelection() != wxNOT_FOUND) m_values.syringe = choice->GetSelection();
        return true;
    }
    wxValidator* v = control->GetValidator();
    // A control without a validator has nothing to check and counts as accepted.
    if (!v) return true;
    if (!v->Validate(this) || !v->TransferFromWindow()) {
        m_refused.insert(control->GetId());
        return false;
    }
    m_refused.erase(control->GetId());
    return true;
}

void VxoSamplerSetupDev::OnChange(wxCommandEvent& event) {
    event.Skip();
    if (m_bFilling) return;
    auto* control = dynamic_cast<wxWindow*>(event.GetEventObject());
    if (!control) return;
    // Set before the text is checked, so a refused text counts as an edit too. Apply then does not
    // replace the page with the sampler's values.
    m_bEdited = true;
    m_sheet.SetModified(true);
    // An edit emptied on the way to its new text keeps its value until the
    // next key; leaving the page checks it.
    if (IsEmptiedEdit(control)) {
        // An empty edit is not validated yet, but its id is noted as refused so that CheckRefused
        // returns to it.
        m_refused.insert(control->GetId());
        return;
    }
    // A refused text is left for the next key, not selected to be typed over.
    if (!TakeControl(control))
        if (auto* text = dynamic_cast<wxTextCtrl*>(control)) text->SetInsertionPointEnd();
}

// Replaces the page's values with the driver's, dropping what was typed, and records whether they
// were really read from the sampler.
void VxoSamplerSetupDev::PageFromDevice() {
    if (VxoSampler* driver = Driver()) {
        // The flags first: the values they vouch for are in the configuration by then.
        const VxoSampler::Snapshot s = driver->GetSnapshot();
        const VxoSamplerConfig c = driver->GetConfig();
        // These flags describe the values on the page, not the driver's present state. The sampler
        // may report later, and the page still shows the defaults until it is filled again;
        // PageToDevice and Apply depend on the difference.
        m_bConfigRead = s.configRead;
        m_bAxisRead = s.axisRead;
        m_values.fill_spd = c.fill_spd;
        m_values.inject_spd = c.inject_spd;
        m_values.syringe_in_spd = c.syringe_in_spd;
        m_values.syringe_out_spd = c.syringe_out_spd;
        m_values.tbefore_inject = c.tbefore_inject;
        m_values.tafter_inject = c.tafter_inject;
        m_values.vial_depth = c.vial_depth;
        m_values.injector_depth = c.injector_depth;
        m_values.syringe = c.syringe;
        m_values.x_axis_shift = c.x_axis_shift;
        m_values.zones[0] = c.z_axis_zone10;
        m_values.zones[1] = c.z_axis_zone11;
        m_values.zones[2] = c.z_axis_zone20;
        m_values.zones[3] = c.z_axis_zone21;
    }
    // The page now matches the driver, so nothing counts as edited.
    m_bEdited = false;
    ValuesToControls();
}

// Writes the two sets independently. If the parameters were read but the calibration was not, the
// speeds, times and depths are written while the carousel shift and the zones in the driver stay
// untouched.
void VxoSamplerSetupDev::PageToDevice() {
    VxoSampler* driver = Driver();
    if (!driver) return;
    // Values never read from the sampler are the page's defaults: they stay out.
    const Values& v = m_values;
    const bool config = m_bConfigRead, axes = m_bAxisRead;
    driver->EditConfig([&](VxoSamplerConfig& c) {
        if (config) {
            c.fill_spd = v.fill_spd;
            c.inject_spd = v.inject_spd;
            c.syringe_in_spd = v.syringe_in_spd;
            c.syringe_out_spd = v.syringe_out_spd;
            c.tbefore_inject = static_cast<uint8_t>(v.tbefore_inject);
            c.tafter_inject = static_cast<uint8_t>(v.tafter_inject);
            c.vial_depth = static_cast<uint8_t>(v.vial_depth);
            c.injector_depth = static_cast<uint8_t>(v.injector_depth);
            c.syringe = static_cast<uint8_t>(v.syringe);
        }
        if (axes) {
            c.x_axis_shift = v.x_axis_shift;
            c.z_axis_zone10 = static_cast<uint16_t>(v.zones[0]);
            c.z_axis_zone11 = static_cast<uint16_t>(v.zones[1]);
            c.z_axis_zone20 = static_cast<uint16_t>(v.zones[2]);
            c.z_axis_zone21 = static_cast<uint16_t>(v.zones[3]);
        }
    });
}

void VxoSamplerSetupDev::OnSetActive() {
    PageFromDevice();
    VxoSampler* driver = Driver();
    if (!driver) return;
    const VxoSampler::Snapshot s = driver->GetSnapshot();
    // The parameters and the calibration come as separate replies, so polling goes on until both
    // have been loaded.
    if (!s.configLoaded || !s.axisLoaded) m_timer.Start(GetProgrammSetup().GetProcessorTimeB());
}

// False keeps the operator on the page: OnPageChanging turns it into a veto.
bool VxoSamplerSetupDev::OnKillActive() {
    m_timer.Stop();
    return CheckRefused();
}

bool VxoSamplerSetupDev::CheckRefused() {
    // Texts refused while typed are checked again: the page stays until they are right.
    const std::set<int> refused = m_refused;
    // Walks over a copy, because TakeControl erases accepted ids from m_refused, and erasing from
    // the set being walked would break the loop. It stops at the first text still refused.
    for (const int id : refused)
        if (!TakeControl(FindWindow(id))) return false;
    return true;
}

void VxoSamplerSetupDev::OnTimer(wxTimerEvent&) {
    VxoSampler* driver = Driver();
    if (!driver) return;
    const VxoSampler::Snapshot s = driver->GetSnapshot();
    if (!s.configLoaded || !s.axisLoaded) return;
    // Done once, after which the timer stops; filling on every tick would overwrite what is being
    // typed.
    PageFromDevice();
    m_timer.Stop();
}

// ---- The sheet --------------------------------------------------------------------------

VxoSamplerSettings::VxoSamplerSettings(wxWindow* parent) : CPropertySheetMy(parent, kCaption) {
    // The sampler's settings are not kept in methods.
    ShowMethodButtons(false);
    // The pages are children of the book control, which destroys them with the sheet; the members
    // are plain pointers for calling them.
    m_pMain = new VxoSamplerSetupMain(GetBookCtrl(), *this);
    GetBookCtrl()->AddPage(m_pMain, U("Общие"));
    m_pWork = new VxoSamplerSetupWork(GetBookCtrl(), *this);
    GetBookCtrl()->AddPage(m_pWork, U("Основные настройки"));
    m_pDev = new VxoSamplerSetupDev(GetBookCtrl(), *this);
    GetBookCtrl()->AddPage(m_pDev, U("Настройки прибора"));
    // The changing event comes before the switch and can be vetoed, so the old page is checked
    // there. The changed event comes after it and activates the new page.
    GetBookCtrl()->Bind(wxEVT_BOOKCTRL_PAGE_CHANGING, &VxoSamplerSettings::OnPageChanging, this);
    GetBookCtrl()->Bind(wxEVT_BOOKCTRL_PAGE_CHANGED, &VxoSamplerSettings::OnPageChanged, this);
}

// Runs the sheet for one driver, which must outlive the call. The order counts: the pages ask the
// sheet for the driver, so it is set first; their values are loaded next, and InitPages then shows
// them in the finished lists.
int VxoSamplerSettings::DoModalForDevice(VxoSampler* driver) {
    m_pDriver = driver;
    PagesFromDevice();
    InitPages();
    // The sheet has its size before it is first shown.
    LayoutDialog();
    const int result = ShowModal();
    // Closing the sheet switches no page, so the current one is deactivated by hand, which stops
    // its timer.
    Deactivate(GetBookCtrl()->GetCurrentPage());
    return result;
}

// Called before the layout and again from OnInitDialog; the flag lets the work happen once.
void VxoSamplerSettings::InitPages() {
    if (m_bPagesReady) return;
    m_bPagesReady = true;
    m_pMain->InitPage();
    m_pWork->InitPage();
    m_pDev->InitPage();
}

bool VxoSamplerSettings::OnInitDialog() {
    InitPages();
    CPropertySheetMy::OnInitDialog();
    SetModified(false);
    // The page open at the start gets no change event, so its timer and first refresh are started
    // here.
    Activate(GetBookCtrl()->GetCurrentPage());
    return true;
}

// The main page is left out, here and in PagesToDevice: it keeps no copy and works on the driver
// directly.
void VxoSamplerSettings::PagesFromDevice() {
    m_pWork->PageFromDevice();
    m_pDev->PageFromDevice();
}

void VxoSamplerSettings::PagesToDevice() {
    m_pWork->PageToDevice();
    m_pDev->PageToDevice();
}

// Checks both editing pages before anything is written, so a refused text on either one leaves the
// driver's configuration as it was and brings that page forward. After that the values go to the
// driver, and the sets read from the sampler are queued to be sent back.
void VxoSamplerSettings::Apply(bool close) {
    if (!m_pWork->ReadControls()) {
        ActivatePage(m_pWork);
        return;
    }
    if (!m_pDev->CheckRefused()) {
        ActivatePage(m_pDev);
        return;
    }
    if (m_pDriver) {
        // Untouched values shown before the sampler reported give way to the reported ones.
        const VxoSampler::Snapshot s = m_pDriver->GetSnapshot();
        // Example: the sheet opens before the sampler has answered, so the device page shows
        // defaults. If the reply came since and nothing was edited, the page is filled again and
        // its flags become true. If something was edited, the typed values stay on the page with
        // the flags false, and neither PageToDevice nor the queueing below uses that set.
        if (!m_pDev->IsEdited() && ((s.configRead && !m_pDev->ShowsReadConfig()) || (s.axisRead && !m_pDev->ShowsReadAxes())))
            m_pDev->PageFromDevice();
    }
    // Has to come before the save commands are queued, so that the configuration already holds the
    // new values.
    PagesToDevice();
    if (m_pDriver) {
        // A set goes to the sampler only once it has been read from it: the
        // page's defaults would otherwise overwrite the sampler's own.
        const VxoSampler::Snapshot s = m_pDriver->GetSnapshot();
        if (s.configRead && m_pDev->ShowsReadConfig()) m_pDriver->QueueSaveConfig();
        if (s.axisRead && m_pDev->ShowsReadAxes()) m_pDriver->QueueSaveCalibration();
    }
    SetModified(false);
    if (close)
        CPropertySheetMy::OnOK();
    else
        CPropertySheetMy::OnApplyNow();
}

void VxoSamplerSettings::ActivatePage(wxWindow* page) {
    const int index = GetBookCtrl()->FindPage(page);
    // SetSelection sends the page events, unlike ChangeSelection, so the old page is deactivated
    // and the new one activated as with a click.
    if (index != wxNOT_FOUND) GetBookCtrl()->SetSelection(static_cast<size_t>(index));
}

// A null page matches none of the three and is ignored, so the result of GetCurrentPage can be
// passed unchecked.
void VxoSamplerSettings::Activate(wxWindow* page) {
    if (page == m_pMain) m_pMain->OnSetActive();
    if (page == m_pWork) m_pWork->OnSetActive();
    if (page == m_pDev) m_pDev->OnSetActive();
}

// The device page's answer is dropped here because a closing sheet has nothing to veto.
// OnPageChanging asks that page itself for this reason.
void VxoSamplerSettings::Deactivate(wxWindow* page) {
    if (page == m_pMain) m_pMain->OnKillActive();
    if (page == m_pWork) m_pWork->OnKillActive();
    if (page == m_pDev) m_pDev->OnKillActive();
}

void VxoSamplerSettings::OnPageChanging(wxBookCtrlEvent& event) {
    event.Skip();
    const int old = event.GetOldSelection();
    // With no page selected before, there is nothing to check or to stop.
    if (old == wxNOT_FOUND) return;
    wxWindow* page = GetBookCtrl()->GetPage(static_cast<size_t>(old));
    if (page == m_pDev && !m_pDev->OnKillActive()) {
        VetoPageChange(event);
        return;
    }
    // The device page was already deactivated by the test above.
    if (page != m_pDev) Deactivate(page);
}

void VxoSamplerSettings::OnPageChanged(wxBookCtrlEvent& event) {
    event.Skip();
    const int now = event.GetSelection();
    if (now != wxNOT_FOUND) Activate(GetBookCtrl()->GetPage(static_cast<size_t>(now)));
}

// Puts in another chooser, for example one that answers without a dialog, and returns the old one
// so the caller can restore it.
VxoSamplerSettings::MethodChooser VxoSamplerSettings::SetMethodChooser(MethodChooser chooser) {
    MethodChooser previous = std::move(Chooser());
    Chooser() = std::move(chooser);
    return previous;
}

// False when no chooser is set as well as when the operator cancels, so callers leave the method
// alone in both cases.
bool VxoSamplerSettings::ChooseMethod(wxWindow* parent, wxString& method) {
    return Chooser() && Chooser()(parent, method);
}

// Has to run before the settings of such a device are opened. The sheet lives on the stack for one
// showing, and the result is 1 only when it is closed with OK; a device of another class gives 0
// without a window.
void InstallVxoSamplerWindows() {
    GetDeviceKinds().SetSettingsWindow(DeviceVxoSampler, [](CSerialADC& device) {
        auto* driver = dynamic_cast<VxoSampler*>(&device);
        if (!driver) return 0;
        VxoSamplerSettings sheet(nullptr);
        return sheet.DoModalForDevice(driver) == wxID_OK ? 1 : 0;
    });
}
