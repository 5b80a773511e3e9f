// "Plug and Play": the modeless window over the main window that the gas
// chromatograph's plug-and-play procedure shows while it finds the modules
// on the instrument's bus and gives them addresses. It lists the modules
// found, lets the user reorder modules of one class before the addresses are
// written, and hands the user's Next and Cancel to the procedure as flags
// that it polls. The procedure runs on the window thread and keeps the
// windows alive through PumpMessages and Pause.
#pragma once
#include <wx/dialog.h>

#include "gc/QuarlenPlugAndPlay.h"

class wxButton;
class wxGauge;
class wxListCtrl;
class wxListEvent;
class wxStaticText;

class DlgPlugAndPlay : public wxDialog, public IPlugAndPlayWindow {
public:
    enum : int {
        IDD = 373,
        IDC_STATUS = 2700,
        IDC_LIST = 2701,
        IDC_PROGRESS = 2498,
        IDC_UP = 2696,
        IDC_DOWN = 2697,
        IDC_DEFAULT_ORDER = 2698,
    };

    // Made modeless over parent and shown (null: the program's main window).
    explicit DlgPlugAndPlay(wxWindow* parent);
    ~DlgPlugAndPlay() override;

    void SetProgress(int percent) override;
    void SetStatusText(const wxString& text) override;
    void SetPlugAndPlay(CQuarlenParts::PlugAndPlay* pnp) override;
    void EnableNext(bool enable) override;
    void FillList(bool shortForm) override;
    void PumpMessages() override;
    bool IsCancelled() override { return m_bCancelled; }
    bool TakeNextRequest() override;
    void Pause(uint64_t ms, const std::function<bool()>& stop) override;

    wxListCtrl* GetList() const { return m_list; }

private:
    void UpdateButtons();
    int Selected() const;
    void Move(int by);
    void OnNext(wxCommandEvent&);
    void OnCancel();
    void OnDefaultOrder(wxCommandEvent&);
    void OnCharHook(wxKeyEvent& event);
    void OnClose(wxCloseEvent& event);

    CQuarlenParts::PlugAndPlay* m_pPnp = nullptr;
    wxStaticText* m_status = nullptr;
    wxListCtrl* m_list = nullptr;
    wxGauge* m_progress = nullptr;
    wxButton* m_up = nullptr;
    wxButton* m_down = nullptr;
    wxButton* m_next = nullptr;
    bool m_bCancelled = false;
    bool m_bNextRequest = false;
    bool m_bNextAllowed = false;
    bool m_bBusy = false;
    bool m_bDestroying = false;  // the children go first; the list's events then change nothing
};

// The window the procedure makes (installed at start-up).
std::unique_ptr<IPlugAndPlayWindow> CreatePlugAndPlayWindow();
