/*
 * Connects document child frames with the main window through one global host pointer. Opening a
 * file goes through the host when one is registered, else straight to the wxWidgets document
 * manager. Child frames mirror their titles onto tabs, and an activated context frame asks the
 * host for its toolbar. A closing frame brings the main toolbar back only when no other child
 * frame remains.
 */
#include "ui/DocFrames.h"

#include <atomic>

#include "base/MainMenuIds.h"
#include "base/Prompt.h"
#include "base/StringTable.h"
#include "ui/TabCloseButton.h"

wxIMPLEMENT_DYNAMIC_CLASS(CPlainView, wxView);

namespace {
// Holds a borrowed pointer, so whoever registers a host must reset it with Set(nullptr) before the
// host is destroyed.
std::atomic<CMdiHost*> g_mdiHost{nullptr};
}  // namespace

CMdiHost* CMdiHost::Get() { return g_mdiHost; }
void CMdiHost::Set(CMdiHost* host) { g_mdiHost = host; }

wxDocMDIParentFrame* GetMdiParent() {
    CMdiHost* host = CMdiHost::Get();
    return host ? host->GetMdiFrame() : nullptr;
}

namespace {
wxDocument* OpenWithDocManager(const wxString& path) {
    wxDocManager* docs = wxDocManager::GetDocumentManager();
    // With wxDOC_SILENT the manager shows no file selector and picks the document template from
    // the path.
    return docs ? docs->CreateDocument(path, wxDOC_SILENT) : nullptr;
}
}  // namespace

wxDocument* CMdiHost::OpenDocumentFile(const wxString& path) { return OpenWithDocManager(path); }

wxDocument* OpenDocumentFile(const wxString& path) {
    CMdiHost* host = CMdiHost::Get();
    return host ? host->OpenDocumentFile(path) : OpenWithDocManager(path);
}

bool AskToSaveModified(wxDocument& doc) {
    if (!doc.IsModified()) return true;
    switch (TalveroMessageBox(U("Сохранить изменения в «") + doc.GetUserReadableName() + U("»?"), MB_YESNOCANCEL)) {
        case IDYES:
            // A failed or cancelled save returns false, which keeps the document open.
            return doc.Save();
        case IDNO:
            // Clearing the flag keeps a later check of the same document from asking again.
            doc.Modify(false);
            return true;
        default:
            return false;
    }
}

CTabChildFrame::CTabChildFrame(wxDocument* doc, wxView* view, wxMDIParentFrame* parent)
    : wxDocMDIChildFrame(doc, view, parent, wxID_ANY, doc->GetUserReadableName()) {
    // The base constructor received the title directly and cannot reach this class's SetTitle, so
    // the tab is set up here.
    SetTabWithCloseButton(this, GetTitle());
}

void CTabChildFrame::SetTitle(const wxString& title) {
    if (title == GetTitle()) return;
    wxDocMDIChildFrame::SetTitle(title);
    SetTabWithCloseButton(this, title);
}

bool CTabChildFrame::Show(bool show) {
    // A frame hides itself by moving its window back to where it was, which a
    // page of the main window's tabs does not have.
    return show ? wxDocMDIChildFrame::Show(true) : wxWindow::Show(false);
}

CContextChildFrame::CContextChildFrame(wxDocument* doc, wxView* view, wxMDIParentFrame* parent, int toolbarId)
    : CTabChildFrame(doc, view, parent), m_nToolbarId(toolbarId) {
    Bind(wxEVT_ACTIVATE, &CContextChildFrame::OnActivate, this);
}

void CContextChildFrame::OnActivate(wxActivateEvent& event) {
    if (CMdiHost* host = CMdiHost::Get()) host->ShowContextToolBar(event.GetActive() ? m_nToolbarId : cmd::IDR_MAINFRAME);
    // Skipping lets the wxWidgets document frame go on to activate its view.
    event.Skip();
}

void ShowMainToolBarIfLastChild(wxWindow* closing) {
    wxDocMDIParentFrame* parent = GetMdiParent();
    if (!parent) return;
    // Frames already being deleted do not count, so several closing together do not keep each
    // other's toolbar alive.
    auto otherChild = [closing](const wxWindowList& windows) {
        for (wxWindow* w : windows)
            if (w != closing && w->IsKindOf(wxCLASSINFO(wxMDIChildFrame)) && !w->IsBeingDeleted()) return true;
        return false;
    };
    if (otherChild(parent->GetChildren()) || (parent->GetClientWindow() && otherChild(parent->GetClientWindow()->GetChildren())))
        return;
    if (CMdiHost* host = CMdiHost::Get()) host->ShowContextToolBar(cmd::IDR_MAINFRAME);
}
