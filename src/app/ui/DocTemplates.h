// The document side of the windows: the document manager, the document
// templates built from their resource strings, and the bases of the child
// frames and views of the documents.
#pragma once
#include <wx/docmdi.h>
#include <wx/docview.h>

class CTalveroDocManager : public wxDocManager {
public:
    static constexpr size_t kRecentFiles = 4;

    CTalveroDocManager();

    wxFileHistory* OnCreateFileHistory() override;
    wxDocTemplate* SelectDocumentType(wxDocTemplate** templates, int noTemplates, bool sort = false) override;
    wxString MakeNewDocumentName() override;

    // Opens a file as a document of the template that fits its extension,
    // or of the given template; an unknown kind of file is reported. Null
    // when the file could not be opened.
    wxDocument* OpenFile(const wxString& path, wxDocTemplate* forced = nullptr);

    // Opens the n-th file of the recent list (0-based).
    void OpenRecentFile(unsigned n) { DoOpenMRUFile(n); }
    // The recent list lives under "Recent File List" in the user settings ("File1" ... "File4").
    void LoadRecentFiles();
    void SaveRecentFiles();

    // A template from a resource string "window title\ndocument name\nname for
    // new files\nfilter name\nextension\n...": named for new documents only
    // when the third field is not empty.
    wxDocTemplate* AddTemplate(int stringId, wxClassInfo* docClass, wxClassInfo* viewClass);
};

// The main window's MDI parent, for the child frames.
wxDocMDIParentFrame* GetMdiParent();

// A child frame that shows its own context toolbar of the main window while
// it is active (toolbar 0: none of its own).
class CContextChildFrame : public wxDocMDIChildFrame {
public:
    CContextChildFrame(wxDocument* doc, wxView* view, wxMDIParentFrame* parent, int toolbarId);

private:
    void OnActivate(wxActivateEvent& event);

    int m_nToolbarId;
};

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
class CPlainFrame : public wxDocMDIChildFrame {
public:
    CPlainFrame(wxDocument* doc, wxView* view, wxMDIParentFrame* parent)
        : wxDocMDIChildFrame(doc, view, parent, wxID_ANY, doc->GetUserReadableName()) {}
};

class CPlainView : public CFrameView<CPlainFrame> {
    wxDECLARE_DYNAMIC_CLASS(CPlainView);
};
