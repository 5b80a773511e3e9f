// The MDI main window: its menus, one toolbar per device and one context
// toolbar per kind of document window (wxAUI), the status bar, the plug-in
// list, the routing of the device and channel commands to the devices, and
// the decision whether the program may close.
#pragma once
#include <atomic>
#include <functional>
#include <map>
#include <vector>

#include <wx/aui/aui.h>
#include <wx/docmdi.h>
#include <wx/menu.h>
#include <wx/weakref.h>

#include "app/DeviceCommands.h"
#include "base/MainMenuIds.h"
#include "app/Plugins.h"
#include "ui/DocFrames.h"
#include "ui/TextViewFrame.h"

class CADCManager;
class CErrorDialog;
class CTalveroStatusBar;

class wxAuiToolBar;

struct CJournalReportContext;
class CMainFrame : public wxDocMDIParentFrame, public CMdiHost {
public:
    // devices: the device manager whose devices the window drives;
    // programFolder: where the "Extensions" folder of the plug-ins lies.
    CMainFrame(wxDocManager* manager, CADCManager& devices, const wxString& programFolder);
    ~CMainFrame() override;

    // The live main window, null when there is none.
    static CMainFrame* Get() { return s_pMainFrame; }

    // Rebuilds all toolbars: one per device, then the five context toolbars,
    // of which the one of the active window is shown.
    void CreateDeviceToolBars();
    // Shows the context toolbar with that id (128, 129, 132, 133 or 183) and
    // hides the one shown before.
    void ShowDeviceToolBar(int toolbarId);

    // What the document windows ask of the main window.
    wxDocMDIParentFrame* GetMdiFrame() override { return this; }
    void ShowContextToolBar(int toolbarId) override {
        ShowMenu(toolbarId == cmd::IDR_CHROMATOGRAM ? cmd::IDR_CHROMATOGRAM : cmd::IDR_MAINFRAME);
        ShowDeviceToolBar(toolbarId);
    }
    // Shows menu 128 (no document) or 129 (a chromatogram window active).
    void ShowMenu(int menuId);
    wxDocument* OpenDocumentFile(const wxString& path) override { return OpenFile(path); }
    void SetStatusPane(int paneId, const wxString& text) override;
    void FillDevicesMenu(wxMenu* menu) override;
    int GetShownToolBar() const { return m_nShownBand; }
    // Rebuilds the device panes of the status bar.
    void UpdateDeviceIndicators();
    // The status prompt of a command (device and channel ranges; empty for others).
    wxString GetMessageString(int id) const;
    // The device's connect button shows whether it is connecting: its own
    // picture and prompt then, and a press cancels.
    void ShowConnectingState(int device);

    CTalveroStatusBar* GetTalveroStatusBar() const { return m_pStatusBar; }
    // The alarm window over device faults, made with the main window.
    CErrorDialog* GetErrorDialog() const { return m_pErrorDialog; }
    // The program's own window over the work log; null when not open.
    CTextViewFrame* GetLogWindow() const { return m_pLogWindow.get(); }
    const std::vector<wxAuiToolBar*>& GetDeviceToolBars() const { return m_deviceBars; }
    wxAuiToolBar* GetContextToolBar(int toolbarId) const;
    wxAuiManager& GetAuiManager() { return m_mgr; }
    CPluginManager& GetPlugins() { return m_plugins; }
    CDeviceCommands& GetDeviceCommands() { return m_deviceCommands; }

    // The handlers of the window's own commands, by command id.
    void SetCommandHandler(int id, std::function<void()> handler) { m_handlers[id] = std::move(handler); }
    bool HasCommandHandler(int id) const { return m_handlers.count(id) != 0; }

    // Handles a command as if it came from a menu.
    void RunCommand(int id);
    // Opens a file as a document (of the forced template when given).
    wxDocument* OpenFile(const wxString& path, wxDocTemplate* forced = nullptr);

    // Where the toolbar layout is saved at exit: the value "Layout" of the key
    // "ToolBars" in the user settings.
    static constexpr const char* kBarStateSection = "ToolBars";

private:
    // Menu 128; its list of recent files joins the file history.
    wxMenuBar* CreateMainMenu();
    // Keeps the window at least as wide as its menu bar's titles need: the
    // toolkit lays the menu bar out no narrower (a window the user narrows
    // further would be drawn cut).
    void KeepMenuBarWidth();
    void AddPluginItems(wxMenu* menu);
    wxAuiToolBar* NewToolBar(int id);
    // Puts the device toolbars into as many rows as the window's width needs
    // and the context toolbars below them; true when a pane moved.
    bool ArrangeToolBarRows();
    void OnSize(wxSizeEvent& event);
    void SaveBarState();
    // The print engine, the report tables and the templates folder for the journal reports.
    CJournalReportContext JournalReportContext() const;

    void OnCommand(wxCommandEvent& event);
    void OnUpdateUI(wxUpdateUIEvent& event);
    void OnMenuHighlight(wxMenuEvent& event);
    void OnMenuOpen(wxMenuEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnHelp(wxHelpEvent& event);
    void OnDropFiles(const wxArrayString& files);

    static std::atomic<CMainFrame*> s_pMainFrame;  // read by device threads

    CADCManager& m_devices;
    wxString m_strProgramFolder;
    CPluginManager m_plugins;
    CDeviceCommands m_deviceCommands;
    wxAuiManager m_mgr;
    CTalveroStatusBar* m_pStatusBar = nullptr;
    CErrorDialog* m_pErrorDialog = nullptr;
    wxMenu* m_pDevicesMenu = nullptr;
    wxMenu* m_pRecentMenu = nullptr;
    // Menu 129 is menu 128 with the chromatogram window's file commands and
    // popups, put in and taken out as such a window becomes active or not.
    static constexpr size_t kOwnFileItems = 2;  // "Open" and "Open report" come first
    std::vector<wxMenuItem*> m_chromatogramFileItems;
    std::vector<std::pair<wxMenu*, wxString>> m_chromatogramPopups;
    bool m_bMenu129 = false;
    std::vector<wxAuiToolBar*> m_deviceBars;
    std::vector<wxAuiToolBar*> m_contextBars;
    int m_nShownBand = 128;
    std::map<int, std::function<void()>> m_handlers;
    bool m_bBarStateSaved = false;
    // The window was asked to close while devices were connecting: it
    // closes once their attempts have ended.
    bool m_bCloseAfterConnecting = false;
    wxWeakRef<CTextViewFrame> m_pLogWindow;  // the work log when the desktop has no text viewer

    friend class CMainFrameDropTarget;
};
