// A read-only window over a text file of the program (the work log when the
// desktop has no text viewer): the text as it was when the window opened,
// scrolled to its end, with a button that reads the file again. Long lines
// wrap at the window's edge, so that a line's end (the reason of a failure)
// is never out of sight.
#pragma once
#include <wx/frame.h>

class wxTextCtrl;

class CTextViewFrame : public wxFrame {
public:
    // The file is read in code page 1251, as the program writes its files.
    CTextViewFrame(wxWindow* parent, const wxString& title, const wxString& path);

    // Reads the file again and shows its end.
    void Reload();
    wxTextCtrl* GetText() const { return m_pText; }
    const wxString& GetPath() const { return m_strPath; }

private:
    wxString m_strPath;
    wxTextCtrl* m_pText = nullptr;
};
