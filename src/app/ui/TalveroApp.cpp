#include "app/ui/TalveroApp.h"

#include <clocale>

#include <wx/display.h>
#include <wx/filename.h>

#include "ui/HelpKey.h"
#include "ui/NotebookPageNames.h"

#include "base/StringTable.h"
#include "base/HelpService.h"
#include "base/Logger.h"
#include "base/ProgramFolder.h"
#include "base/ProgrammSetup.h"
#include "base/Prompt.h"
#include "base/StringTable.h"
#include "app/ui/DocTemplates.h"
#include "app/RemoteBus.h"
#include "app/ui/MainFrame.h"
#include "app/ui/StartFiles.h"
#include "app/ui/StartupNotification.h"
#include "chromatogram/RecoveryFile.h"
#include "chromatogram/ui/TalveroDoc.h"
#include "db/DaoDatabase.h"
#include "db/DbLog.h"
#include "db/Journal.h"
#include "app/InstrumentDrivers.h"
#include "app/ui/InstrumentWindows.h"
#include "devices/ADCManager.h"
#include "devices/DeviceKinds.h"
#include "devices/ui/ProgramHost.h"
#include "method/CurrentMethod.h"
#include "method/MethodSheet.h"
#include "method/ui/MethodSheetDlg.h"
#include "reports/richtext/ui/ReportDoc.h"
#include "reports/web/ui/WebDoc.h"
#include "views/ui/TalveroView.h"

void ResetNumericLocale() { std::setlocale(LC_NUMERIC, "C"); }

// F1 that no window took (in a dialog, say) opens the window's page or the contents.
CTalveroApp::CTalveroApp() { Bind(wxEVT_CHAR_HOOK, &OnProgramHelpKey); }
CTalveroApp::~CTalveroApp() = default;

wxString CTalveroApp::ReadInstallFolder() {
    wxString folder;
    CRegKey key;
    if (key.Open(CSettingsStore::Machine(), kTalveroKey)) RegReadString(folder, key, "AppPath");
    return folder.Trim();
}

wxString CTalveroApp::ReadProgramFolder() {
    const wxString folder = ReadInstallFolder();
    return folder.empty() ? ProgramFilesFolder() : folder;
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
    KeepNotebookPageNames();

    // The files of the command line (options start with "-"), taken from the
    // folder the program was started in.
    std::vector<wxString> files;
    for (int i = 1; i < argc; ++i) {
        const wxString arg = argv[i];
        if (!arg.StartsWith("-")) files.push_back(wxFileName(arg).GetAbsolutePath());
    }
    // One program per user: a start while the program runs hands its files
    // to it and ends before it reads the settings, the device list or the
    // journal.
    if (!TakeProgramOrHandOver(files)) return true;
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
    InstallInstrumentWindows();
    GetADCManager().Load();

    // The work log starts before the database and the files of the command
    // line, so that a repair of the journal and the files opened at start-up
    // are in it (the lines of the device list's loading are not).
    CreateDataFolders();
    GetLogger().Start();
    for (const wxString& line : languageProblems) GetLogger().Printf("%s", line.utf8_str().data());
    if (!m_instanceLock.IsHeld())
        GetLogger().Printf("* Файл блокировки %s/%s не создан (%s): вторая копия программы не будет замечена",
                           GetUserDataFolder(false).utf8_str().data(), kInstanceLockFile,
                           m_strLockError.utf8_str().data());

    // The database; the program cannot work without it.
    if (!OpenDatabase()) return false;
    // Results that saves cut short by the end of the program left out of it.
    StoreInterruptedResults();

    // The chromatogram and report templates.
    m_pChromatogramTemplate = m_pDocManager->AddTemplate(129, wxCLASSINFO(CTalveroDoc), wxCLASSINFO(CTalveroView));
    m_pReportTemplate = m_pDocManager->AddTemplate(132, wxCLASSINFO(CReportDoc), wxCLASSINFO(CPreview));
    CReportDoc::SetFileType(*m_pReportTemplate);
    m_pWebTemplate = m_pDocManager->AddTemplate(132, wxCLASSINFO(CWebDoc), wxCLASSINFO(CWebView));
    m_pWebChromatogramTemplate = m_pDocManager->AddTemplate(132, wxCLASSINFO(CWebDocChrm), wxCLASSINFO(CWebView));

    // How the devices reach the windows and other programs.
    m_pAcquisitionHost = std::make_unique<CProgramAcquisitionHost>(m_pChromatogramTemplate, m_strProgramFolder);
    SetAcquisitionHost(m_pAcquisitionHost.get());

    // The main window (no empty document).
    m_mainFrame = new CMainFrame(m_pDocManager, GetADCManager(), m_strProgramFolder);
    SetTopWindow(m_mainFrame);
    OpenLeftOverRuns();

    // Maximized (filling the screen also where no window manager maximizes it).
    m_mainFrame->SetSize(wxDisplay(static_cast<unsigned>(0)).GetClientArea());
    m_mainFrame->Maximize(true);
    m_mainFrame->Show();
    m_mainFrame->Update();
    // The files of the command line once the window is on the screen; one
    // that cannot be opened ends the program, as before the window showed.
    OpenFilesOnceShown(*m_mainFrame, files, [this](const wxString& file) { return OpenStartFile(file); },
                       [this] { EndFailedStart(); });

    // Other programs reach the devices from here on (on the session bus;
    // without one the program works on without remote control).
    m_messageIds = RegisterRemoteMessages();
    m_pRemoteBus->Start(*m_pAcquisitionHost);
    // Files of later starts, from here on (those that came while the program
    // was starting were kept for now).
    m_pRemoteBus->SetOpenHandler([this](const std::vector<wxString>& handed, const wxString& startupId) {
        CallAfter([this, handed, startupId] { OpenHandedOverFiles(handed, startupId); });
    });
    return true;
}

int CTalveroApp::OnRun() {
    if (m_nSecondStartExit) return *m_nSecondStartExit;
    const int rc = wxApp::OnRun();
    return m_bStartFailed ? -1 : rc;
}

void CTalveroApp::EndFailedStart() {
    // The status of a start that failed before its window showed.
    m_bStartFailed = true;
    if (m_mainFrame) m_mainFrame->Destroy();
    m_mainFrame = nullptr;
}

bool CTalveroApp::TakeProgramOrHandOver(const std::vector<wxString>& files) {
    m_pRemoteBus = std::make_unique<CRemoteBus>(GetADCManager());
    const CInstanceLock::Result lock =
        m_instanceLock.Acquire(GetUserDataFolder(true) + "/" + kInstanceLockFile, &m_strLockError);
    const CRemoteBus::Claim claim = m_pRemoteBus->Connect();
    // The user's only program (a lock file that cannot be made stops no one).
    // It runs without the name when another user's data folder's program on
    // the same bus holds it.
    if (lock != CInstanceLock::Result::HeldByAnother) return true;

    // The user's program runs already: the files go to it.
    wxString reason;
    if (claim == CRemoteBus::Claim::HeldByAnother) {
        if (m_pRemoteBus->HandOver(files, StartupNotificationId(), kHandOverTimeoutMs, &reason)) {
            m_pRemoteBus->Stop();
            m_nSecondStartExit = 0;
            return false;
        }
        reason = U("она не ответила: ") + reason + ".";
    } else if (claim == CRemoteBus::Claim::NoBus) {
        reason = U("связаться с ней нельзя, сеансовая шина D-Bus недоступна: ") + m_pRemoteBus->GetConnectError() + ".";
    } else {
        reason = U("связаться с ней нельзя: она запущена вне этого сеанса.");
    }
    // The name goes back at once: a start meanwhile must not take this one for the program.
    m_pRemoteBus->Stop();
    wxString text = U("Программа «Талверо» уже запущена, но ") + reason +
                    U("\nВторая копия программы не запускается, чтобы не открывать тот же журнал анализов и те же "
                      "порты приборов.");
    if (!files.empty()) {
        text += U("\n\nНе открыты файлы:");
        for (const wxString& file : files) text += "\n" + file;
    }
    TalveroMessageBox(text, MB_OK);
    m_nSecondStartExit = 1;
    return false;
}

void CTalveroApp::OpenHandedOverFiles(const std::vector<wxString>& files, const wxString& startupId) {
    if (!m_mainFrame) return;
    GetLogger().Printf(". Повторный запуск программы: переданы файлы (%zu)", files.size());
    if (m_mainFrame->IsIconized()) m_mainFrame->Iconize(false);
    BringToFront(m_mainFrame, startupId);
    for (const wxString& file : files) OpenStartFile(file);
}

bool CTalveroApp::OpenStartFile(const wxString& path) {
    if (!wxFileName(path).GetExt().IsSameAs("mtd", false)) {
        if (m_mainFrame->OpenFile(path)) return true;
        // A read the user cancelled is no failure of the start.
        return m_pDocManager && m_pDocManager->LastOpenDropped();
    }
    // After the main window shows: the method editor is a modal window of its own.
    CallAfter([this, path] { OpenMethodFile(path); });
    return true;
}

void CTalveroApp::OpenMethodFile(const wxString& path) {
    const wxFileName file(path);
    GetLogger().Printf(". Открыт метод %s", path.utf8_str().data());
    CMethodSheet sheet;
    if (!sheet.LoadMethod(file.GetName(), file.GetPath())) return;
    // A method from elsewhere is saved into the methods folder under its
    // name, unless a method of that name is there already: then saving asks
    // for a name rather than writing over that one.
    const wxString methods = GetProgrammSetup().GetMethodPath();
    if (!wxFileName::DirName(file.GetPath()).SameAs(wxFileName::DirName(methods)) &&
        wxFileExists(MethodFilePath(file.GetName(), methods)))
        sheet.m_strName.clear();
    CTalveroDoc::ReloadAfterMethodEdit(sheet.m_strName, RunMethodEditor(m_mainFrame, sheet));
}

int CTalveroApp::OnExit() {
    if (m_nSecondStartExit) {
        // This start opened nothing of the program's: nothing to close or save.
        SetPromptService(nullptr);
        return wxApp::OnExit();
    }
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
    for (CHeldFile& file : TakeLeftOverRecoveryFiles(RecoveryFolder())) {
        const wxScopedCharBuffer name = file.GetPath().utf8_str();
        CRecoveredRun run;
        if (!ReadRecoveryFile(file.GetPath(), run)) {
            GetLogger().Printf("! Файл восстановления %s повреждён, запись из него не восстановлена", name.data());
            continue;
        }
        const int points = static_cast<int>(run.points.size());
        auto* doc = dynamic_cast<CTalveroDoc*>(m_pChromatogramTemplate->GetDocClassInfo()->CreateObject());
        if (!doc) continue;
        doc->SetDocumentTemplate(m_pChromatogramTemplate);
        doc->TakeRecoveredRun(run, std::move(file));
        m_pDocManager->AddDocument(doc);
        doc->SetCommandProcessor(doc->OnCreateCommandProcessor());
        if (!m_pChromatogramTemplate->CreateView(doc, 0)) {
            // Not shown: the file stays for the next start.
            doc->ReleaseRecoveryFile();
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
