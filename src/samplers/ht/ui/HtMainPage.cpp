/*
 * Builds a page of state labels, a sample list and three buttons, and passes the operator's
 * actions to the object Driver() returns. The timer runs ShowStatus, which copies the driver's
 * live texts into the labels. The list is a view: a click or an edit changes the driver first, and
 * FillSampleList then reads the rows back. Renaming shares m_bEditAsked between handlers: the
 * double click sets it, the begin handler uses it up, and the end handler gives the new name to
 * the driver. Driver() may return null, so its result is tested at each use.
 */
#include "samplers/ht/ui/HtMainPage.h"

#include <wx/button.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "base/ProgrammSetup.h"
#include "base/StringTable.h"
#include "samplers/ht/ui/HtSetupPage.h"
#include "ui/PropertySheetMy.h"

using namespace htui;

namespace {

wxSizerFlags LabelFlags() { return wxSizerFlags().CentreVertical(); }

}  // namespace

// widestId has to be one of the four state label ids: the window found by it is used without a
// test, after those labels are made.
HTMainPage::HTMainPage(wxWindow* parent, CPropertySheetMy& sheet, wxSize listSize, int widestId,
                       const wxString& widestText)
    : wxPanel(parent), m_sheet(sheet), m_timer(this) {
    auto* state = new wxFlexGridSizer(2, FromDIP(wxSize(10, 4)));
    state->AddGrowableCol(1);
    auto addState = [&](const char* label, int id) {
        state->Add(new wxStaticText(this, wxID_ANY, U(label)), LabelFlags());
        state->Add(new wxStaticText(this, id, wxString()), LabelFlags().Expand());
    };
    addState("Состояние:", IDC_RUN_STATE);
    addState("Режим дозатора:", IDC_MODE);
    addState("Текущая проба:", IDC_VIAL);
    addState("Дозирование:", IDC_INJECTION);
    // Room for the longest text, so that the page keeps its size.
    FindWindow(widestId)->SetMinSize(wxSize(GetTextExtent(widestText).x, -1));

    m_pList = new wxListCtrl(this, IDC_SAMPLES, wxDefaultPosition, FromDIP(listSize),
                             wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_EDIT_LABELS);
    // The list takes ownership of the images here and deletes them.
    m_pList->AssignImageList(NewMarkImages(), wxIMAGE_LIST_SMALL);
    // The rows take the mouse in a window of their own under the header.
    m_pArea = m_pList->GetMainWindowOfCompositeControl();

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, IDC_START, U("Старт")));
    buttons->Add(new wxButton(this, IDC_STOP, U("Стоп")), wxSizerFlags().Border(wxLEFT));
    buttons->Add(new wxButton(this, IDC_WASH, U("Промывка")), wxSizerFlags().Border(wxLEFT));

    auto* all = new wxBoxSizer(wxVERTICAL);
    all->Add(state, wxSizerFlags().Expand().Border());
    all->Add(m_pList, wxSizerFlags(1).Expand().Border(wxLEFT | wxRIGHT));
    all->Add(buttons, wxSizerFlags().Border());
    SetSizer(all);

    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { ShowStatus(); });
    // Mouse events do not travel up to parent windows, so they are bound on the row window itself.
    m_pArea->Bind(wxEVT_LEFT_DOWN, &HTMainPage::OnAreaDown, this);
    m_pArea->Bind(wxEVT_LEFT_DCLICK, &HTMainPage::OnAreaDoubleClick, this);
    m_pList->Bind(wxEVT_LIST_BEGIN_LABEL_EDIT, &HTMainPage::OnBeginEdit, this);
    m_pList->Bind(wxEVT_LIST_END_LABEL_EDIT, &HTMainPage::OnEndEdit, this);
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
            if (CHtRun* driver = Driver()) driver->Start();
            ShowStatus();
        },
        IDC_START);
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
            if (CHtRun* driver = Driver()) driver->Stop();
            ShowStatus();
        },
        IDC_STOP);
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
            if (CHtRun* driver = Driver()) driver->QueueCommand(11);
        },
        IDC_WASH);
}

// Deletes from the last column back, so the numbers of those still there do not shift. Going from
// five columns to four, 4, 3 and 2 are deleted, 0 and 1 get new widths but keep their titles, and
// 2 and 3 are inserted; on the first call every column is inserted.
void HTMainPage::SetColumns(const std::vector<std::pair<wxString, int>>& columns) {
    // The name and vial columns stay (a list without columns loses its
    // header's height); those after them follow.
    while (m_pList->GetColumnCount() > 2) m_pList->DeleteColumn(m_pList->GetColumnCount() - 1);
    for (size_t n = 0; n < columns.size(); ++n) {
        const int width = ColumnWidth(m_pList, columns[n].first, columns[n].second);
        if (static_cast<int>(n) < m_pList->GetColumnCount())
            m_pList->SetColumnWidth(static_cast<int>(n), width);
        else
            m_pList->InsertColumn(static_cast<int>(n), columns[n].first, wxLIST_FORMAT_LEFT, width);
    }
    // The header and the rows take their places again.
    m_pList->SendSizeEvent();
}

void HTMainPage::InitPage() { EnableButtons(); }

void HTMainPage::EnableButtons() {
    CHtRun* driver = Driver();
    const bool connected = driver && driver->IsConnected();
    for (const int id : {IDC_START, IDC_STOP, IDC_WASH}) FindWindow(id)->Enable(connected);
}

// Rows are made anew only when the number of samples changed; otherwise their texts and icons are
// overwritten in place. RowTexts must give at least the name, as row[0] is read untested.
void HTMainPage::FillSampleList() {
    CHtRun* driver = Driver();
    if (!driver) return;
    const int count = driver->GetSampleCount();
    m_pList->Freeze();
    if (m_pList->GetItemCount() != count) {
        m_pList->DeleteAllItems();
        for (int i = 0; i < count; ++i) m_pList->InsertItem(i, wxString(), kIconIdle);
    }
    for (int i = 0; i < count; ++i) {
        const std::vector<wxString> row = RowTexts(driver->GetSample(i), i);
        m_pList->SetItem(i, 0, row[0], driver->IsSampleInWork(i) ? kIconInWork : kIconIdle);
        // Column 0 was set above with its icon; texts beyond the last column are dropped.
        for (size_t k = 1; k < row.size() && static_cast<int>(k) < m_pList->GetColumnCount(); ++k)
            m_pList->SetItem(i, static_cast<int>(k), row[k]);
    }
    m_pList->Thaw();
}

void HTMainPage::OnSetActive() { m_timer.Start(GetProgrammSetup().GetProcessorTimeB()); }

void HTMainPage::OnKillActive() { m_timer.Stop(); }

void HTMainPage::ShowStatus() {
    CHtRun* driver = Driver();
    if (!driver) return;
    const HTLiveTexts t = HTLiveTexts::Of(*driver);
    bool changed = SetText(this, IDC_RUN_STATE, t.runState);
    // With |= the call on the right runs whatever changed holds, so no label is passed over; ||
    // would stop at the first change.
    changed |= SetText(this, IDC_MODE, t.mode);
    changed |= SetText(this, IDC_VIAL, t.vial);
    changed |= SetText(this, IDC_INJECTION, t.injection);
    if (changed) Layout();
    EnableButtons();
    AfterStatus(*driver, t);
}

void HTMainPage::OnAreaDown(wxMouseEvent& event) {
    event.Skip();
    CHtRun* driver = Driver();
    if (!driver || event.GetX() >= kHTIconAreaWidth) return;
    int flags = 0;
    const long row = m_pList->HitTest(event.GetPosition(), flags);
    if (row < 0) return;
    driver->ToggleSampleInWork(static_cast<int>(row));
    FillSampleList();
}

void HTMainPage::OnAreaDoubleClick(wxMouseEvent& event) {
    event.Skip();
    int flags = 0;
    const long row = m_pList->HitTest(event.GetPosition(), flags);
    // The sheet is asked last, with a driver and a valid row certain, and when it takes the row no
    // edit begins.
    if (!Driver() || row < 0 || OnRowActivated(static_cast<int>(row))) return;
    if (event.GetX() < kHTIconAreaWidth || event.GetX() >= m_pList->GetColumnWidth(0)) return;
    // After the list has had its double click.
    m_bEditAsked = true;
    // The list may lose rows before this runs, so the row number is compared with the count again.
    CallAfter([this, row] {
        if (row < m_pList->GetItemCount()) m_pList->EditLabel(row);
    });
}

void HTMainPage::OnBeginEdit(wxListEvent& event) {
    // Only a double click on the name edits it.
    if (!m_bEditAsked) {
        event.Veto();
        return;
    }
    m_bEditAsked = false;
    m_bEditing = true;
}

void HTMainPage::OnEndEdit(wxListEvent& event) {
    event.Veto();  // the list is rebuilt from the driver
    m_bEditing = false;
    if (CHtRun* driver = Driver(); driver && !event.IsEditCancelled())
        driver->SetSampleName(static_cast<int>(event.GetIndex()), event.GetLabel());
    // Put off until the list has finished with the edit event; runs after a cancelled edit too.
    CallAfter([this] { FillSampleList(); });
}
