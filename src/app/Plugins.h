// External tools of the "Extensions" folder. Each program or shared object
// there is described by a small text file beside it, "<file name>.info", with
// lines of the form key=value (UTF-8):
//     FileDescription=Tool
//     FileVersion=1, 2, 3, 4
//     Comments=SAVE_SINGLE
// A file without such a descriptor is not a tool. The tools get the command
// ids 50000, 50001 ... in the order of their file names; the menu text is the
// description and the first two parts of the version ("Tool 1.2").
//
// Running a tool: a shared object (a name ending in ".so" or holding ".so.")
// is loaded by its absolute path and its exported function "ShowDlg" called
// (one without it is not run, which the work log says); any other program is
// started with an argument vector, never through a shell. "SAVE_SINGLE" in Comments asks for the active chromatogram to be
// saved first and its path passed as the one argument.
#pragma once
#include <functional>
#include <vector>

#include <wx/string.h>

#include "base/CommandIds.h"

class CPlugin {
public:
    virtual ~CPlugin() = default;

    wxString m_strMenuText;
    wxString m_strFileName;  // in the folder, with extension
    wxString m_strComments;
    wxString m_strPath;      // folder + file name
    int m_nCommandId = 0;
};

class CPluginManager {
public:
    // What saving the active chromatogram gave.
    enum SaveResult { NoActiveDocument, Saved, SaveFailed };
    // Saves the active chromatogram to its own path and gives that path.
    using SaveActive = std::function<SaveResult(wxString& path)>;
    // Starts a program with an argument vector and does not wait for it.
    using Launcher = std::function<bool(const std::vector<wxString>& argv)>;

    CPluginManager();

    // Appends every described program of the folder.
    void ScanTools(const wxString& folder);
    // Runs the tool with that command id; nothing for another id.
    void RunPlugin(int commandId);

    // "<description> <major>.<minor>"; empty when the file has no descriptor.
    static wxString GetToolDescription(const wxString& path);
    // The descriptor's Comments; empty without a descriptor.
    static wxString GetComments(const wxString& path);
    // The version text cut to its first two parts: blanks removed, "," made
    // ".", then cut twice at its last "." ("1, 2, 3, 4" -> "1.2"; "1, 2" -> "").
    static wxString ShortVersion(const wxString& version);
    static wxString DescriptorPath(const wxString& path) { return path + ".info"; }
    static bool IsSharedObject(const wxString& fileName);

    const std::vector<CPlugin>& GetPlugins() const { return m_plugins; }
    void SetSaveActive(SaveActive f) { m_saveActive = std::move(f); }
    void SetLauncher(Launcher f) { m_launcher = std::move(f); }

    static constexpr int kFirstId = cmd::ID_PLUGIN_FIRST;
    static constexpr int kLastId = cmd::ID_PLUGIN_LAST;

private:
    std::vector<CPlugin> m_plugins;
    SaveActive m_saveActive;
    Launcher m_launcher;
};
