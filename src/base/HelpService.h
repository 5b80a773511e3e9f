// The program's help: topic files (HTML pages such as "Html/Method.html")
// under the help folder of the installation, "<program folder>/Help". F1 and
// every help button open their topic through this one service, which hands
// the file to the desktop's viewer.
#pragma once
#include <functional>

#include <wx/string.h>

class CHelpService {
public:
    // Opens a file in the viewer; false when that failed.
    using Opener = std::function<bool(const wxString& file)>;

    CHelpService();

    void SetFolder(const wxString& folder) { m_folder = folder; }
    const wxString& GetFolder() const { return m_folder; }
    void SetOpener(Opener opener) { m_opener = std::move(opener); }

    // The file of a topic; the default topic for an empty one. Empty for a
    // topic that would lead outside the help folder.
    wxString GetTopicFile(const wxString& topic) const;
    // Opens the topic; a missing file or a failed start is reported.
    bool ShowTopic(const wxString& topic);

    static constexpr const char* kDefaultTopic = "index.html";
    static constexpr const char* kWindowTopic = "Html/Prgwindow.html";
    static constexpr const char* kLicenseTopic = "Html/License.html";

private:
    wxString m_folder;
    Opener m_opener;
};

// The program's help service.
CHelpService& GetHelpService();
