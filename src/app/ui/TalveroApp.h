// The application object: starts the program in its fixed order, ends it in
// the reverse order, and owns what lives for the whole run: the current
// method, the document templates, the report print engine and the ids of the
// remote-control messages.
#pragma once
#include <memory>

#include <wx/app.h>

#include "base/AppServices.h"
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
    // repair), the main window, the files of the command line, the work log's
    // start line and the remote-control messages with the session bus that
    // carries them. False ends the program.
    bool OnInit() override;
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
    // The installation folder ("AppPath" of the machine settings, else the
    // folder the program was started in).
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
    // The program folder: the installation folder, else the current folder.
    static wxString ReadProgramFolder();
    // Creates the folders the options name when they are missing.
    static void CreateDataFolders();

private:
    void ShutdownProcessObjects();
    // Opens the runs left over in recovery files by a program that ended
    // while recording or before a finished run was saved, each as a modified
    // chromatogram window that holds its file.
    void OpenLeftOverRuns();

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
