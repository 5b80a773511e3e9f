// The document manager of the program and the document templates built from
// their resource strings.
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
