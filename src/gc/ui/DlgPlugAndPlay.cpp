#include "gc/ui/DlgPlugAndPlay.h"

#include <algorithm>

#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/gauge.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/wupdlock.h>

#include <gtk/gtk.h>

#include "base/StringTable.h"
#include "devices/AcquisitionHost.h"

using PlugAndPlay = CQuarlenParts::PlugAndPlay;

namespace {

struct Column {
    const char* header;
    int width;
};
constexpr Column kColumns[] = {{"Сер.номер", 70},  {"Модифик.", 70}, {"Модуль", 90},  {"Стар. адр.", 65},
                               {"Нов. адр.", 65},  {"Раньше", 120},  {"Теперь", 120}, {"Комментарий", 300}};
// Images of the list: a module the configuration store knows, and one it does not.
constexpr int kKnownImage = 0;
constexpr int kNewImage = 1;

// The procedure started from a modal dialog (the instrument's settings) goes
// over that dialog: the toolkit gives a modal dialog's input to it alone, and
// a window of the main window's would take no click while the dialog is open.
wxDialog* OpenModalDialog() {
    wxDialog* modal = nullptr;
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal() && d->IsShown() && !d->IsBeingDeleted()) modal = d;
    return modal;
}

wxWindow* MainWindow(wxWindow* parent) {
    if (!parent) parent = OpenModalDialog();
    if (!parent && wxTheApp) parent = wxTheApp->GetTopWindow();
    return parent;
}

}  // namespace

DlgPlugAndPlay::DlgPlugAndPlay(wxWindow* parent)
    : wxDialog(MainWindow(parent), wxID_ANY, "Plug and Play", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    m_status = new wxStaticText(this, IDC_STATUS, wxEmptyString, wxDefaultPosition, wxSize(500, -1),
                                wxST_NO_AUTORESIZE);
    top->Add(m_status, 0, wxEXPAND | wxALL, 6);
    m_list = new wxListCtrl(this, IDC_LIST, wxDefaultPosition, wxSize(-1, 220), wxLC_REPORT | wxLC_SINGLE_SEL);
    auto* images = new wxImageList(16, 16, true, 2);
    images->Add(wxArtProvider::GetBitmap(wxART_TICK_MARK, wxART_LIST, wxSize(16, 16)));
    images->Add(wxArtProvider::GetBitmap(wxART_QUESTION, wxART_LIST, wxSize(16, 16)));
    m_list->AssignImageList(images, wxIMAGE_LIST_SMALL);
    // A header wider than its column in this font widens the column.
    for (const Column& c : kColumns)
        m_list->AppendColumn(U(c.header), wxLIST_FORMAT_LEFT,
                             std::max(c.width, m_list->GetTextExtent(U(c.header)).x + 32));
    top->Add(m_list, 1, wxEXPAND | wxLEFT | wxRIGHT, 6);
    m_progress = new wxGauge(this, IDC_PROGRESS, 100);
    top->Add(m_progress, 0, wxEXPAND | wxALL, 6);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    m_up = new wxButton(this, IDC_UP, U("Вверх"));
    m_down = new wxButton(this, IDC_DOWN, U("Вниз"));
    buttons->Add(m_up, 0, wxRIGHT, 4);
    buttons->Add(m_down, 0, wxRIGHT, 4);
    buttons->Add(new wxButton(this, IDC_DEFAULT_ORDER, U("Сортировать по умолчанию")), 0, wxRIGHT, 4);
    buttons->AddStretchSpacer();
    m_next = new wxButton(this, wxID_OK, U("Далее"));
    m_next->SetDefault();
    buttons->Add(m_next, 0, wxRIGHT, 4);
    buttons->Add(new wxButton(this, wxID_CANCEL, U("Отмена")));
    top->Add(buttons, 0, wxEXPAND | wxALL, 6);
    SetSizerAndFit(top);
    SetEscapeId(wxID_NONE);

    Bind(wxEVT_BUTTON, &DlgPlugAndPlay::OnNext, this, wxID_OK);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancel(); }, wxID_CANCEL);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Move(-1); }, IDC_UP);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Move(1); }, IDC_DOWN);
    Bind(wxEVT_BUTTON, &DlgPlugAndPlay::OnDefaultOrder, this, IDC_DEFAULT_ORDER);
    for (const auto type : {wxEVT_LIST_ITEM_SELECTED, wxEVT_LIST_ITEM_DESELECTED, wxEVT_LIST_ITEM_FOCUSED})
        m_list->Bind(type, [this](wxListEvent& e) {
            if (!m_bDestroying) UpdateButtons();
            e.Skip();
        });
    Bind(wxEVT_CHAR_HOOK, &DlgPlugAndPlay::OnCharHook, this);
    Bind(wxEVT_CLOSE_WINDOW, &DlgPlugAndPlay::OnClose, this);
    UpdateButtons();
    CentreOnParent();
    Show();
    // Over a modal dialog the window takes the input itself, as a dialog
    // opened from that one does; the dialog has it back once the window goes.
    if (auto* owner = dynamic_cast<wxDialog*>(GetParent()); owner && owner->IsModal())
        gtk_window_set_modal(GTK_WINDOW(GetHandle()), TRUE);
}

DlgPlugAndPlay::~DlgPlugAndPlay() {
    // The list tells of its selection going while it is destroyed, when the
    // buttons it would update may be gone: the children go while this window
    // is still whole, and their events change nothing.
    m_bDestroying = true;
    DestroyChildren();
}

void DlgPlugAndPlay::SetProgress(int percent) {
    m_bBusy = true;
    m_progress->SetValue(std::clamp(percent, 0, 100));
    m_bBusy = false;
}

void DlgPlugAndPlay::SetStatusText(const wxString& text) {
    if (m_status->GetLabel() != text) m_status->SetLabel(text);
}

void DlgPlugAndPlay::SetPlugAndPlay(PlugAndPlay* pnp) { m_pPnp = pnp; }

void DlgPlugAndPlay::EnableNext(bool enable) {
    m_bNextAllowed = enable;
    UpdateButtons();
}

void DlgPlugAndPlay::FillList(bool shortForm) {
    if (!m_pPnp) return;
    m_pPnp->BuildCompositionText(0);
    const std::vector<PlugAndPlay::PlugAndPlayElem> elements = m_pPnp->GetElements();
    const int selected = Selected();
    wxWindowUpdateLocker noRedraw(m_list);
    m_list->DeleteAllItems();
    long row = 0;
    for (const PlugAndPlay::PlugAndPlayElem& e : elements) {
        const long at = m_list->InsertItem(row++, e.GetSerialText(), e.m_known == 0 ? kNewImage : kKnownImage);
        m_list->SetItem(at, 1, e.GetModificatorText());
        m_list->SetItem(at, 2, e.GetTypeText());
        m_list->SetItem(at, 3, e.GetOldAddressText());
        if (shortForm) continue;
        m_list->SetItem(at, 4, e.GetAddressText());
        m_list->SetItem(at, 5, e.m_before);
        m_list->SetItem(at, 6, e.m_now);
        m_list->SetItem(at, 7, e.GetKindText());
    }
    // The selection outlives a refill of the same rows.
    if (selected >= 0 && selected < m_list->GetItemCount())
        m_list->SetItemState(selected, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                             wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    UpdateButtons();
}

int DlgPlugAndPlay::Selected() const {
    return static_cast<int>(m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED));
}

void DlgPlugAndPlay::UpdateButtons() {
    const int s = Selected();
    const int last = m_list->GetItemCount() - 1;
    const bool can = m_bNextAllowed && m_pPnp && s >= 0;
    m_up->Enable(can && s > 0 && m_pPnp->SwapElements(s, s - 1, 0) != 0);
    m_down->Enable(can && s < last && m_pPnp->SwapElements(s, s + 1, 0) != 0);
    m_next->Enable(m_bNextAllowed);
}

void DlgPlugAndPlay::Move(int by) {
    const int s = Selected();
    const int to = s + by;
    if (!m_pPnp || !m_bNextAllowed || s < 0 || to < 0 || to >= m_list->GetItemCount()) return;
    m_pPnp->SwapElements(s, to, 1);
    m_list->SetItemState(s, 0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    FillList(false);
    m_list->SetItemState(to, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                         wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    m_list->EnsureVisible(to);
    UpdateButtons();
}

void DlgPlugAndPlay::OnDefaultOrder(wxCommandEvent&) {
    if (!m_pPnp || !m_bNextAllowed) return;
    m_pPnp->SortElements();
    m_pPnp->CheckAndSetAdresses();
    FillList(false);
}

void DlgPlugAndPlay::OnNext(wxCommandEvent&) {
    if (m_bNextAllowed) m_bNextRequest = true;
}

void DlgPlugAndPlay::OnCancel() { m_bCancelled = true; }

bool DlgPlugAndPlay::TakeNextRequest() {
    const bool request = m_bNextRequest;
    m_bNextRequest = false;
    return request;
}

// Esc is Cancel wherever the focus is in the window (also in the list).
void DlgPlugAndPlay::OnCharHook(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE)
        OnCancel();
    else
        event.Skip();
}

// The window's close box is Cancel; the procedure closes the window.
void DlgPlugAndPlay::OnClose(wxCloseEvent& event) {
    OnCancel();
    if (event.CanVeto()) event.Veto();
}

void DlgPlugAndPlay::PumpMessages() {
    if (m_bCancelled || !wxTheApp) return;
    wxTheApp->ProcessPendingEvents();
    wxTheApp->Yield(true);
    // The main window is being closed: the procedure ends, and the
    // program's own loop ends once the procedure has returned to it.
    wxWindow* main = wxTheApp->GetTopWindow();
    if (main && main != this && main->IsBeingDeleted()) OnCancel();
}

void DlgPlugAndPlay::Pause(uint64_t ms, const std::function<bool()>& stop) {
    GetAcquisitionHost().WaitMs(ms, [&] {
        PumpMessages();
        return m_bCancelled || m_bNextRequest || (stop && stop());
    });
}

std::unique_ptr<IPlugAndPlayWindow> CreatePlugAndPlayWindow() { return std::make_unique<DlgPlugAndPlay>(nullptr); }
