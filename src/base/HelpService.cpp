/*
 * Turns a help topic name into a file under one folder and hands that file to a replaceable
 * opener. The folder is chosen when the service is constructed and stays until SetFolder changes
 * it. ShowTopic resolves the name through GetTopicFile, checks that a file is there and then calls
 * the opener; a viewer that fails at once and one that fails later end in the same message.
 * HasMenuHelp stands apart and only classifies command ids.
 */
#include "base/HelpService.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include <wx/arrstr.h>
#include <wx/filename.h>

#include "base/ProgramFolder.h"
#include "base/Process.h"
#include "base/Prompt.h"
#include "base/StringTable.h"

CHelpService::CHelpService()
    : m_folder(FindFolder()), m_opener([](const wxString& file, wxString* error, ProgramFailed failed) {
          return OpenInViewer(file, error, std::move(failed));
      }) {}

wxString CHelpService::FindFolder(const wxString& installFolder) {
    const wxString ownFolder = ProgramFilesFolder() + "/Help";
    // An empty installFolder gives an empty candidate, which the loop skips; otherwise "/Help" at
    // the root of the file system would be tried.
    const wxString candidates[] = {installFolder.empty() ? wxString() : installFolder + "/Help", ownFolder,
                                   wxString(TALVERO_SOURCE_DIR) + "/help"};
    for (const wxString& folder : candidates)
        if (!folder.empty() && wxFileName::DirExists(folder)) return folder;
    return ownFolder;
}

namespace {

// The entry of the folder whose name is the name given but for the case of
// its letters; empty when there is none.
std::filesystem::path FindIgnoringCase(const std::filesystem::path& folder, const wxString& name) {
    std::error_code error;
    // A folder that cannot be opened yields the end iterator, so the result is empty. Of two
    // entries that differ only in case, the first one listed wins.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const wxString entryName(entry.path().filename().c_str(), *wxConvFileName);
        if (entryName.CmpNoCase(name) == 0) return entry.path();
    }
    return {};
}

}  // namespace

wxString CHelpService::GetTopicFile(const wxString& topic) const {
    const wxString name = topic.empty() ? wxString(kDefaultTopic) : topic;
    // Dots are refused only as a whole ".." part: "a/../b" gives an empty result, while "a..b"
    // passes.
    if (name.StartsWith("/") || name.Contains("\\") || name == ".." || name.StartsWith("../") ||
        name.Contains("/../") || name.EndsWith("/.."))
        return wxString();
    const wxString exact = m_folder + "/" + name;
    if (wxFileName::FileExists(exact)) return exact;
    // Topics are named as the help's authors wrote them, in whatever case
    // ("Html/prgwindow.html" and "Html/Prgwindow.html" are one page): a part
    // of the name that does not exist as written is looked up ignoring case.
    std::filesystem::path path(m_folder.fn_str().data());
    // Each part is looked up in the folder found so far: for "html/method.html", "html" may
    // resolve to "Html", and the page is then sought in there.
    for (const wxString& part : wxSplit(name, '/', 0)) {
        if (part.empty() || part == ".") continue;
        const std::filesystem::path next = path / part.fn_str().data();
        std::error_code error;
        if (std::filesystem::exists(next, error)) {
            path = next;
            continue;
        }
        path = FindIgnoringCase(path, part);
        // The path as asked for goes back, not an empty string, which marks a refused topic;
        // ShowTopic then finds no such file and says so.
        if (path.empty()) return exact;
    }
    return wxString(path.c_str(), *wxConvFileName);
}

bool CHelpService::ShowTopic(const wxString& topic) {
    const wxString file = GetTopicFile(topic);
    if (file.empty() || !wxFileName::FileExists(file)) {
        const wxString name = topic.empty() ? wxString(kDefaultTopic) : topic;
        // What is missing, not where the program looked for it.
        TalveroMessageBox(U("Раздел справки «") + name + U("» не найден: справка программы не установлена."), MB_OK);
        return false;
    }
    const wxString name = topic.empty() ? wxString(kDefaultTopic) : topic;
    // Captures by value, because the opener may call it after ShowTopic has returned.
    const auto cannotOpen = [name, file](const wxString& reason) {
        TalveroMessageBox(U("Не удалось открыть раздел справки «") + name + U("» (файл ") + file + "): " + reason, MB_OK);
    };
    wxString error;
    if (!m_opener(file, &error, cannotOpen)) {
        cannotOpen(error);
        return false;
    }
    return true;
}

bool CHelpService::HasMenuHelp(int id) {
    static constexpr int kSingle[] = {32779, 32793, 32795, 32805, 32810, 32812, 32813, 32817, 32818, 32831,
                                      32838, 32841, 32850, 32855, 32856, 32871, 32872, 32877, 33112, 57606,
                                      57607, 57609, 57664, 57665, 57667, 57668};
    // Both ends belong to a range: 57604 has help, 57605 does not.
    static constexpr std::pair<int, int> kRanges[] = {{32861, 32865}, {57601, 57604}, {57616, 57631}, {57649, 57652}};
    for (int single : kSingle)
        if (id == single) return true;
    for (const auto& [first, last] : kRanges)
        if (id >= first && id <= last) return true;
    return false;
}

CHelpService& GetHelpService() {
    static CHelpService service;
    return service;
}
