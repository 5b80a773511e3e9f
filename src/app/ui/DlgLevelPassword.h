// The access-level dialog "Изменение уровня доступа": a hidden-character edit
// for the code word of one level (3, 4 or 5). OK stays disabled until the
// text equals a word of that level exactly; then it is enabled for good and
// takes the focus. ShowModal gives wxID_OK when confirmed, else wxID_CANCEL.
#pragma once
#include <wx/dialog.h>

#include "app/AccessLevel.h"

class wxButton;
class wxTextCtrl;

class DlgLevelPassword : public wxDialog {
public:
    enum : int {
        IDD = 352,
        IDC_PASSWORD = 2501,
    };

    // The words of the machine hive, else the built-in ones.
    DlgLevelPassword(int level, wxWindow* parent);
    DlgLevelPassword(int level, wxWindow* parent, CAccessWords words);

    int GetLevel() const { return m_nLevel; }

private:
    void OnText(wxCommandEvent& event);
    void OnInitDialog(wxInitDialogEvent& event);

    int m_nLevel;
    CAccessWords m_words;
    wxTextCtrl* m_pEdit = nullptr;
    wxButton* m_pOk = nullptr;
};
