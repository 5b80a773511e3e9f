// The document manager of the program and the document templates built from
// their resource strings.
#pragma once
#include <wx/dialog.h>
#include <wx/docmdi.h>
#include <wx/docview.h>

class wxListBox;

// The choice of the kind of a new document ("Создать"): a list that shows
// all its items.
class CNewDocumentDlg : public wxDialog {
public:
    CNewDocumentDlg(wxWindow* parent, const wxArrayString& kinds);

    wxListBox* GetList() const { return m_list; }
    // The chosen item (0-based), -1 for none.
    int GetChoice() const;

private:
    // Once the rows have their real height, makes the list tall enough for all of them.
    void OnIdle(wxIdleEvent& event);

    wxListBox* m_list;
    int m_nGrown = 0;
};

class CTalveroDocManager : public wxDocManager {
public:
    static constexpr size_t kRecentFiles = 4;

    CTalveroDocManager();

    wxFileHistory* OnCreateFileHistory() override;
    // Offers the kinds of new documents, each name once (several templates
    // may share one); one kind alone is taken without asking.
    wxDocTemplate* SelectDocumentType(wxDocTemplate** templates, int noTemplates, bool sort = false) override;
    // Opening a file writes it to the work log, wherever the file was chosen
    // (menu, recent list, command line, dropped). A chromatogram file is read
    // before its window is made (CChromatogramOpening), with the program's
    // windows going on meanwhile.
    wxDocument* CreateDocument(const wxString& path, long flags = 0) override;
    // Whether the last file that CreateDocument did not open was left by the
    // user (cancelled while it was read) or opens already, rather than failed.
    bool LastOpenDropped() const { return m_bLastOpenDropped; }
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
    // new files\nfilter name\nextension\n...": offered for new documents
    // when the third field is not empty, unless it is an internal kind
    // (offerForNew false).
    wxDocTemplate* AddTemplate(int stringId, wxClassInfo* docClass, wxClassInfo* viewClass, bool offerForNew = true);

private:
    // A *.stg file whose template opens chromatogram documents.
    bool IsChromatogramFile(const wxString& path);

    bool m_bLastOpenDropped = false;
};
