#include "app/ui/MainFrame.h"

#include <algorithm>
#include <memory>

#include <gtk/gtk.h>

#include <wx/aui/auibar.h>
#include <wx/dnd.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/toolbar.h>
#include <wx/utils.h>

#include "base/CommandIds.h"
#include "base/HelpService.h"
#include "ui/MenuHelpKey.h"
#include "app/LogCommands.h"
#include "base/MainMenuIds.h"
#include "base/NumberFormat.h"
#include "base/ProgrammSetup.h"
#include "base/Prompt.h"
#include "base/SettingsStore.h"
#include "base/StringTable.h"
#include "app/ui/AboutDlg.h"
#include "app/ui/DocTemplates.h"
#include "app/ui/TalveroApp.h"
#include "app/ui/ProgrammSetupSheet.h"
#include "app/ui/TalveroStatusBar.h"
#include "ui/MenuTable.h"
#include "ui/TextViewFrame.h"
#include "views/ui/ChromatogramMenu.h"
#include "ui/ToolBitmaps.h"
#include "db/DaoDatabase.h"
#include "db/Journal.h"
#include "db/ui/AnalysDlg.h"
#include "db/ui/AnalysGridDlg.h"
#include "db/ui/ParamsDlg.h"
#include "db/ui/PlacesDlg.h"
#include "devices/ADCManager.h"
#include "chromatogram/ui/TalveroDoc.h"
#include "method/ui/BatchProcessingDlg.h"
#include "method/ui/MtdSelect.h"
#include "method/ui/MethodSheetDlg.h"
#include "method/ui/UnitTable2.h"
#include "method/ui/VolumeProc.h"
#include "devices/ui/ConnectionDlg.h"
#include "devices/ui/ErrorDialog.h"
#include "reports/printengine/ui/JournalReportDlgs.h"
#include "reports/richtext/ui/ReportDoc.h"
#include "reports/statistics/ui/StatisticsDlg.h"
#include "reports/verification/ui/PoverkaDlg.h"
#include "views/ui/OpenChrmDlg.h"
#include "ui/BackgroundWait.h"
#include "ui/FileDialogFolder.h"

std::atomic<CMainFrame*> CMainFrame::s_pMainFrame{nullptr};

namespace {


// The wx id range of the program's commands (see CommandIds.h).
constexpr int kFirstWxCommand = 6000;
constexpr int kLastWxCommand = 32767;

// The context toolbars: resource id, buttons (0 for a separator).
struct ContextBar {
    int id;
    std::vector<int> buttons;
};

const std::vector<ContextBar>& ContextBars() {
    static const std::vector<ContextBar> bars = {
        {cmd::IDR_MAINFRAME, {57601, 57603, 57607, 0, 57667}},
        {cmd::IDR_CHROMATOGRAM, {57601, 57603, 0,     33154, 0,     32795, 32805, 0,     57643, 33174,
                                 0,     32812, 32864, 32865, 32877, 0,     32779, 32818, 32831, 0,
                                 32855, 32841, 32856, 32810, 32813, 0,     33143, 0,     33153, 33145,
                                 33150, 33151, 0,     32871, 33167, 33148, 0,     57667}},
        {cmd::IDR_ENGINE_REPORT, {57601, 33123, 0, 33124, 0, 33116, 33115, 33114, 0, 33119, 33118, 33117, 33120, 0, 57667}},
        {cmd::IDR_REPORT, {57601, 33123, 0, 57609, 57607, 0, 57667}},
        {cmd::IDR_CHROMATOGRAM_SHORT, {57601, 0, 32795, 0, 32779, 32818, 32831, 0, 32871, 33167, 33148, 57667}},
    };
    return bars;
}

// Tooltips of the context toolbars' buttons.
wxString ButtonTip(int id) {
    static const std::map<int, const char*> tips = {
        {57601, "Открыть"},
        {57603, "Сохранить"},
        {57607, "Печатать"},
        {57609, "Просмотр печати"},
        {57643, "Отменить"},
        {57667, "Содержание справки"},
        {32779, "Показать всё"},
        {32795, "Паспорт"},
        {32805, "Метод хроматограммы"},
        {32810, "Удалить пик"},
        {32812, "Автоматическая разметка"},
        {32813, "Удалить все пики"},
        {32818, "Всё по времени"},
        {32831, "Всё по высоте"},
        {32841, "Добавить пик"},
        {32855, "Неразделённый слева"},
        {32856, "Неразделённый справа"},
        {32864, "Идентификация"},
        {32865, "Вычислить концентрации"},
        {32871, "Остановить запись"},
        {32877, "Отчёт по хроматограмме"},
        {33114, "Страница целиком"},
        {33115, "Ширина целиком"},
        {33116, "Нормальный масштаб"},
        {33117, "Следующая страница"},
        {33118, "Предыдущая страница"},
        {33119, "Первая страница"},
        {33120, "Последняя страница"},
        {33123, "Сохранить в формате"},
        {33124, "Печатать"},
        {33143, "Событийность"},
        {33145, "Компенсация дрейфа"},
        {33148, "Продлить запись на 30 минут"},
        {33150, "Скрыть нераспознанные пики"},
        {33151, "Вырезать участок"},
        {33153, "Показать/спрятать группы"},
        {33154, "Напечатать отчёт"},
        {33167, "Остановить серию"},
        {33174, "Отменить масштаб"},
    };
    const auto it = tips.find(id);
    return it == tips.end() ? wxString() : U(it->second);
}

bool IsPluginCommand(int id) { return id >= CPluginManager::kFirstId && id <= CPluginManager::kLastId; }

bool IsDatabaseCommand(int id) {
    switch (id) {
        case cmd::ID_DB_ANALYSES:
        case cmd::ID_DB_PLACES:
        case cmd::ID_DB_COMPONENTS:
        case cmd::ID_DB_NEW_ANALYSIS:
        case cmd::ID_REPORT_PLACE:
        case cmd::ID_REPORT_COMPONENT:
        case cmd::ID_REPORT_DATE:
            return true;
        default:
            return false;
    }
}

bool IsWindowArrangement(int id) {
    return id == cmd::ID_WINDOW_CASCADE || id == cmd::ID_WINDOW_TILE_HORZ || id == cmd::ID_WINDOW_TILE_VERT ||
           id == cmd::ID_WINDOW_ARRANGE;
}

}  // namespace

// Files dropped on the main window open as documents.
class CMainFrameDropTarget : public wxFileDropTarget {
public:
    explicit CMainFrameDropTarget(CMainFrame* frame) : m_frame(frame) {}
    bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& files) override {
        m_frame->OnDropFiles(files);
        return true;
    }

private:
    CMainFrame* m_frame;
};

CMainFrame::CMainFrame(wxDocManager* manager, CADCManager& devices, const wxString& programFolder)
    : wxDocMDIParentFrame(manager, nullptr, wxID_ANY, LoadStr(IDR_MAINFRAME_CAPTION), wxDefaultPosition,
                          wxSize(1024, 768), wxDEFAULT_FRAME_STYLE | wxFRAME_NO_WINDOW_MENU),
      m_devices(devices),
      m_strProgramFolder(programFolder),
      m_deviceCommands(devices) {
    s_pMainFrame = this;
    CMdiHost::Set(this);
    // Under a window manager the toolkit holds a new window back until it
    // knows the manager's frame and meanwhile lays it out two pixels wide,
    // narrower than its menu bar and panes can be: the main window, which
    // fills the screen whatever the frame, shows at once.
    m_deferShow = false;
    m_mgr.SetManagedWindow(this);

    m_plugins.ScanTools(programFolder + "/Extensions/");
    m_plugins.SetSaveActive([this](wxString& path) {
        auto* child = dynamic_cast<wxDocMDIChildFrame*>(GetActiveChild());
        wxDocument* doc = child ? child->GetDocument() : nullptr;
        if (!doc) return CPluginManager::NoActiveDocument;
        path = doc->GetFilename();
        return doc->OnSaveDocument(path) ? CPluginManager::Saved : CPluginManager::SaveFailed;
    });

    SetMenuBar(CreateMainMenu());
    KeepMenuBarWidth();
    // What menu 129 adds to it while a chromatogram window is active.
    auto* fileItems = new wxMenu;
    fileItems->AppendSeparator();
    AppendChromatogramItems(fileItems, ChromatogramPopup::File);
    while (fileItems->GetMenuItemCount() > 0) m_chromatogramFileItems.push_back(fileItems->Remove(fileItems->FindItemByPosition(0)));
    delete fileItems;
    m_chromatogramPopups = MakeChromatogramPopups();
    m_pStatusBar = new CTalveroStatusBar(this, devices);
    SetStatusBar(m_pStatusBar);
    SetStatusBarPane(0);

    const wxAcceleratorEntry accelerators[] = {
        {wxACCEL_CTRL, 'N', cmd::ToWx(cmd::ID_FILE_NEW)},
        {wxACCEL_NORMAL, WXK_F1, cmd::ToWx(cmd::ID_HELP_KEY)},
        {wxACCEL_CTRL, 'W', cmd::ToWx(cmd::ID_FILE_CLOSE)},
        {wxACCEL_CTRL, WXK_F4, cmd::ToWx(cmd::ID_FILE_CLOSE)},
    };
    SetAcceleratorTable(wxAcceleratorTable(WXSIZEOF(accelerators), accelerators));

    CreateDeviceToolBars();
    m_pErrorDialog = new CErrorDialog(this, devices);

    SetDropTarget(new CMainFrameDropTarget(this));
    if (GetClientWindow()) GetClientWindow()->SetDropTarget(new CMainFrameDropTarget(this));

    // Commands of the devices, on the GUI thread; device threads wait for
    // them through the acquisition host (CADCManager::SendCommand).
    devices.SetCommandSink([this](int id) { RunCommand(id); });
    m_deviceCommands.SetConnectingListener([this](int device) {
        ShowConnectingState(device);
        if (m_bCloseAfterConnecting && !m_deviceCommands.IsConnecting()) {
            m_bCloseAfterConnecting = false;
            CallAfter([this] { Close(); });
        }
    });
    // A request of another program connecting a device shows on its button too.
    devices.SetRequestConnectingListener([this](int device) { ShowConnectingState(device); });
    // A run on a channel starts with the method chooser and its series fields.
    m_deviceCommands.SetMethodChooser([this](CADCChannel&, CRunChoice& choice) {
        CMtdSelect chooser(this);
        chooser.m_strSelected = choice.method;
        if (chooser.DoSelect(true) != IDOK) return false;
        choice.method = chooser.m_strSelected;
        choice.series = chooser.m_strSeries;
        choice.repeatCount = chooser.m_nRepeat;
        choice.loadDevSettings = chooser.m_bUseDeviceSettings;
        return true;
    });

    // The window's own commands.
    wxDocManager* docs = manager;
    SetCommandHandler(cmd::ID_FILE_NEW, [docs] { docs->CreateNewDocument(); });
    SetCommandHandler(cmd::ID_FILE_OPEN, [this] {
        COpenChrmDlg dialog(this);
        if (dialog.DoModalEx(COpenChrmDlg::Selection::Several) != IDOK) return;
        for (int i = 0; i < dialog.GetSelectedCount(); ++i) OpenFile(dialog.GetSelectedFile(i));
    });
    SetCommandHandler(cmd::ID_OPEN_REPORT, [this, docs] {
        wxFileDialog dialog(this, U("Открыть отчет"), m_strProgramFolder + "/Data/", wxString(),
                            U("Файлы отчета (*.rtf)|*.rtf|Все файлы (*.*)|*"), wxFD_OPEN | wxFD_FILE_MUST_EXIST);
        if (dialog.ShowModal() != wxID_OK) return;
        wxDocTemplate* report = docs->FindTemplate(wxCLASSINFO(CReportDoc));
        OpenFile(dialog.GetPath(), report && !report->FileMatchesTemplate(dialog.GetPath()) ? report : nullptr);
    });
    SetCommandHandler(cmd::ID_FILE_PRINT_SETUP, [docs] {
        wxCommandEvent unused;
        docs->OnPageSetup(unused);
    });
    for (int n = 0; n < static_cast<int>(CTalveroDocManager::kRecentFiles); ++n) {
        SetCommandHandler(cmd::ID_FILE_MRU_FILE1 + n, [docs, n] {
            if (auto* talvero = dynamic_cast<CTalveroDocManager*>(docs)) talvero->OpenRecentFile(static_cast<unsigned>(n));
        });
    }
    SetCommandHandler(cmd::ID_APP_EXIT, [this] { Close(); });
    SetCommandHandler(cmd::ID_DB_COMPACT, [] {
        wxBusyCursor wait;
        OnCompactDatabase(GetSharedDatabase());
    });
    SetCommandHandler(cmd::ID_DB_REPAIR, [] {
        wxBusyCursor wait;
        OnRepairDatabase(GetSharedDatabase());
    });
    SetCommandHandler(cmd::ID_DB_ANALYSES, [] { RunAnalysJournal(); });
    SetCommandHandler(cmd::ID_DB_PLACES, [] {
        CPlacesDlg(nullptr).ShowModal();
        wxGetApp().UpdateAllChromatogramViews(0);
    });
    SetCommandHandler(cmd::ID_DB_COMPONENTS, [] {
        CParamsDlg(nullptr).ShowModal();
        wxGetApp().UpdateAllChromatogramViews(0);
    });
    SetCommandHandler(cmd::ID_DB_NEW_ANALYSIS, [] { RunNewAnalysis(); });
    SetCommandHandler(cmd::ID_REPORT_PLACE, [this] {
        CDynamicsReportDlg dialog(this, JournalReportContext());
        dialog.ShowModal();
    });
    SetCommandHandler(cmd::ID_REPORT_COMPONENT, [this] {
        CParametrReport dialog(this, JournalReportContext());
        dialog.ShowModal();
    });
    SetCommandHandler(cmd::ID_REPORT_DATE, [this] {
        CDateReportDlg dialog(this, JournalReportContext());
        dialog.ShowModal();
    });
    SetCommandHandler(cmd::ID_HELP_CONTENTS, [] { GetHelpService().ShowTopic(wxString()); });
    SetCommandHandler(cmd::ID_HELP_LICENSE, [] { GetHelpService().ShowTopic(CHelpService::kLicenseTopic); });
    SetCommandHandler(cmd::ID_HELP_KEY, [] { GetHelpService().ShowTopic(CHelpService::kWindowTopic); });
    // The log in the desktop's text viewer, else in a window of the program (one at a time).
    SetCommandHandler(cmd::ID_LOG_VIEW, [this] {
        ViewWorkLog(GetProgrammSetup().GetLogFolder(), {}, [this](const wxString& log) {
            if (!m_pLogWindow) m_pLogWindow = new CTextViewFrame(this, U("Журнал работы"), log);
            m_pLogWindow->Reload();
            m_pLogWindow->Show();
            m_pLogWindow->Raise();
        });
    });
    SetCommandHandler(cmd::ID_LOG_SAVE, [this] {
        const wxString path =
            AskSavePath(this, "WorkLog", U("Сохранить журнал работы"), "Talvero.log.zip", U("Архивы zip (*.zip)|*.zip"));
        if (!path.empty()) SaveWorkLog(GetProgrammSetup().GetLogFolder(), path);
    });
    SetCommandHandler(cmd::ID_LOG_SEND, [] {
        wxBusyCursor wait;
        SendWorkLog(GetProgrammSetup().GetLogFolder(), GetProgrammSetup().GetLogServer());
    });
    SetCommandHandler(cmd::ID_APP_ABOUT, [this] {
        CAboutDlg about(this);
        about.ShowModal();
    });
    SetCommandHandler(cmd::ID_OPTIONS, [this] { ShowOptionsSheet(GetProgrammSetup(), this, m_devices); });
    SetCommandHandler(cmd::ID_CREATE_DEVICE_TOOLBARS, [this] { CreateDeviceToolBars(); });
    SetCommandHandler(cmd::ID_BATCH_PROCESSING, [] { ShowBatchProcessingDlg(nullptr); });
    // A new method in the editor.
    SetCommandHandler(cmd::ID_METHOD_NEW, [this] {
        CMethodSheet sheet;
        const int result = RunMethodEditor(this, sheet);
        CTalveroDoc::ReloadAfterMethodEdit(sheet.m_strName, result);
    });
    // A method of the methods folder, chosen by name, in the editor.
    SetCommandHandler(cmd::ID_METHOD_OPEN, [this] {
        CMtdSelect chooser(this);
        if (chooser.DoSelect(false) != IDOK || chooser.m_strSelected.empty()) return;
        CMethodSheet sheet;
        if (!sheet.LoadMethod(chooser.m_strSelected)) return;
        CTalveroDoc::ReloadAfterMethodEdit(chooser.m_strSelected, RunMethodEditor(this, sheet));
    });
    SetCommandHandler(cmd::ID_STATISTICS, [this] { ShowStatisticsDlg(m_strProgramFolder); });
    SetCommandHandler(cmd::ID_VERIFICATION, [this] { ShowPoverkaDlg(m_strProgramFolder); });
    SetCommandHandler(cmd::ID_MERGE_TABLES, [this] {
        UnitTable2 dialog(this, m_strProgramFolder);
        dialog.ShowModal();
    });
    SetCommandHandler(cmd::ID_DENSITIES, [this] {
        CVolumeProc dialog(this);
        dialog.ShowModal();
    });
    // The device list dialog; its changes reach the toolbars, menus and status panes when it closes.
    SetCommandHandler(cmd::ID_DEVICES_CONNECTION, [this] {
        if (m_devices.IsAnyConnecting()) return;  // the list stays as it is while a device connects
        CConnectionDlg dialog(this, m_devices);
        dialog.ShowModal();
        CreateDeviceToolBars();
        UpdateDeviceIndicators();
    });
    // The active document window closes as by its tab's close button.
    SetCommandHandler(cmd::ID_FILE_CLOSE, [this] {
        if (wxMDIChildFrame* child = GetActiveChild()) child->Close();
    });
    SetCommandHandler(cmd::ID_WINDOW_CASCADE, [this] { Cascade(); });
    SetCommandHandler(cmd::ID_WINDOW_TILE_HORZ, [this] { Tile(wxHORIZONTAL); });
    SetCommandHandler(cmd::ID_WINDOW_TILE_VERT, [this] { Tile(wxVERTICAL); });
    SetCommandHandler(cmd::ID_WINDOW_ARRANGE, [this] { ArrangeIcons(); });

    Bind(wxEVT_MENU, &CMainFrame::OnCommand, this, kFirstWxCommand, kLastWxCommand);
    Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateUI, this, kFirstWxCommand, kLastWxCommand);
    Bind(wxEVT_MENU_HIGHLIGHT, &CMainFrame::OnMenuHighlight, this);
    Bind(wxEVT_MENU_OPEN, &CMainFrame::OnMenuOpen, this);
    Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnClose, this);
    // The pane manager takes the frame's size events before the frame and,
    // on an MDI frame, keeps them: the rows are arranged on its way.
    m_mgr.Bind(wxEVT_SIZE, &CMainFrame::OnSize, this);
    Bind(wxEVT_HELP, &CMainFrame::OnHelp, this);
    InstallMenuHelpKey(this, [](int wxId) {
        if (CHelpService::HasMenuHelp(cmd::FromWxCommand(wxId))) GetHelpService().ShowTopic(CHelpService::kMenuTopic);
    });
}

CMainFrame::~CMainFrame() {
    SaveBarState();
    if (m_pRecentMenu && GetDocumentManager()) GetDocumentManager()->FileHistoryRemoveMenu(m_pRecentMenu);
    // Menu 129's own parts are the window's to delete while they are not shown.
    if (!m_bMenu129) {
        for (wxMenuItem* item : m_chromatogramFileItems) delete item;
        for (const auto& popup : m_chromatogramPopups) delete popup.first;
    }
    m_devices.SetCommandSink(nullptr);
    m_devices.SetRequestConnectingListener(nullptr);
    m_mgr.UnInit();
    if (s_pMainFrame == this) s_pMainFrame = nullptr;
    if (CMdiHost::Get() == this) CMdiHost::Set(nullptr);
}

void CMainFrame::ShowMenu(int menuId) {
    const bool chromatogram = menuId == cmd::IDR_CHROMATOGRAM;
    wxMenuBar* bar = GetMenuBar();
    if (chromatogram == m_bMenu129 || !bar) return;
    m_bMenu129 = chromatogram;
    // The chromatogram's file commands follow "Open" and "Open report"; its
    // popups follow the file popup.
    wxMenu* file = bar->GetMenu(0);
    for (size_t i = 0; i < m_chromatogramFileItems.size(); ++i) {
        if (chromatogram)
            file->Insert(kOwnFileItems + i, m_chromatogramFileItems[i]);
        else
            file->Remove(m_chromatogramFileItems[i]);
    }
    for (size_t i = 0; i < m_chromatogramPopups.size(); ++i) {
        if (chromatogram)
            bar->Insert(1 + i, m_chromatogramPopups[i].first, m_chromatogramPopups[i].second);
        else
            bar->Remove(1);
    }
    KeepMenuBarWidth();
}

void CMainFrame::KeepMenuBarWidth() {
    wxMenuBar* bar = GetMenuBar();
    if (!bar || !bar->GetHandle()) return;
    gint least = 0;
    gtk_widget_get_preferred_width(bar->GetHandle(), &least, nullptr);
    SetMinClientSize(wxSize(least, -1));
}

wxMenuBar* CMainFrame::CreateMainMenu() {
    auto* bar = new wxMenuBar;

    wxMenu* file = MakeMenu({{57601, "&Открыть...\tCtrl+O"}, {33160, "Открыть отчет..."}});
    for (const CMenuItem& item : std::vector<CMenuItem>{{0, nullptr},
                                                        {33132, "С&татистика..."},
                                                        {33192, "Поверка..."},
                                                        {33251, "Пакетная обработка"},
                                                        {0, nullptr},
                                                        {57606, "&Установки печати..."},
                                                        {33146, "Опции ..."},
                                                        {0, nullptr}}) {
        if (item.id == 0)
            file->AppendSeparator();
        else
            file->Append(cmd::ToWx(item.id), U(item.text));
    }
    auto* recent = new wxMenu;
    file->AppendSubMenu(recent, U("Последние документы"));
    GetDocumentManager()->FileHistoryUseMenu(recent);
    m_pRecentMenu = recent;
    GetDocumentManager()->FileHistoryAddFilesToMenu(recent);
    file->AppendSeparator();
    file->Append(cmd::ToWx(cmd::ID_APP_EXIT), U("&Выход"));
    bar->Append(file, U("&Хроматограмма"));

    bar->Append(MakeMenu({{32817, "&Открыть..."}, {32850, "&Новый"}}), U("&Метод"));

    m_pDevicesMenu = MakeMenu({{33135, "По&дключение..."}, {0, nullptr}});
    bar->Append(m_pDevicesMenu, U("&Приборы"));

    wxMenu* data = MakeMenu({{33138, "&Объединить..."}});
    data->AppendSubMenu(MakeMenu({{33165, "Настройка"}}), U("Объемные/массовые проценты"));
    data->Append(cmd::ToWx(cmd::ID_PLUGINS), U("Расширения"));
    AddPluginItems(data);
    bar->Append(data, U("&Данные"));

    wxMenu* db = MakeMenu({{33107, "&Компоненты"},
                           {33106, "&Точки отбора"},
                           {33105, "&Анализы"},
                           {0, nullptr},
                           {33108, "&Новый анализ"},
                           {0, nullptr}});
    db->AppendSubMenu(MakeMenu({{33126, "&точки отбора"}, {33127, "&компонента"}, {33128, "&даты"}}), U("Отчёт для"));
    db->AppendSeparator();
    db->Append(cmd::ToWx(33129), U("&Сжатие БД"));
    db->Append(cmd::ToWx(33130), U("&Реставрация БД"));
    bar->Append(db, U("&База данных"));

    bar->Append(MakeMenu({{57602, "&Закрыть\tCtrl+W"},
                          {0, nullptr},
                          {57650, "&Каскад"},
                          {57652, "&Вертикальная мозаика"},
                          {57651, "&Горизонтальная мозаика"},
                          {57649, "&Упорядочить значки"}}),
                U("&Окно"));

    wxMenu* help = MakeMenu({{57667, "С&одержание"}, {57668, "Лицензионное соглашение"}, {0, nullptr}});
    help->AppendSubMenu(MakeMenu({{33161, "Посмотреть"}, {33182, "Сохранить"}, {33183, "Отправить через интернет"}}),
                        U("Журнал работы"));
    help->Append(cmd::ToWx(cmd::ID_APP_ABOUT), U("О п&рограмме..."));
    bar->Append(help, U("&Справка"));
    return bar;
}

void CMainFrame::AddPluginItems(wxMenu* menu) {
    // The "Plugins" item, while it is still the last one, gives way to a
    // separator and one item per plug-in.
    const size_t count = menu->GetMenuItemCount();
    if (m_plugins.GetPlugins().empty() || count == 0 ||
        menu->FindItemByPosition(count - 1)->GetId() != cmd::ToWx(cmd::ID_PLUGINS))
        return;
    menu->Destroy(menu->FindItemByPosition(count - 1));
    menu->AppendSeparator();
    for (const CPlugin& plugin : m_plugins.GetPlugins()) menu->Append(cmd::ToWx(plugin.m_nCommandId), plugin.m_strMenuText);
}

wxAuiToolBar* CMainFrame::NewToolBar(int id) {
    // A toolbar wider than the window keeps its last buttons behind an
    // overflow button that lists them.
    return new wxAuiToolBar(this, id, wxDefaultPosition, wxDefaultSize,
                            wxAUI_TB_DEFAULT_STYLE | wxAUI_TB_HORIZONTAL | wxAUI_TB_PLAIN_BACKGROUND |
                                wxAUI_TB_OVERFLOW);
}

bool CMainFrame::ArrangeToolBarRows() {
    // The device toolbars fill the rows from the top, as many in a row as
    // the window is wide; the context toolbars take the row below them.
    // A pane of the top dock takes its toolbar, a gripper and a border.
    const int width = std::max(GetClientSize().x, 1);
    constexpr int kPaneFrame = 16;
    int row = 0, used = 0, position = 0;
    bool changed = false;
    for (wxAuiToolBar* bar : m_deviceBars) {
        const int need = bar->GetBestSize().x + kPaneFrame;
        if (used > 0 && used + need > width) {
            ++row;
            used = 0;
            position = 0;
        }
        used += need;
        wxAuiPaneInfo& pane = m_mgr.GetPane(bar);
        if (pane.dock_row != row || pane.dock_pos != position) changed = true;
        pane.Row(row).Position(position++);
    }
    const int contextRow = m_deviceBars.empty() ? 0 : row + 1;
    for (wxAuiToolBar* bar : m_contextBars) {
        wxAuiPaneInfo& pane = m_mgr.GetPane(bar);
        if (pane.dock_row != contextRow) changed = true;
        pane.Row(contextRow);
    }
    return changed;
}

void CMainFrame::OnSize(wxSizeEvent& event) {
    event.Skip();
    if (ArrangeToolBarRows()) m_mgr.Update();
}

void CMainFrame::CreateDeviceToolBars() {
    // The context toolbar shown stays: a chromatogram window still active
    // keeps its own when the devices change.
    const int shown = m_nShownBand;
    // Not frozen meanwhile, as in ShowDeviceToolBar: nothing is drawn before
    // this handler returns, and a thawed window would be drawn again from
    // black.
    for (auto* bars : {&m_deviceBars, &m_contextBars}) {
        for (wxAuiToolBar* bar : *bars) {
            m_mgr.DetachPane(bar);
            bar->Destroy();
        }
        bars->clear();
    }

    for (int d = 0; d < m_devices.GetDeviceCount(); ++d) {
        wxAuiToolBar* bar = NewToolBar(wxID_ANY);
        const std::string name = m_devices.GetDeviceName(d).utf8_string();
        bar->AddLabel(wxID_ANY, FormatC("%d) %s: ", d + 1, name.c_str()));
        m_devices.BuildDeviceToolBar(bar, d);
        for (size_t i = 0; i < bar->GetToolCount(); ++i) {
            wxAuiToolBarItem* item = bar->FindToolByIndex(static_cast<int>(i));
            if (item->GetKind() != wxITEM_NORMAL && item->GetKind() != wxITEM_CHECK) continue;
            const int id = cmd::FromWxCommand(item->GetId());
            item->SetShortHelp(m_deviceCommands.GetToolTip(id));
            item->SetLongHelp(GetMessageString(id));
        }
        bar->Realize();
        m_deviceBars.push_back(bar);
        if (const CSerialADC* device = m_devices.GetDevice(d); device && device->IsConnecting()) ShowConnectingState(d);
        m_mgr.AddPane(bar, wxAuiPaneInfo()
                               .Name(FormatC("device%d", d))
                               .ToolbarPane()
                               .Top()
                               .Row(0)
                               .Position(d)
                               .Floatable(false)
                               .LeftDockable(false)
                               .RightDockable(false));
    }

    int position = 0;
    for (const ContextBar& def : ContextBars()) {
        wxAuiToolBar* bar = NewToolBar(def.id);
        for (int button : def.buttons) {
            if (button == 0)
                bar->AddSeparator();
            else
                bar->AddTool(cmd::ToWx(button), wxString(), GetToolBitmap(button), ButtonTip(button));
        }
        bar->Realize();
        m_contextBars.push_back(bar);
        m_mgr.AddPane(bar, wxAuiPaneInfo()
                               .Name(FormatC("context%d", def.id))
                               .ToolbarPane()
                               .Top()
                               .Row(1)
                               .Position(position++)
                               .Floatable(false)
                               .LeftDockable(false)
                               .RightDockable(false)
                               .Hide());
    }

    m_devices.FillDevicesMenu(m_pDevicesMenu);
    ArrangeToolBarRows();
    m_nShownBand = 0;
    ShowDeviceToolBar(shown);
}

wxAuiToolBar* CMainFrame::GetContextToolBar(int toolbarId) const {
    for (wxAuiToolBar* bar : m_contextBars)
        if (bar->GetId() == toolbarId) return bar;
    return nullptr;
}

void CMainFrame::ShowDeviceToolBar(int toolbarId) {
    if (toolbarId == m_nShownBand) return;
    // Only the windows' tabs are frozen meanwhile, so that the toolkit does
    // not draw them while the bars move them; the main window itself is not:
    // a thawed main window is drawn again from black, which shows for as long
    // as its first drawing takes (a new chromatogram window's chart).
    wxWindow* tabs = GetClientWindow();
    if (tabs) tabs->Freeze();
    for (wxAuiToolBar* bar : m_contextBars) m_mgr.GetPane(bar).Show(bar->GetId() == toolbarId);
    m_nShownBand = toolbarId;
    m_mgr.Update();
    if (tabs) tabs->Thaw();
}

void CMainFrame::UpdateDeviceIndicators() {
    if (m_pStatusBar) m_pStatusBar->RebuildPanes();
}

wxString CMainFrame::GetMessageString(int id) const { return m_deviceCommands.GetMessageString(id); }

void CMainFrame::ShowConnectingState(int device) {
    const int id = cmd::ID_DEVICE_CONNECT + device;
    const CSerialADC* dev = m_devices.GetDevice(device);
    const bool connecting = dev && dev->IsConnecting();
    for (wxAuiToolBar* bar : m_deviceBars) {
        if (!bar->FindTool(cmd::ToWx(id))) continue;
        bar->SetToolBitmap(cmd::ToWx(id), connecting ? GetDeviceConnectingBitmap() : GetToolBitmap(id));
        bar->SetToolShortHelp(cmd::ToWx(id), m_deviceCommands.GetToolTip(id));
        bar->SetToolLongHelp(cmd::ToWx(id), GetMessageString(id));
        bar->Refresh();
    }
}

void CMainFrame::FillDevicesMenu(wxMenu* menu) { m_devices.FillDevicesMenu(menu); }

void CMainFrame::SetStatusPane(int paneId, const wxString& text) {
    const int index = m_pStatusBar ? m_pStatusBar->GetPaneIndex(paneId) : wxNOT_FOUND;
    if (index != wxNOT_FOUND && m_pStatusBar->GetStatusText(index) != text) m_pStatusBar->SetStatusText(text, index);
}

void CMainFrame::SaveBarState() {
    if (m_bBarStateSaved) return;
    m_bBarStateSaved = true;
    CRegKey key;
    if (key.Create(CSettingsStore::User(), wxString(kTalveroKey) + "\\" + kBarStateSection))
        RegWriteString(key, "Layout", m_mgr.SavePerspective());
}

CJournalReportContext CMainFrame::JournalReportContext() const {
    return {[] { return wxGetApp().GetReportEngine(); }, [](CRPEJob& job) { wxGetApp().SetReportTablesLocation(job); },
            m_strProgramFolder};
}

void CMainFrame::RunCommand(int id) {
    wxCommandEvent command(wxEVT_MENU, cmd::ToWx(id));
    command.SetEventObject(this);
    ProcessWindowEvent(command);
}

void CMainFrame::OnCommand(wxCommandEvent& event) {
    const int id = cmd::FromWxCommand(event.GetId());
    if (CDeviceCommands::IsDeviceCommand(id)) {
        std::unique_ptr<wxBusyCursor> wait;
        if (id < cmd::ID_DEVICE_SETTINGS) wait = std::make_unique<wxBusyCursor>();
        m_deviceCommands.Execute(id);
        return;
    }
    if (IsPluginCommand(id)) {
        m_plugins.RunPlugin(id);
        return;
    }
    const auto it = m_handlers.find(id);
    if (it == m_handlers.end()) {
        event.Skip();
        return;
    }
    it->second();
}

void CMainFrame::OnUpdateUI(wxUpdateUIEvent& event) {
    // Menus and toolbars ask about their commands here. A control inside a
    // document window asks about itself, under its own id, and that id may
    // fall among the commands' (the peak table's cell editor is 9801): it is
    // no command and stays as its window made it.
    if (auto* window = dynamic_cast<wxWindow*>(event.GetEventObject());
        window && window->GetId() == event.GetId() && !dynamic_cast<wxAuiToolBar*>(window) &&
        !dynamic_cast<wxToolBarBase*>(window)) {
        event.Skip();
        return;
    }
    const int id = cmd::FromWxCommand(event.GetId());
    if (CDeviceCommands::IsDeviceCommand(id)) {
        const CCommandState state = m_deviceCommands.GetState(id);
        event.Enable(state.enabled);
        if (id < cmd::ID_DEVICE_SETTINGS || (id >= cmd::ID_CHANNEL_RECORD && id < cmd::ID_CHANNEL_STOP))
            event.Check(state.checked);
        // A menu item says what it does now (toolbars take no text).
        if (id < cmd::ID_DEVICE_SETTINGS) event.SetText(m_deviceCommands.GetConnectText(id - cmd::ID_DEVICE_CONNECT));
        return;
    }
    if (IsPluginCommand(id)) {
        event.Enable(true);
        return;
    }
    // As the framework does it: a command that nobody handles is greyed.
    bool enabled = HasCommandHandler(id);
    if (enabled && IsDatabaseCommand(id)) enabled = GetSharedDatabase().IsOpen();
    if (id == cmd::ID_FILE_CLOSE) enabled = GetActiveChild() != nullptr;
    if (id == cmd::ID_DEVICES_CONNECTION) enabled = enabled && !m_devices.IsAnyConnecting();
    // Tabbed document windows cannot be cascaded, tiled or arranged as icons.
    if (IsWindowArrangement(id)) enabled = enabled && !IsTDI();
    event.Enable(enabled);
}

void CMainFrame::OnMenuHighlight(wxMenuEvent& event) {
    const int id = cmd::FromWxCommand(event.GetMenuId());
    if (CDeviceCommands::IsDeviceCommand(id)) {
        DoGiveHelp(GetMessageString(id), true);
        return;
    }
    event.Skip();
}

void CMainFrame::OnMenuOpen(wxMenuEvent& event) {
    event.Skip();
    // (A report window is an MDI child of no document: the toolkit's own
    // cast would take it for a document's frame.)
    // A greyed command of the active chromatogram says why: in its tooltip,
    // and the first such one in the status line while the menu is open.
    auto* child = dynamic_cast<wxDocMDIChildFrame*>(GetActiveChild());
    auto* doc = child ? dynamic_cast<CTalveroDoc*>(child->GetDocument()) : nullptr;
    wxMenu* menu = event.GetMenu();
    if (!doc || !menu) return;
    wxString shown;
    for (wxMenuItem* item : menu->GetMenuItems()) {
        if (item->IsSeparator() || item->IsSubMenu()) continue;
        const int id = cmd::FromWxCommand(item->GetId());
        const auto& own = CTalveroDoc::CommandIds();
        if (std::find(own.begin(), own.end(), id) == own.end()) continue;
        const wxString reason = doc->DisabledReason(id);
        if (GtkWidget* widget = item->GetMenuItem())
            gtk_widget_set_tooltip_text(widget, reason.empty() ? nullptr : static_cast<const char*>(reason.utf8_str()));
        item->SetHelp(reason);
        if (shown.empty()) shown = reason;
    }
    if (!shown.empty()) DoGiveHelp(shown, true);
}

void CMainFrame::OnClose(wxCloseEvent& event) {
    // Devices still connecting stop trying first; the window closes when
    // their attempts have ended (a forced close waits for them here).
    if (m_deviceCommands.IsConnecting()) {
        m_deviceCommands.CancelConnecting();
        if (event.CanVeto()) {
            m_bCloseAfterConnecting = true;
            event.Veto();
            return;
        }
    }
    // Files still being read stop first; the window closes once their
    // reads, on the stack of the window thread, have ended.
    if (CBackgroundWait::IsWaiting()) {
        CBackgroundWait::CancelAll();
        if (event.CanVeto()) {
            event.Veto();
            wxWeakRef<CMainFrame> self(this);
            CBackgroundWait::WhenNoneWaiting([self] {
                if (self) self->CallAfter([self] {
                    if (self) self->Close();
                });
            });
            return;
        }
    }
    if (event.CanVeto() && !m_deviceCommands.MayClose()) {
        event.Veto();
        return;
    }
    event.Skip();
}

void CMainFrame::OnHelp(wxHelpEvent& event) {
    (void)event;
    GetHelpService().ShowTopic(CHelpService::kWindowTopic);
}

void CMainFrame::OnDropFiles(const wxArrayString& files) {
    for (const wxString& file : files) OpenFile(file);
}

wxDocument* CMainFrame::OpenFile(const wxString& path, wxDocTemplate* forced) {
    auto* docs = dynamic_cast<CTalveroDocManager*>(GetDocumentManager());
    return docs ? docs->OpenFile(path, forced) : GetDocumentManager()->CreateDocument(path, wxDOC_SILENT);
}
