/*
 * Gives a report window its starting size and its menu bar. The CReportChildFrame constructor
 * sizes the frame with NewPageSize, puts the report's own popup on a new bar, lets its
 * CMainMenuCopies member append the main window's popups, and then hands the bar to the frame. The
 * recent-files submenu stays registered with the document manager's file history until the
 * CMainMenuCopies destructor runs, and the device popup is filled by CMdiHost.
 */
#include "reports/ui/ReportFrame.h"

#include <wx/frame.h>
#include <wx/mdi.h>
#include <wx/menu.h>

#include "base/MainMenuIds.h"
#include "base/StringTable.h"
#include "ui/MenuTable.h"

CMainMenuCopies::~CMainMenuCopies() {
    // The history holds a plain pointer to the menu, which must be withdrawn before the menu goes.
    // As a member of the frame, this object is destroyed before the frame's base classes, while
    // the menu bar still exists.
    if (wxDocManager* docs = wxDocManager::GetDocumentManager(); docs && m_pRecentMenu) docs->FileHistoryRemoveMenu(m_pRecentMenu);
}

void CMainMenuCopies::AppendTo(wxFrame* frame, wxMenuBar* bar) {
    wxMenu* file = MakeMenu({{cmd::ID_FILE_OPEN, "&Открыть...\tCtrl+O"}, {cmd::ID_STATISTICS, "С&татистика..."}, {0, nullptr}});
    // Only one recent menu is remembered for removal, so AppendTo is meant to be called once per
    // object.
    m_pRecentMenu = new wxMenu;
    file->AppendSubMenu(m_pRecentMenu, U("Последние документы"));
    bar->Append(file, U("&Хроматограмма"));
    if (wxDocManager* docs = wxDocManager::GetDocumentManager()) {
        // Registration makes later history changes reach this menu; the files already in the
        // history have to be added separately by the next call.
        docs->FileHistoryUseMenu(m_pRecentMenu);
        docs->FileHistoryAddFilesToMenu(m_pRecentMenu);
    }

    // The devices as the main window has them, again each time the menu opens.
    wxMenu* devices = MakeMenu({{cmd::ID_DEVICES_CONNECTION, "По&дключение..."}, {0, nullptr}});
    bar->Append(devices, U("&Приборы"));
    if (CMdiHost* host = CMdiHost::Get()) host->FillDevicesMenu(devices);
    // The captured pointer stays usable because the popup belongs to this frame's own menu bar.
    // The host is looked up again at each opening, and Skip lets other handlers of the event run
    // too.
    frame->Bind(wxEVT_MENU_OPEN, [devices](wxMenuEvent& event) {
        if (CMdiHost* host = CMdiHost::Get(); host && event.GetMenu() == devices) host->FillDevicesMenu(devices);
        event.Skip();
    });

    wxMenu* db = MakeMenu({{cmd::ID_DB_COMPONENTS, "&Компоненты"},
                           {cmd::ID_DB_PLACES, "&Точки отбора"},
                           {cmd::ID_DB_ANALYSES, "&Анализы"},
                           {0, nullptr},
                           {cmd::ID_DB_NEW_ANALYSIS, "&Новый анализ"},
                           {0, nullptr}});
    db->AppendSubMenu(MakeMenu({{cmd::ID_REPORT_PLACE, "&точки отбора"},
                                {cmd::ID_REPORT_COMPONENT, "&компонента"},
                                {cmd::ID_REPORT_DATE, "&даты"}}),
                      U("Отчёт для"));
    db->AppendSeparator();
    db->Append(cmd::ToWx(cmd::ID_DB_COMPACT), U("&Сжатие БД"));
    db->Append(cmd::ToWx(cmd::ID_DB_REPAIR), U("&Реставрация БД"));
    bar->Append(db, U("&База данных"));

    bar->Append(MakeMenu({{cmd::ID_WINDOW_CASCADE, "&Каскад"},
                          {cmd::ID_WINDOW_TILE_VERT, "&Вертикальная мозаика"},
                          {cmd::ID_WINDOW_TILE_HORZ, "&Горизонтальная мозаика"},
                          {cmd::ID_WINDOW_ARRANGE, "&Упорядочить значки"}}),
                U("&Окно"));

    wxMenu* help = MakeMenu({{cmd::ID_HELP_CONTENTS, "С&одержание"}, {cmd::ID_HELP_LICENSE, "Лицензионное соглашение"}, {0, nullptr}});
    help->AppendSubMenu(MakeMenu({{cmd::ID_LOG_VIEW, "Посмотреть"}, {cmd::ID_LOG_SAVE, "Сохранить"}, {cmd::ID_LOG_SEND, "Отправить через интернет"}}),
                        U("Журнал работы"));
    help->Append(cmd::ToWx(cmd::ID_APP_ABOUT), U("О п&рограмме..."));
    bar->Append(help, U("&Справка"));
}

wxSize NewPageSize(wxMDIParentFrame* parent) {
    wxSize size;
    if (wxMDIChildFrame* shown = parent ? parent->GetActiveChild() : nullptr) size = shown->GetSize();
    // With no active child the size is still 0 x 0, and a child not yet laid out may be 1 pixel
    // wide or high; both cases take the tabs' client area. A null parent gives 0 x 0.
    if (wxWindow* tabs = parent ? parent->GetClientWindow() : nullptr; tabs && (size.x <= 1 || size.y <= 1))
        size = tabs->GetClientSize();
    return size;
}

CReportChildFrame::CReportChildFrame(wxDocument* doc, wxView* view, wxMDIParentFrame* parent)
    : CContextChildFrame(doc, view, parent, cmd::IDR_REPORT) {
    SetSize(NewPageSize(parent));
    auto* bar = new wxMenuBar;
    bar->Append(MakeMenu({{33123, "&Сохранить в формате...\tCtrl+S"},
                          {cmd::ID_FILE_CLOSE, "&Закрыть"},
                          {0, nullptr},
                          {cmd::ID_FILE_PRINT_PREVIEW, "П&росмотр печати"},
                          {cmd::ID_FILE_PRINT, "&Печатать...\tCtrl+P"},
                          {cmd::ID_FILE_PRINT_SETUP, "&Установки печати..."},
                          {0, nullptr},
                          {cmd::ID_OPTIONS, "Опции ..."},
                          {0, nullptr},
                          {cmd::ID_APP_EXIT, "&Выход"}}),
                U("&Отчёт"));
    m_mainMenus.AppendTo(this, bar);
    SetMenuBar(bar);
}
