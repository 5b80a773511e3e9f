// The program's help: topic files (HTML pages such as "Html/Method.html")
// under the help folder. F1 and every help button open their topic through
// this one service, which hands the file to the desktop's viewer.
#pragma once
#include <functional>

#include <wx/string.h>

#include "base/Process.h"

class CHelpService {
public:
    // Opens a file in the viewer: false and the reason when the viewer could
    // not be started; a viewer that started and failed later (the desktop's
    // opener finds no browser) calls failed with the reason.
    using Opener = std::function<bool(const wxString& file, wxString* error, ProgramFailed failed)>;

    // The help folder is FindFolder()'s.
    CHelpService();

    void SetFolder(const wxString& folder) { m_folder = folder; }
    const wxString& GetFolder() const { return m_folder; }
    void SetOpener(Opener opener) { m_opener = std::move(opener); }

    // The help folder, whatever the current folder is: "Help" in the
    // installation folder when the machine settings name one (installFolder),
    // else "Help" among the program's own files (base/ProgramFolder.h), else
    // "help" in the source tree the program was built from; the first of
    // them that exists. When none exists, the one among the program's files,
    // where the help belongs.
    static wxString FindFolder(const wxString& installFolder = wxString());

    // The file of a topic; the default topic for an empty one. A topic is
    // found whatever the case of its letters (the program asks for
    // "Html/prgwindow.html" and "Html/Prgwindow.html" alike). Empty for a
    // topic that would lead outside the help folder.
    wxString GetTopicFile(const wxString& topic) const;
    // Opens the topic; a missing topic (the help is not installed), a viewer
    // that cannot be started or one that fails later is told in a message
    // that names the page's file. False when it is known at once that the
    // topic does not show.
    bool ShowTopic(const wxString& topic);

    static constexpr const char* kDefaultTopic = "index.html";
    static constexpr const char* kWindowTopic = "Html/Prgwindow.html";
    static constexpr const char* kLicenseTopic = "Html/License.html";
    // F1 on an item of the main window's menus opens the page of the menus
    // for the items of the program's own menu commands (file, view,
    // chromatogram, window and help items), nothing for the others.
    static constexpr const char* kMenuTopic = "Html/Menu.html";
    static bool HasMenuHelp(int commandId);

private:
    wxString m_folder;
    Opener m_opener;
};

// The program's help service.
CHelpService& GetHelpService();
