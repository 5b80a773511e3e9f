#include "base/HelpService.h"

#include "base/Process.h"
#include "base/Prompt.h"

CHelpService::CHelpService() : m_opener([](const wxString& file) { return OpenInViewer(file); }) {}

wxString CHelpService::GetTopicFile(const wxString& topic) const {
    const wxString name = topic.empty() ? wxString(kDefaultTopic) : topic;
    if (name.StartsWith("/") || name.Contains("\\") || name == ".." || name.StartsWith("../") ||
        name.Contains("/../") || name.EndsWith("/.."))
        return wxString();
    return m_folder + "/" + name;
}

bool CHelpService::ShowTopic(const wxString& topic) {
    const wxString file = GetTopicFile(topic);
    if (file.empty() || !wxFileName::FileExists(file)) {
        TalveroMessageBox(wxString::FromUTF8("Раздел справки не найден:\n") + (file.empty() ? topic : file), MB_OK);
        return false;
    }
    if (!m_opener(file)) {
        TalveroMessageBox(wxString::FromUTF8("Не удалось открыть справку:\n") + file, MB_OK);
        return false;
    }
    return true;
}

CHelpService& GetHelpService() {
    static CHelpService service;
    return service;
}
