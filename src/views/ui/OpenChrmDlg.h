// The chromatogram open dialog: the operator chooses one chromatogram file
// (mode 0) or several (mode 1) from the open folder of the options.
#pragma once
#include <vector>

#include <wx/string.h>

class wxWindow;

class COpenChrmDlg {
public:
    // parent: null for the main window.
    explicit COpenChrmDlg(wxWindow* parent = nullptr) : m_pParent(parent) {}

    // IDOK when the operator chose files, IDCANCEL otherwise.
    int DoModalEx(int mode);
    int GetSelectedCount() const { return static_cast<int>(m_files.size()); }
    // The index-th chosen full path; empty for an index out of range.
    wxString GetSelectedFile(int index) const;

private:
    wxWindow* m_pParent;
    int m_nMode = 0;
    std::vector<wxString> m_files;
};
