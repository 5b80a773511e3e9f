/*
 * Finds the tools of a folder, gives each a menu text and a command id, and runs the one chosen.
 * ScanTools keeps the candidates that have a descriptor and appends them to m_plugins, whose size
 * yields the next id; RunPlugin looks the id up there and either calls a function in a loaded
 * library or gives an argument vector to the launcher. Before that it may ask the save callback
 * for a path, and a failed save stops the run.
 */
#include "app/Plugins.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include <wx/filename.h>

#include "base/FileUtil.h"
#include "base/Logger.h"
#include "base/Process.h"

namespace {

// The key=value lines of a descriptor; empty when there is none.
bool ReadDescriptor(const wxString& path, std::map<wxString, wxString>& values) {
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(CPluginManager::DescriptorPath(path), bytes)) return false;
    const wxString text = wxString::FromUTF8(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    size_t start = 0;
    // With <= a last line without a newline is read too; once end is the text's length, start
    // becomes one more and the loop ends.
    while (start <= text.length()) {
        size_t end = text.find('\n', start);
        if (end == wxString::npos) end = text.length();
        wxString line = text.substr(start, end - start);
        if (line.EndsWith("\r")) line.RemoveLast();
        const size_t eq = line.find('=');
        // The first "=" splits the line, so "A=b=c" gives "b=c" for "A". The key is trimmed, the
        // value keeps its blanks, and a repeated key keeps its last value.
        if (eq != wxString::npos) values[line.substr(0, eq).Strip(wxString::both)] = line.substr(eq + 1);
        start = end + 1;
    }
    return true;
}

// "<description> <major>.<minor>" of a descriptor's values.
wxString MenuText(const wxString& path, std::map<wxString, wxString>& values) {
    wxString description = values["FileDescription"];
    if (description.Strip(wxString::both).empty()) description = wxFileName(path).GetFullName();
    return description + " " + CPluginManager::ShortVersion(values["FileVersion"]);
}

// The test for a regular file keeps folders out, since their execute permission means that they
// may be entered.
bool IsExecutableFile(const wxString& path) {
    const std::string file = FsPath(path);
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(file.c_str(), X_OK) == 0;
}

}  // namespace

CPluginManager::CPluginManager()
    : m_launcher([](const std::vector<wxString>& argv) { return SpawnDetached(argv); }) {}

wxString CPluginManager::ShortVersion(const wxString& version) {
    wxString v = version;
    v.Replace(" ", "");
    v.Replace(",", ".");
    for (int cut = 0; cut < 2; ++cut) {
        const int dot = v.Find('.', true);
        v = dot == wxNOT_FOUND ? wxString() : v.Left(static_cast<size_t>(dot));
    }
    return v;
}

wxString CPluginManager::GetToolDescription(const wxString& path) {
    std::map<wxString, wxString> values;
    return ReadDescriptor(path, values) ? MenuText(path, values) : wxString();
}

wxString CPluginManager::GetComments(const wxString& path) {
    std::map<wxString, wxString> values;
    ReadDescriptor(path, values);
    return values["Comments"];
}

bool CPluginManager::IsSharedObject(const wxString& fileName) {
    return fileName.EndsWith(".so") || fileName.Contains(".so.");
}

void CPluginManager::ScanTools(const wxString& folder) {
    wxFileName dir = wxFileName::DirName(folder);
    // Given a name without a slash, dlopen would search the system's library folders; an absolute
    // path also stays valid when the working folder changes.
    dir.MakeAbsolute();
    std::vector<wxString> names;
    // With the error code a missing folder yields no entries instead of an exception.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(FsPath(dir.GetPath()), ec)) {
        const wxString name(entry.path().filename().c_str(), *wxConvFileName);
        if (!name.EndsWith(".info")) names.push_back(name);
    }
    // The file system lists entries in no particular order; sorting makes the ids the same for the
    // same set of tools.
    std::sort(names.begin(), names.end());
    for (const wxString& name : names) {
        const wxString path = dir.GetPathWithSep() + name;
        if (!(IsSharedObject(name) ? wxFileName::FileExists(path) : IsExecutableFile(path))) continue;
        std::map<wxString, wxString> values;
        if (!ReadDescriptor(path, values)) continue;
        CPlugin plugin;
        plugin.m_strMenuText = MenuText(path, values);
        plugin.m_strComments = values["Comments"];
        plugin.m_strFileName = name;
        plugin.m_strPath = path;
        // Counting the accepted tools leaves no gaps in the ids, and a scan of a second folder
        // goes on from the first: after three tools the next id is kFirstId + 3.
        plugin.m_nCommandId = kFirstId + static_cast<int>(m_plugins.size());
        if (plugin.m_nCommandId > kLastId) break;
        m_plugins.push_back(plugin);
    }
}

void CPluginManager::RunPlugin(int commandId) {
    const auto it = std::find_if(m_plugins.begin(), m_plugins.end(),
                                 [commandId](const CPlugin& p) { return p.m_nCommandId == commandId; });
    if (it == m_plugins.end()) return;
    const CPlugin& plugin = *it;

    void* library = nullptr;
    void (*showDlg)() = nullptr;
    if (IsSharedObject(plugin.m_strFileName)) {
        // RTLD_NOW makes a missing symbol fail here, where it is logged, and not in the middle of
        // ShowDlg; RTLD_LOCAL keeps the library's symbols from serving libraries loaded later.
        library = ::dlopen(FsPath(plugin.m_strPath).c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            GetLogger().Printf("! Не удалось загрузить расширение %s: %s", plugin.m_strPath.utf8_str().data(),
                               ::dlerror());
            return;
        }
        showDlg = reinterpret_cast<void (*)()>(::dlsym(library, "ShowDlg"));
        if (!showDlg) {
            // A library cannot be started as a program: there is nothing to run.
            GetLogger().Printf("! Расширение %s не запущено: библиотека не содержит функции ShowDlg",
                               plugin.m_strPath.utf8_str().data());
            ::dlclose(library);
            return;
        }
    }

    // By convention the first argument is the program itself; a saved file's path follows it.
    std::vector<wxString> argv{plugin.m_strPath};
    bool go = true;
    if (plugin.m_strComments == "SAVE_SINGLE" && m_saveActive) {
        wxString path;
        // With no active document the tool still runs, just without a path.
        switch (m_saveActive(path)) {
            case Saved:
                argv.push_back(path);
                break;
            case SaveFailed:
                go = false;
                break;
            case NoActiveDocument:
                break;
        }
    }
    if (go) {
        if (showDlg)
            showDlg();
        else
            m_launcher(argv);
    }
    // ShowDlg must be done with all its code when it returns, because the library may be unmapped
    // here.
    if (library) ::dlclose(library);
}
