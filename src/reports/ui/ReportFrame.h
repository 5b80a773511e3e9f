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

// The size a new page of the main window's tabs gets: that of the page shown
// (the pages share the tabs' client area), else the whole client area of the
// tabs. A report window is made at this size and its view at the window's:
// a view with scroll bars left at the few pixels a page has before the tabs
// give it its place lays its scroll bars out with no room (which GTK
// complains of on the standard error).
wxSize NewPageSize(wxMDIParentFrame* parent);

// A report window's child frame, made at the size of a page: it shows the
// report toolbar while active and carries menu 132: "&Отчёт" (save, close,
// print preview, print, page setup), then the main window's popups.
class CReportChildFrame : public CContextChildFrame {
public:
    CReportChildFrame(wxDocument* doc, wxView* view, wxMDIParentFrame* parent);

private:
    CMainMenuCopies m_mainMenus;
};
