// The window of a journal report: an MDI child that owns the report's job
// and shows its pages in a print preview filling the client area, with zoom,
// paging, export to RTF and printing. Its menu holds "&Отчёт" and
// "П&росмотр", then the main window's popups; its tab has a close button.
#pragma once
#include <functional>
#include <memory>

#include <wx/mdi.h>

#include "reports/printengine/RPEngine.h"
#include "reports/ui/ReportFrame.h"

class CHtmlPreviewOutput;

class CCrystalWnd : public wxMDIChildFrame {
public:
    CCrystalWnd();  // without a job
    explicit CCrystalWnd(std::unique_ptr<CRPEJob> job);
    ~CCrystalWnd() override;

    // Makes the window over the main window for the job and activates it;
    // null, after the job's error text, when the report cannot be shown.
    static CCrystalWnd* Open(std::unique_ptr<CRPEJob> job, wxMDIParentFrame* parent, const wxString& title);

    CRPEJob* GetJob() const { return m_pJob.get(); }
    void SetTitle(const wxString& title) override;
    // 0 natural size, 1 whole page, 2 page width: the zoom command applied last.
    int GetZoomState() const { return m_nZoomState; }
    wxWindow* GetPreviewWindow() const;

    // Asks where to export the report; false when the operator cancels. The
    // default is the save dialog "Файлы отчета (*.rtf)"; tests put their own
    // answer in its place (an empty function restores the dialog).
    using ExportChooser = std::function<bool(wxWindow* parent, wxString& path)>;
    static void SetExportChooser(ExportChooser chooser);

    enum : int {
        ID_ZOOM_PAGE = 33114,
        ID_ZOOM_WIDTH = 33115,
        ID_ZOOM_NORMAL = 33116,
        ID_NEXT_PAGE = 33117,
        ID_PREV_PAGE = 33118,
        ID_FIRST_PAGE = 33119,
        ID_LAST_PAGE = 33120,
        ID_EXPORT = 33123,
        ID_PRINT = 33124,
    };

private:
    bool CreateReport(wxMDIParentFrame* parent, const wxString& title);
    void OnSize(wxSizeEvent& event);
    void OnActivate(wxActivateEvent& event);
    void OnCommand(wxCommandEvent& event);
    void OnUpdate(wxUpdateUIEvent& event);
    void Zoom(int level, int state);
    void Export();

    std::unique_ptr<CRPEJob> m_pJob;
    std::unique_ptr<CHtmlPreviewOutput> m_pOutput;
    int m_nZoomState = 0;
    CMainMenuCopies m_mainMenus;

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(CCrystalWnd);
};
