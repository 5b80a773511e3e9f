/*
 * Builds a property sheet with its own button row and runs it through virtual handlers that a
 * derived sheet overrides. The constructor makes the row and binds the clicks; pages are added
 * after that, so work that depends on them waits for the first init-dialog event. OnInitDialog
 * then picks the page, lays the sheet out and only afterwards places the two method buttons by
 * hand, because their places are computed from the final positions of the book, OK and Cancel.
 */
#include "ui/PropertySheetMy.h"

#include <algorithm>

#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/sizer.h>

#include "base/ControlMath.h"
#include "base/StringTable.h"

namespace {

// Right and bottom are one past the last pixel, unlike wxRect::GetRight: x 10 and width 80 give
// right 90, not 89.
CRectI RectOf(const wxWindow* w) {
    const wxRect r = w->GetRect();
    return {r.x, r.y, r.x + r.width, r.y + r.height};
}

}  // namespace

void VetoPageChange(wxBookCtrlEvent& event) {
    event.Veto();
    auto* book = wxDynamicCast(event.GetEventObject(), wxBookCtrlBase);
    const int old = event.GetOldSelection();
    if (!book || old == wxNOT_FOUND) return;
    // Deferred until the current event is over, when a tab switched despite the veto can be seen
    // and put back. ChangeSelection sends no page-change events, so this does not lead to another
    // veto.
    book->CallAfter([book, old] {
        if (book->GetSelection() != old) book->ChangeSelection(static_cast<size_t>(old));
    });
}

CPropertySheetMy::CPropertySheetMy(wxWindow* parent, const wxString& caption, int selectPage)
    : wxPropertySheetDialog(parent, wxID_ANY, caption), m_nSelectPage(selectPage) {
    BuildButtonRow();
    Bind(wxEVT_INIT_DIALOG, &CPropertySheetMy::OnInitDialogEvent, this);
    // These handlers do not call Skip, so the click never reaches the dialog's default OK
    // handling, which would validate and transfer the pages. Cancel has no handler here and keeps
    // the default one.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, wxID_OK);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnApplyNow(); }, ID_APPLY_NOW);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnToMethod(); }, ID_TO_METHOD);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnFromMethod(); }, ID_FROM_METHOD);
}

CPropertySheetMy::CPropertySheetMy(wxWindow* parent, int captionId, int selectPage)
    : CPropertySheetMy(parent, LoadStr(captionId), selectPage) {}

void CPropertySheetMy::BuildButtonRow() {
    // OK, Cancel and Apply at the right; the method buttons take the free
    // space at the left once the sheet has its size.
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->AddStretchSpacer();
    row->Add(new wxButton(this, wxID_OK, "OK"), wxSizerFlags().Border(wxLEFT));
    row->Add(new wxButton(this, wxID_CANCEL, U("Отмена")), wxSizerFlags().Border(wxLEFT));
    m_pApply = new wxButton(this, ID_APPLY_NOW, U("Применить"));
    row->Add(m_pApply, wxSizerFlags().Border(wxLEFT));
    GetInnerSizer()->Add(row, wxSizerFlags().Expand().Border(wxTOP | wxBOTTOM));
    SetAffirmativeId(wxID_OK);
    SetEscapeId(wxID_CANCEL);
    m_pApply->Disable();
}

void CPropertySheetMy::SetModified(bool modified) {
    m_bModified = modified;
    if (m_pApply) m_pApply->Enable(modified);
}

void CPropertySheetMy::OnOK() { EndDialog(wxID_OK); }

void CPropertySheetMy::OnApplyNow() {}

void CPropertySheetMy::OnToMethod() {}

void CPropertySheetMy::OnFromMethod() {}

void CPropertySheetMy::OnInitDialogEvent(wxInitDialogEvent& event) {
    if (!m_bInitDone) {
        m_bInitDone = true;
        OnInitDialog();
    }
    event.Skip();  // the pages' data go into their controls
}

bool CPropertySheetMy::OnInitDialog() {
    wxBookCtrlBase* book = GetBookCtrl();
    // Page 0 or a number out of range leaves the selection alone: with 3 pages, 1 and 2 select and
    // 3 is ignored. The test above 0 comes before the cast, which would turn a negative number
    // into a huge one.
    if (book && m_nSelectPage > 0 && static_cast<size_t>(m_nSelectPage) < book->GetPageCount())
        book->SetSelection(static_cast<size_t>(m_nSelectPage));
    LayoutDialog();
    if (m_bShowMethodButtons) {
        AddMethodButtons();
        SetModified(false);
    }
    return true;
}

bool CPropertySheetMy::Show(bool show) {
    if (show && !m_bInitDone) LayoutDialog();
    return wxPropertySheetDialog::Show(show);
}

void CPropertySheetMy::AddMethodButtons() {
    wxWindow* ok = FindWindow(wxID_OK);
    wxWindow* cancel = FindWindow(wxID_CANCEL);
    wxBookCtrlBase* book = GetBookCtrl();
    // An existing "->В метод" button means the pair was already added, so a second call does
    // nothing.
    if (!ok || !cancel || !book || FindWindow(ID_TO_METHOD)) return;
    auto* from = new wxButton(this, ID_FROM_METHOD, U("<-Из метода"));
    auto* to = new wxButton(this, ID_TO_METHOD, U("->В метод"));
    from->SetFont(ok->GetFont());
    to->SetFont(ok->GetFont());

    // Room for both labels: a sheet narrower than that is widened first.
    const int gap = cancel->GetPosition().x - ok->GetRect().GetRight() - 1;
    const int need = 2 * std::max(from->GetBestSize().x, to->GetBestSize().x) + 3 * gap;
    const int space = ok->GetPosition().x - book->GetPosition().x;
    // Example: best widths 90 and 100 with a gap of 5 need 2 * 100 + 15 = 215; if only 180 are
    // free, the book's least width grows by 35 and the new layout moves OK right.
    if (space < need) {
        book->SetMinSize(wxSize(book->GetSize().x + need - space, book->GetMinSize().y));
        LayoutDialog();
    }
    // The rectangles are read after any widening, since that moves OK and Cancel. Widths are held
    // at 0 or more because SetSize takes -1 as "default width".
    const CMethodButtonsLayout l = LayoutMethodButtons(RectOf(book), RectOf(ok), RectOf(cancel));
    from->SetSize(l.fromMethod.left, l.fromMethod.top, std::max(l.fromMethod.Width(), 0), l.fromMethod.Height());
    to->SetSize(l.toMethod.left, l.toMethod.top, std::max(l.toMethod.Width(), 0), l.toMethod.Height());
    // In the tab order they come before OK, as they stand.
    from->MoveBeforeInTabOrder(ok);
    to->MoveBeforeInTabOrder(ok);
}
