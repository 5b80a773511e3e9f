// Two small text dialogs: CInputBox asks for a folder name ("Создать папку",
// "Переименовать" of the chromatogram open dialog); CCommDlg edits the comment
// of a chromatogram's passport, at most kMaxLength characters. The owner
// sets m_strText before ShowModal and reads it after wxID_OK.
#pragma once
#include <wx/dialog.h>

class wxTextCtrl;

class CInputBox : public wxDialog {
public:
    enum { ID_TEXT = 2212 };
    explicit CInputBox(wxWindow* parent);

    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;

    wxTextCtrl* GetEdit() const { return m_edit; }
    wxString m_strText;

private:
    wxTextCtrl* m_edit;
};

class CCommDlg : public wxDialog {
public:
    enum { ID_TEXT = 2037 };
    static constexpr size_t kMaxLength = 256;
    explicit CCommDlg(wxWindow* parent);

    bool TransferDataToWindow() override;
    // Refuses a text longer than kMaxLength characters (with a message).
    bool TransferDataFromWindow() override;

    wxTextCtrl* GetEdit() const { return m_edit; }
    wxString m_strText;

private:
    // Cuts what was typed or pasted beyond the limit, as the edit's own limit
    // would, once the edit has finished its change.
    void OnText(wxCommandEvent& event);
    void FitText();

    wxTextCtrl* m_edit;
    wxString m_strShown;  // the edit's text after the last accepted change
    bool m_bFitPending = false;
};
