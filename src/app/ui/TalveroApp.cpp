#include "app/ui/TalveroApp.h"

#include <clocale>

#include <wx/display.h>
#include <wx/filename.h>

#include "base/StringTable.h"
#include "base/HelpService.h"
#include "base/Logger.h"
#include "base/ProgrammSetup.h"
#include "base/Prompt.h"
#include "app/ui/DocTemplates.h"
#include "app/RemoteBus.h"
#include "app/ui/MainFrame.h"
#include "chromatogram/RecoveryFile.h"
#include "chromatogram/ui/TalveroDoc.h"
#include "db/DaoDatabase.h"
#include "db/DbLog.h"
#include "db/Journal.h"
#include "app/InstrumentDrivers.h"
#include "devices/ADCManager.h"
#include "devices/DeviceKinds.h"
#include "devices/ui/DeviceWindows.h"
#include "devices/ui/ProgramHost.h"
#include "method/CurrentMethod.h"
#include "method/MethodSheet.h"
#include "reports/richtext/ui/ReportDoc.h"
#include "reports/web/ui/WebDoc.h"
#include "views/ui/TalveroView.h"

void ResetNumericLocale() { std::setlocale(LC_NUMERIC, "C"); }

CTalveroApp::CTalveroApp() = default;
CTalveroApp::~CTalveroApp() = default;

wxString CTalveroApp::ReadInstallFolder() {
    wxString folder;
    CRegKey key;
    if (key.Open(CSettingsStore::Machine(), kTalveroKey)) RegReadString(folder, key, "AppPath");
    return folder.Trim();
}

wxString CTalveroApp::ReadProgramFolder() {
    const wxString folder = ReadInstallFolder();
    return folder.empty() ? wxGetCwd() : folder;
}

void CTalveroApp::CreateDataFolders() {
    // The folders of the options default to the per-user data folder, which
    // is made here on the first start; the journal's folder is made when the
    // journal is.
    GetUserDataFolder(true);
}

CMethodSheet* CTalveroApp::GetCurrentMethod() const { return &::GetCurrentMethod(); }

void CTalveroApp::ReloadMethodInDocuments(const wxString* name, bool redraw) {
    CTalveroDoc::ReloadMethodInDocuments(name, redraw);
}

bool CTalveroApp::OnInit() {
    // Russian before the first window; what it lacks goes to the work log below.
    const wxArrayString languageProblems = m_language.Start();
    ResetNumericLocale();
    SetAppName("Talvero");
    // The toolkit's own windows (its error messages) name the program in Russian.
    SetAppDisplayName(LoadStr(IDR_MAINFRAME_CAPTION));
    SetVendorName("Orvanix");
    SetPromptService(&m_prompts);
    SetDbLogSink([](const wxString& line) { GetLogger().Printf("%s", line.utf8_str().data()); });

    // The template of the unit tables, the current method, the options and
    // the recent files, the program folder, the device list.
    m_pDocManager = new CTalveroDocManager;
    // (The unit tables are an internal kind, never offered for a new document.)
    m_pUnitTableTemplate = m_pDocManager->AddTemplate(236, wxCLASSINFO(CTalveroDoc), wxCLASSINFO(CPlainView), false);
    ::GetCurrentMethod();
    GetProgrammSetup();
    m_pDocManager->LoadRecentFiles();
    m_strProgramFolder = ReadProgramFolder();
    CTalveroDoc::SetProgramFolder(m_strProgramFolder);
    CPreview::SetProgramFolder(m_strProgramFolder);
    GetHelpService().SetFolder(CHelpService::FindFolder(ReadInstallFolder()));
    RegisterInstrumentDrivers(GetDeviceKinds());
    InstallDeviceWindows();
    GetADCManager().Load();

    // The work log starts before the database and the files of the command
    // line, so that a repair of the journal and the files opened at start-up
    // are in it (the lines of the device list's loading are not).
    CreateDataFolders();
    GetLogger().Start();
    for (const wxString& line : languageProblems) GetLogger().Printf("%s", line.utf8_str().data());

    // The database; the program cannot work without it.
    if (!OpenDatabase()) return false;

    // The chromatogram and report templates.
    m_pChromatogramTemplate = m_pDocManager->AddTemplate(129, wxCLASSINFO(CTalveroDoc), wxCLASSINFO(CTalveroView));
    m_pReportTemplate = m_pDocManager->AddTemplate(132, wxCLASSINFO(CReportDoc), wxCLASSINFO(CPreview));
    CReportDoc::SetFileType(*m_pReportTemplate);
    m_pWebTemplate = m_pDocManager->AddTemplate(132, wxCLASSINFO(CWebDoc), wxCLASSINFO(CWebView));
    m_pWebChromatogramTemplate = m_pDocManager->AddTemplate(132, wxCLASSINFO(CWebDocChrm), wxCLASSINFO(CWebView));

    // How the devices reach the windows and other programs.
    m_pAcquisitionHost = std::make_unique<CProgramAcquisitionHost>(m_pChromatogramTemplate, m_strProgramFolder);
    SetAcquisitionHost(m_pAcquisitionHost.get());

    // The main window and the files of the command line (no empty document).
    m_mainFrame = new CMainFrame(m_pDocManager, GetADCManager(), m_strProgramFolder);
    SetTopWindow(m_mainFrame);
    for (int i = 1; i < argc; ++i) {
        const wxString arg = argv[i];
        if (arg.StartsWith("-")) continue;
        if (!m_mainFrame->OpenFile(wxFileName(arg).GetAbsolutePath())) {
            m_mainFrame->Destroy();
            m_mainFrame = nullptr;
            return false;
        }
    }

    OpenLeftOverRuns();

    // Maximized (filling the screen also where no window manager maximizes it).
    m_mainFrame->SetSize(wxDisplay(static_cast<unsigned>(0)).GetClientArea());
    m_mainFrame->Maximize(true);
    m_mainFrame->Show();
    m_mainFrame->Update();

    // Other programs reach the devices from here on (on the session bus;
    // without one the program works on without remote control).
    m_messageIds = RegisterRemoteMessages();
    m_pRemoteBus = std::make_unique<CRemoteBus>(GetADCManager());
    m_pRemoteBus->Start(*m_pAcquisitionHost);
    return true;
}

int CTalveroApp::OnExit() {
    m_reportEngine.Close();
    if (GetSharedDatabase().IsOpen()) GetSharedDatabase().Close();
    if (m_pDocManager) {
        m_pDocManager->SaveRecentFiles();
        delete m_pDocManager;
        m_pDocManager = nullptr;
    }
    const int rc = wxApp::OnExit();
    ShutdownProcessObjects();
    SetPromptService(nullptr);
    return rc;
}

void CTalveroApp::ShutdownProcessObjects() {
    // In the reverse order of their making: the options, the work log, the devices.
    GetProgrammSetup().Save();
    GetLogger().Stop();
    SetDbLogSink(nullptr);
    GetADCManager().SaveAndDeleteDevices();
    // After the devices: the stop of a run that ended with them still goes out.
    if (m_pRemoteBus) m_pRemoteBus->Stop();
    SetAcquisitionHost(nullptr);
}

void CTalveroApp::OpenLeftOverRuns() {
    for (const wxString& file : ListLeftOverRecoveryFiles(RecoveryFolder())) {
        const wxScopedCharBuffer name = file.utf8_str();
        CRecoveredRun run;
        if (!ReadRecoveryFile(file, run)) {
            GetLogger().Printf("! Файл восстановления %s повреждён, запись из него не восстановлена", name.data());
            continue;
        }
        const int points = static_cast<int>(run.points.size());
        auto* doc = dynamic_cast<CTalveroDoc*>(m_pChromatogramTemplate->GetDocClassInfo()->CreateObject());
        if (!doc) continue;
        doc->SetDocumentTemplate(m_pChromatogramTemplate);
        doc->TakeRecoveredRun(run);
        m_pDocManager->AddDocument(doc);
        doc->SetCommandProcessor(doc->OnCreateCommandProcessor());
        if (!m_pChromatogramTemplate->CreateView(doc, 0)) {
            // Not shown: the file stays for the next start.
            doc->m_strRecoveryFile.clear();
            m_pDocManager->RemoveDocument(doc);
            delete doc;
            continue;
        }
        doc->UpdateAllViews();
        GetLogger().Printf(". Восстановлена запись из файла %s: %d точек, метод %s", name.data(), points,
                           run.method.utf8_str().data());
    }
}

bool CTalveroApp::OpenDatabase() { return ::OpenDatabase(GetSharedDatabase(), GetProgrammSetup().GetPathSaveDb()); }

CRPEngine* CTalveroApp::GetReportEngine() {
    if (m_reportEngine.IsOpen() || m_reportEngine.Open()) return &m_reportEngine;
    TalveroMessageBox(m_reportEngine.GetErrorText(), MB_OK);
    return nullptr;
}

void CTalveroApp::SetReportTablesLocation(CRPEJob& job) const {
    ::SetReportTablesLocation(job, GetSharedDatabase().GetName());
}

void CTalveroApp::UpdateAllChromatogramViews(long hint) {
    if (!m_pDocManager || !m_pChromatogramTemplate) return;
    for (wxDocument* doc : m_pDocManager->GetDocumentsVector()) {
        if (doc->GetDocumentTemplate() != m_pChromatogramTemplate) continue;
        if (auto* chromatogram = wxDynamicCast(doc, CTalveroDoc)) chromatogram->UpdateAllViews(hint);
    }
}

wxString CTalveroApp::GetMethodFileName(int n) { return ::GetMethodFileName(GetProgrammSetup().GetMethodPath(), n); }

int CTalveroApp::GetMethodFileCount() { return ::GetMethodFileCount(GetProgrammSetup().GetMethodPath()); }
