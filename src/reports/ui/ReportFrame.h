// The menu of the report windows (resource 132): the report's own popup
// "&Отчёт" (save, close, print preview, print, page setup), then short copies
// of the main window's popups, whose commands the main window handles.
#pragma once
#include "ui/DocFrames.h"

class wxMenu;

// A report window's child frame: it shows the report toolbar while active and
// carries menu 132, whose "Последние документы" lists the recent files.
class CReportChildFrame : public CContextChildFrame {
public:
    CReportChildFrame(wxDocument* doc, wxView* view, wxMDIParentFrame* parent);
    ~CReportChildFrame() override;

private:
    wxMenu* m_pRecentMenu = nullptr;
};
