#include "ui/DocFrames.h"

#include <atomic>

#include "base/MainMenuIds.h"

wxIMPLEMENT_DYNAMIC_CLASS(CPlainView, wxView);

namespace {
std::atomic<CMdiHost*> g_mdiHost{nullptr};
}  // namespace

CMdiHost* CMdiHost::Get() { return g_mdiHost; }
void CMdiHost::Set(CMdiHost* host) { g_mdiHost = host; }

wxDocMDIParentFrame* GetMdiParent() {
    CMdiHost* host = CMdiHost::Get();
    return host ? host->GetMdiFrame() : nullptr;
}

CContextChildFrame::CContextChildFrame(wxDocument* doc, wxView* view, wxMDIParentFrame* parent, int toolbarId)
    : wxDocMDIChildFrame(doc, view, parent, wxID_ANY, doc->GetUserReadableName()), m_nToolbarId(toolbarId) {
    Bind(wxEVT_ACTIVATE, &CContextChildFrame::OnActivate, this);
}

void CContextChildFrame::OnActivate(wxActivateEvent& event) {
    if (CMdiHost* host = CMdiHost::Get()) host->ShowContextToolBar(event.GetActive() ? m_nToolbarId : cmd::IDR_MAINFRAME);
    event.Skip();
}
