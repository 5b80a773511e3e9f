// The main window as a window under test sees it: records the files it is
// asked to open instead of opening them, and the texts of its status panes.
// Installed for its lifetime.
#pragma once
#include <map>
#include <vector>

#include <wx/docview.h>

#include "ui/DocFrames.h"

class CRecordingMdiHost : public CMdiHost {
public:
    CRecordingMdiHost() : m_old(CMdiHost::Get()) { CMdiHost::Set(this); }
    ~CRecordingMdiHost() override { CMdiHost::Set(m_old); }
    CRecordingMdiHost(const CRecordingMdiHost&) = delete;
    CRecordingMdiHost& operator=(const CRecordingMdiHost&) = delete;

    wxDocMDIParentFrame* GetMdiFrame() override { return nullptr; }
    void ShowContextToolBar(int) override {}
    wxDocument* OpenDocumentFile(const wxString& path) override {
        opened.push_back(path);
        return &doc;
    }
    void SetStatusPane(int paneId, const wxString& text) override { panes[paneId] = text; }
    std::vector<wxString> opened;
    wxDocument doc;
    std::map<int, wxString> panes;

private:
    CMdiHost* m_old;
};
