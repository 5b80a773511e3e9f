#include "views/ui/OpenChrmDlg.h"

#include <wx/filedlg.h>

#include "base/ProgrammSetup.h"
#include "base/Prompt.h"
#include "ui/DocFrames.h"

int COpenChrmDlg::DoModalEx(int mode) {
    m_nMode = mode;
    m_files.clear();
    wxWindow* parent = m_pParent ? m_pParent : GetMdiParent();
    long style = wxFD_OPEN | wxFD_FILE_MUST_EXIST;
    if (mode == 1) style |= wxFD_MULTIPLE;
    wxFileDialog dialog(parent, wxString::FromUTF8("Открытие хроматограммы"), GetProgrammSetup().GetOpenPath(),
                        wxString(), wxString::FromUTF8("Файлы хроматограмм (*.stg)|*.stg;*.STG"), style);
    if (dialog.ShowModal() != wxID_OK) return IDCANCEL;
    wxArrayString paths;
    dialog.GetPaths(paths);
    for (const wxString& p : paths) m_files.push_back(p);
    return m_files.empty() ? IDCANCEL : IDOK;
}

wxString COpenChrmDlg::GetSelectedFile(int index) const {
    if (index < 0 || index >= GetSelectedCount()) return wxString();
    return m_files[static_cast<size_t>(index)];
}
