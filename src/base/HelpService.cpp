#include "base/HelpService.h"

#include <filesystem>
#include <system_error>

#include <wx/filename.h>

#include "base/Process.h"
#include "base/Prompt.h"
#include "base/StringTable.h"

CHelpService::CHelpService()
    : m_folder(FindFolder()), m_opener([](const wxString& file, wxString* error) { return OpenInViewer(file, error); }) {}

wxString CHelpService::FindFolder(const wxString& installFolder) {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    const wxString besideProgram = wxString(program.parent_path().c_str(), *wxConvFileName) + "/Help";
    const wxString candidates[] = {installFolder.empty() ? wxString() : installFolder + "/Help", besideProgram,
                                   wxString(TALVERO_SOURCE_DIR) + "/help"};
    for (const wxString& folder : candidates)
        if (!folder.empty() && wxFileName::DirExists(folder)) return folder;
    return besideProgram;
}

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
        const wxString name = topic.empty() ? wxString(kDefaultTopic) : topic;
        // What is missing, not where the program looked for it.
        TalveroMessageBox(U("Раздел справки «") + name + U("» не найден: справка программы не установлена."), MB_OK);
        return false;
    }
    wxString error;
    if (!m_opener(file, &error)) {
        TalveroMessageBox(U("Не удалось открыть раздел справки «") + (topic.empty() ? wxString(kDefaultTopic) : topic) + U("»: ") +
                              error,
                          MB_OK);
        return false;
    }
    return true;
}

CHelpService& GetHelpService() {
    static CHelpService service;
    return service;
}
