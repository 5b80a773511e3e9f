// Bases of the child frames and views of the documents: a child frame that
// brings its own context toolbar, and the plain frame and view of documents
// without a window of their own.
#pragma once
#include <functional>

#include <wx/docmdi.h>
#include <wx/docview.h>

#include "base/CommandIds.h"

class wxMenu;

// Binds a command of a document or view that is always enabled.
inline void BindEnabledCommand(wxEvtHandler* handler, int id, std::function<void()> action) {
    handler->Bind(wxEVT_MENU, [action](wxCommandEvent&) { action(); }, cmd::ToWx(id));
    handler->Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& event) { event.Enable(true); }, cmd::ToWx(id));
}

// The main window as the document windows see it. The shell's main frame
// registers itself while it lives.
class CMdiHost {
public:
    static constexpr int kMessagePane = 0;

    virtual ~CMdiHost() = default;
    virtual wxDocMDIParentFrame* GetMdiFrame() = 0;
    // Shows the context toolbar with that id, and the main window's menu of
    // that id (129 for a chromatogram window, else 128); 0 or the main
    // toolbar's id shows the main window's own.
    virtual void ShowContextToolBar(int toolbarId) = 0;
    // Opens a file as a document of the kind its name shows; null when it
    // could not be opened (the document has said why).
    virtual wxDocument* OpenDocumentFile(const wxString& path);
    // Sets the text of the status-bar pane with that id (kMessagePane the
    // messages, 384 the cursor position, 395 the visible span); empty clears
    // it. Nothing without one.
    virtual void SetStatusPane(int paneId, const wxString& text) {
        (void)paneId;
        (void)text;
    }
    // Puts the device entries of the main window's "Приборы" menu (one popup
    // per device) into a copy of it that holds its "Подключение..." item and
    // a separator. Nothing without devices.
    virtual void FillDevicesMenu(wxMenu* menu) { (void)menu; }

    static CMdiHost* Get();
    static void Set(CMdiHost* host);
};

// The main window's MDI parent, for the child frames (null without one).
wxDocMDIParentFrame* GetMdiParent();

// Opens a file as a document through the main window (through the document
// manager alone without one); null when it could not be opened.
wxDocument* OpenDocumentFile(const wxString& path);

// Asks before a modified document closes whether to save it ("Сохранить
// изменения в ...?", Yes/No/Cancel): Yes saves it (false when that failed),
// No lets it close unsaved, Cancel keeps it open (false). True at once for
// an unmodified document.
bool AskToSaveModified(wxDocument& doc);

// A document's child frame: a tab of the main window with a close button
// beside its title.
class CTabChildFrame : public wxDocMDIChildFrame {
public:
    CTabChildFrame(wxDocument* doc, wxView* view, wxMDIParentFrame* parent);

    void SetTitle(const wxString& title) override;
    // Hidden as the page of the main window it is, not as a window of the
    // screen (which the toolkit would try to move as one).
    bool Show(bool show = true) override;
};

// A child frame that shows its own context toolbar of the main window while
// it is active (toolbar 0: none of its own).
class CContextChildFrame : public CTabChildFrame {
public:
    CContextChildFrame(wxDocument* doc, wxView* view, wxMDIParentFrame* parent, int toolbarId);

private:
    void OnActivate(wxActivateEvent& event);

    int m_nToolbarId;
};

// Called by a closing child frame: without another child frame of the main
// window left, the main toolbar comes back (with one left, its activation
// decides).
void ShowMainToolBarIfLastChild(wxWindow* closing);

// Makes the frame of a view: a child frame of class Frame with a blank client
// window, shown at once.
template <class Frame>
bool CreateViewFrame(wxView* view, wxDocument* doc) {
    wxDocMDIParentFrame* parent = GetMdiParent();
    if (!parent) return false;
    auto* frame = new Frame(doc, view, parent);
    new wxWindow(frame, wxID_ANY);
    view->SetFrame(frame);
    frame->Show();
    return true;
}

// A view whose frame is of class Frame and that draws nothing of its own.
template <class Frame>
class CFrameView : public wxView {
public:
    bool OnCreate(wxDocument* doc, long flags) override {
        (void)flags;
        return CreateViewFrame<Frame>(this, doc);
    }
    void OnDraw(wxDC* dc) override { (void)dc; }
};

// The plain frame and view of the unit tables.
class CPlainFrame : public CTabChildFrame {
public:
    CPlainFrame(wxDocument* doc, wxView* view, wxMDIParentFrame* parent) : CTabChildFrame(doc, view, parent) {}
};

class CPlainView : public CFrameView<CPlainFrame> {
    wxDECLARE_DYNAMIC_CLASS(CPlainView);
};
