// The menus of the report windows: the report's own popups, then short copies
// of the main window's popups, whose commands the main window handles.
#pragma once
#include "ui/DocFrames.h"

class wxFrame;
class wxMenu;
class wxMenuBar;

// The main window's popups on a report window's menu bar, after the report's
// own: "Хроматограмма" with the recent files, "Приборы" with an entry per
// device, "База данных", "Окно" and "Справка". The recent files follow the
// file history while the copies live.
class CMainMenuCopies {
public:
    CMainMenuCopies() = default;
    CMainMenuCopies(const CMainMenuCopies&) = delete;
    CMainMenuCopies& operator=(const CMainMenuCopies&) = delete;
    ~CMainMenuCopies();

    // Appends the popups to the frame's menu bar.
    void AppendTo(wxFrame* frame, wxMenuBar* bar);

private:
    wxMenu* m_pRecentMenu = nullptr;
};

// A report window's child frame: it shows the report toolbar while active and
// carries menu 132: "&Отчёт" (save, close, print preview, print, page setup),
// then the main window's popups.
class CReportChildFrame : public CContextChildFrame {
public:
    CReportChildFrame(wxDocument* doc, wxView* view, wxMDIParentFrame* parent);

private:
    CMainMenuCopies m_mainMenus;
};
