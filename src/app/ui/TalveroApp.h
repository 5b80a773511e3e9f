// The application object: starts the program in its fixed order, ends it in
// the reverse order, and owns what lives for the whole run: the current
// method, the document templates, the report print engine and the ids of the
// remote-control messages.
#pragma once
#include <memory>
#include <optional>
#include <vector>

#include <wx/app.h>

#include "base/AppServices.h"
#include "base/InstanceLock.h"
#include "base/Language.h"
#include "base/RemoteMessages.h"
#include "base/SettingsStore.h"
#include "reports/printengine/RPEngine.h"
#include "ui/WxPromptService.h"

class CADCManager;
class CMainFrame;
class CMethodSheet;
class CProgramAcquisitionHost;
class CRemoteBus;
class CTalveroDocManager;
class wxDocTemplate;

class CTalveroApp : public wxApp {
public:
    CTalveroApp();
    ~CTalveroApp() override;

    // Start-up: document templates, the current method, the settings, the
    // program folder, the device list, the database (with the offer of a
    // repair), the main window, the work log's start line and the
    // remote-control messages with the session bus that carries them; the
    // files of the command line open once the main window shows (one that
    // does not open ends the program). False ends the program.
    bool OnInit() override;
    // A second start that handed its files to the running program (or told
    // the user why it could not) ends here with its exit status.
    int OnRun() override;
    // Closes the print engine and the database, saves the recent files, then
    // ends the process-wide objects: options saved, the work log's stop line,
    // the devices saved and deleted, the session bus left.
    int OnExit() override;

    CMainFrame* GetMainFrame() const { return m_mainFrame; }
    // The current method: the default method of chromatograms without one
    // (the one the chromatogram commands write their last settings into).
    CMethodSheet* GetCurrentMethod() const;
    // Reloads the method in every open chromatogram whose method has that
    // name (every chromatogram for a null name).
    static void ReloadMethodInDocuments(const wxString* name, bool redraw = true);
    // The program folder: the installation folder ("AppPath" of the machine
    // settings), else the folder of the program's own files, found from the
    // program file (base/ProgramFolder.h), never the current folder.
    const wxString& GetProgramFolder() const { return m_strProgramFolder; }
    wxDocTemplate* GetChromatogramTemplate() const { return m_pChromatogramTemplate; }
    unsigned GetRemoteMessage(RemoteMessage message) const { return m_messageIds[static_cast<size_t>(message)]; }

    // The print engine, opened on first use; null (after its error text) when it cannot be opened.
    CRPEngine* GetReportEngine();
    // Points every table of a report job at the program's database file.
    void SetReportTablesLocation(CRPEJob& job) const;
    // Updates every view of every open chromatogram with the hint.
    void UpdateAllChromatogramViews(long hint);

    // Opens the database at start-up, with the offer of a repair.
    bool OpenDatabase();

    // Doubles in the settings store, as "%f" texts.
    static long RegWriteDouble(const CRegKey& key, const wxString& name, double value) {
        return ::RegWriteDouble(key, name, value);
    }
    static double RegReadDouble(const CRegKey& key, const wxString& name, double defaultValue) {
        return ::RegReadDouble(key, name, defaultValue);
    }

    // Start time for a new recording, never the same second twice.
    time_t GetUniqueStartTime() { return m_startTimes.Get(); }
    // Method files (*.mtd) of the methods folder: the n-th title and their number.
    static wxString GetMethodFileName(int n);
    static int GetMethodFileCount();

    // The installation folder the machine settings name ("AppPath"); empty
    // when they name none.
    static wxString ReadInstallFolder();
    // The program folder: the installation folder, else that of the program's own files.
    static wxString ReadProgramFolder();
    // Creates the folders the options name when they are missing.
    static void CreateDataFolders();

    // The user's running program gets the files of a second start: the
    // lock file in the user's data folder and how long a second start waits
    // for the running program's answer.
    static constexpr const char* kInstanceLockFile = "Talvero.lock";
    static constexpr int kHandOverTimeoutMs = 10000;

    // Opens a file of the command line or of a second start: a method file
    // (*.mtd) in the method editor, any other in a document window. False
    // when the file could not be opened.
    bool OpenStartFile(const wxString& path);

private:
    // Makes this the user's one running program, or hands the files of the
    // command line to the one that runs (false: this start ends, with
    // m_nSecondStartExit its status).
    bool TakeProgramOrHandOver(const std::vector<wxString>& files);
    // The files a second start handed over: the main window comes to the
    // front and opens them.
    void OpenHandedOverFiles(const std::vector<wxString>& files, const wxString& startupId);
    // The method file in the method editor.
    void OpenMethodFile(const wxString& path);
    void ShutdownProcessObjects();
    // Opens the runs left over in recovery files by a program that ended
    // while recording or before a finished run was saved, each as a modified
    // chromatogram window that holds its file.
    void OpenLeftOverRuns();
    // A file of the command line did not open: the main window goes and the
    // program ends with a failed start's status.
    void EndFailedStart();

    CInstanceLock m_instanceLock;
    // Set when this start handed its files over or was refused: its exit status.
    std::optional<int> m_nSecondStartExit;
    bool m_bStartFailed = false;
    wxString m_strLockError;  // why the lock file could not be made
    CUniqueStartTime m_startTimes;
    CProgramLanguage m_language;
    std::unique_ptr<CProgramAcquisitionHost> m_pAcquisitionHost;
    // Remote control over the session bus (after the host: it leaves it first).
    std::unique_ptr<CRemoteBus> m_pRemoteBus;
    CWxPromptService m_prompts;
    CMainFrame* m_mainFrame = nullptr;
    CTalveroDocManager* m_pDocManager = nullptr;
    wxDocTemplate* m_pUnitTableTemplate = nullptr;
    wxDocTemplate* m_pChromatogramTemplate = nullptr;
    wxDocTemplate* m_pReportTemplate = nullptr;
    wxDocTemplate* m_pWebTemplate = nullptr;
    wxDocTemplate* m_pWebChromatogramTemplate = nullptr;
    CRPEngine m_reportEngine;
    wxString m_strProgramFolder;
    RemoteMessageIds m_messageIds{};
};

wxDECLARE_APP(CTalveroApp);

// Keeps numbers formatted with "." even after GTK applied the user's locale.
void ResetNumericLocale();
