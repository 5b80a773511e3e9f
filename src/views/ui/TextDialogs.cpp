/*
 * Two modal text dialogs that share one layout helper. wxDialog calls TransferDataToWindow when it
 * is shown and TransferDataFromWindow on OK, so m_strText stays unchanged after a cancel. In
 * CCommDlg an overlong edit goes from OnText to a deferred FitText, which compares it with
 * m_strShown to find what was inserted.
 */
#include "views/ui/TextDialogs.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "base/NumberFormat.h"
#include "base/Prompt.h"
#include "base/StringTable.h"

namespace {

// An edit above the OK and Cancel buttons.
void LayOut(wxDialog* dialog, wxTextCtrl* edit, const wxString& cancel, int proportion) {
    auto* buttons = new wxStdDialogButtonSizer;
    auto* ok = new wxButton(dialog, wxID_OK, "OK");
    ok->SetDefault();
    buttons->AddButton(ok);
    buttons->AddButton(new wxButton(dialog, wxID_CANCEL, cancel));
    buttons->Realize();
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    // With proportion 0 the edit keeps its height; with 1 it takes the extra height when the
    // dialog is enlarged.
    sizer->Add(edit, proportion, wxEXPAND | wxALL, 10);
    sizer->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    dialog->SetSizerAndFit(sizer);
    dialog->CentreOnParent();
}

}  // namespace

// ---- CInputBox ------------------------------------------------------------------------

CInputBox::CInputBox(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, U("Создание/переименование папки")) {
    m_edit = new wxTextCtrl(this, ID_TEXT, wxString(), wxDefaultPosition, wxSize(300, -1));
    LayOut(this, m_edit, U("Отмена"), 0);
    m_edit->SetFocus();
}

bool CInputBox::TransferDataToWindow() {
    m_edit->ChangeValue(m_strText);
    m_edit->SelectAll();
    return true;
}

bool CInputBox::TransferDataFromWindow() {
    m_strText = m_edit->GetValue();
    return true;
}

// ---- CCommDlg -------------------------------------------------------------------------

CCommDlg::CCommDlg(wxWindow* parent) : wxDialog(parent, wxID_ANY, U("Комментарий"), wxDefaultPosition, wxDefaultSize,
                                                wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
    m_edit = new wxTextCtrl(this, ID_TEXT, wxString(), wxDefaultPosition, wxSize(360, 140), wxTE_MULTILINE);
    m_edit->Bind(wxEVT_TEXT, &CCommDlg::OnText, this);
    LayOut(this, m_edit, U("&Отмена"), 1);
    m_edit->SetFocus();
}

bool CCommDlg::TransferDataToWindow() {
    // ChangeValue sends no text event, so OnText will not record this starting text; FitText needs
    // it for its first comparison.
    m_strShown = m_strText;
    m_edit->ChangeValue(m_strText);
    return true;
}

bool CCommDlg::TransferDataFromWindow() {
    const wxString text = m_edit->GetValue();
    // Still needed beside FitText: a text set by the owner can be too long without having been
    // edited. Returning false keeps the dialog open.
    if (text.length() > kMaxLength) {
        TalveroMessageBox(FormatC("Введите не более %d символов.", static_cast<int>(kMaxLength)), MB_OK);
        m_edit->SetFocus();
        return false;
    }
    m_strText = text;
    return true;
}

void CCommDlg::OnText(wxCommandEvent& event) {
    event.Skip();
    if (m_edit->GetValue().length() <= kMaxLength) {
        m_strShown = m_edit->GetValue();
        return;
    }
    // Not while the edit is still changing its text.
    if (!m_bFitPending) {
        // Several text events before the deferred call share one FitText.
        m_bFitPending = true;
        CallAfter(&CCommDlg::FitText);
    }
}

void CCommDlg::FitText() {
    m_bFitPending = false;
    const wxString now = m_edit->GetValue();
    if (now.length() <= kMaxLength) {
        m_strShown = now;
        return;
    }
    // The inserted part lies between what the old and the new text share at
    // their beginnings and their ends; only as much of it as fits is kept.
    const wxString& old = m_strShown;
    // Example: 10 characters pasted after the first 100 of 254 give head 100 and tail 154 if no
    // neighbours match. That keeps 254 and leaves room for 2, so the caret lands at 102.
    size_t head = 0;
    while (head < old.length() && head < now.length() && old[head] == now[head]) ++head;
    size_t tail = 0;
    // Leaving out the head stops a repeated character from counting twice: from "aa" to "aaa" head
    // is 2 and tail stays 0.
    while (tail < old.length() - head && tail < now.length() - head &&
           old[old.length() - 1 - tail] == now[now.length() - 1 - tail])
        ++tail;
    const size_t kept = head + tail;  // the old text that stays
    // An overlong starting text can make kept exceed the limit, and the unsigned difference would
    // wrap. Room is then 0 and the final Left does the cutting.
    const size_t room = kMaxLength > kept ? kMaxLength - kept : 0;
    const wxString inserted = now.Mid(head, now.length() - head - tail).Left(room);
    m_strShown = (now.Left(head) + inserted + now.Right(tail)).Left(kMaxLength);
    // Sends no text event, so the correction does not start OnText again.
    m_edit->ChangeValue(m_strShown);
    m_edit->SetInsertionPoint(static_cast<long>(std::min(head + inserted.length(), m_strShown.length())));
    wxBell();
}
