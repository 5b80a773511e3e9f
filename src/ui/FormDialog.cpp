/*
 * Keeps registered child controls in step with the size of their dialog. The first registration or
 * showing fixes a reference client size, and each later resize computes every registered control
 * afresh from its stored rectangle and the total change since then. Nothing accumulates from one
 * resize to the next.
 */
#include "ui/FormDialog.h"

#include <algorithm>

#include <wx/iconbndl.h>

CFormDialog::CFormDialog(bool bMinSize) : m_bMinSize(bMinSize) { Bind(wxEVT_SIZE, &CFormDialog::OnSize, this); }

CFormDialog::CFormDialog(wxWindow* parent, wxWindowID id, const wxString& title, bool bMinSize, const wxPoint& pos,
                         const wxSize& size, long style)
    : CFormDialog(bMinSize) {
    Create(parent, id, title, pos, size, style);
}

bool CFormDialog::Create(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                         const wxSize& size, long style) {
    // A window made again from this object takes its reference anew.
    m_bReference = false;
    if (!wxDialog::Create(parent, id, title, pos, size, style)) return false;
    ApplyIcon();
    return true;
}

void CFormDialog::SetIconId(const wxArtID& iconId) {
    m_nIconId = iconId;
    // Before the window exists the id is only kept; Create applies it later.
    if (GetHandle()) ApplyIcon();
}

void CFormDialog::ApplyIcon() {
    if (m_nIconId.empty()) return;
    wxIconBundle icons;
    for (const wxSize& size : {wxSize(16, 16), wxSize(32, 32)}) {
        const wxIcon icon = wxArtProvider::GetIcon(m_nIconId, wxART_FRAME_ICON, size);
        if (icon.IsOk()) icons.AddIcon(icon);
    }
    if (!icons.IsEmpty()) SetIcons(icons);
}

// Later calls do nothing, so the reference stays the first size seen after Create. Controls should
// be registered before the dialog is resized, because their rectangles are paired with this size.
void CFormDialog::TakeReference() {
    if (m_bReference || !GetHandle()) return;
    m_bReference = true;
    const wxSize client = GetClientSize();
    m_rcInitialClient = {0, 0, client.x, client.y};
    if (m_bMinSize) SetMinSize(GetSize());
}

void CFormDialog::AddResizeControl(wxWindowID nID, int nModeX, int nModeY) {
    wxWindow* control = FindWindow(nID);
    // FindWindow also matches the dialog's own id, which must not be registered as its child.
    if (!control || control == this) return;
    TakeReference();
    // wxRect's right and bottom are inclusive, the stored ones exclusive: x 10 and width 80 give
    // GetRight 89, stored as 90.
    const wxRect r = control->GetRect();
    m_mapResize[nID] = {{r.x, r.y, r.GetRight() + 1, r.GetBottom() + 1}, nModeX, nModeY};
}

void CFormDialog::MoveControl(wxWindowID nID, int dx, int dy, int dWidth, int dHeight) {
    const auto it = m_mapResize.find(nID);
    if (it == m_mapResize.end()) return;
    wxWindow* control = FindWindow(nID);
    if (!control) return;
    const CRectI& rc = it->second.rcRegistered;
    // A window shrunk far below the reference would give a negative size, so it stops at 0.
    const int width = std::max(0, rc.Width() + dWidth);
    const int height = std::max(0, rc.Height() + dHeight);
    // The flag makes a computed coordinate of -1 a real position instead of "keep the current
    // one".
    control->SetSize(rc.left + dx, rc.top + dy, width, height, wxSIZE_ALLOW_MINUS_ONE);
}

bool CFormDialog::Show(bool show) {
    if (show) TakeReference();
    return wxDialog::Show(show);
}

int CFormDialog::ShowModal() {
    TakeReference();
    return wxDialog::ShowModal();
}

void CFormDialog::OnSize(wxSizeEvent& event) {
    // Without registered controls the dialog lays itself out as any other.
    if (!m_bReference || m_mapResize.empty()) {
        event.Skip();
        return;
    }
    // A minimized window has no useful client size to lay out from.
    if (IsIconized()) return;
    const wxSize client = GetClientSize();
    const int dx = client.x - m_rcInitialClient.Width();
    const int dy = client.y - m_rcInitialClient.Height();
    for (const auto& [id, action] : m_mapResize) {
        const CRectI to = ResizeControlRect(action.rcRegistered, action.nModeX, action.nModeY, dx, dy,
                                            m_rcInitialClient.Width(), m_rcInitialClient.Height());
        const CRectI& from = action.rcRegistered;
        // For example, a reference width of 400 and a client width of 460 give dx 60; a control
        // whose left goes from 300 to 360 at the same width is passed as dx 60, dWidth 0.
        MoveControl(id, to.left - from.left, to.top - from.top, to.Width() - from.Width(),
                    to.Height() - from.Height());
    }
    Refresh();
}
