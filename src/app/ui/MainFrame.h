// The MDI main window of the program.
#pragma once
#include <wx/mdi.h>

class CMainFrame : public wxMDIParentFrame {
public:
    CMainFrame();

private:
    void OnCommand(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
};
