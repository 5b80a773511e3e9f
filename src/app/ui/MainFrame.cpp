#include "app/ui/MainFrame.h"

#include <wx/menu.h>

#include "app/CommandIds.h"
#include "app/StringTable.h"

CMainFrame::CMainFrame()
    : wxMDIParentFrame(nullptr, wxID_ANY, LoadStr(IDR_MAINFRAME_CAPTION), wxDefaultPosition, wxSize(1024, 768)) {
    auto* file = new wxMenu;
    file->Append(cmd::ToWx(cmd::ID_APP_EXIT), wxString::FromUTF8("В&ыход"));
    auto* bar = new wxMenuBar;
    bar->Append(file, wxString::FromUTF8("&Файл"));
    SetMenuBar(bar);
    Bind(wxEVT_MENU, &CMainFrame::OnCommand, this);
    Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnClose, this);
}

void CMainFrame::OnCommand(wxCommandEvent& event) {
    switch (cmd::FromWxCommand(event.GetId())) {
        case cmd::ID_APP_EXIT:
            Close();
            break;
        default:
            event.Skip();
            break;
    }
}

void CMainFrame::OnClose(wxCloseEvent& event) { event.Skip(); }
