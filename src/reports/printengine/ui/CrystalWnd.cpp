/*
 * Shows a report job's pages in an MDI child window and passes zoom, paging, export and print
 * commands to the job. The window owns both the job and a CHtmlPreviewOutput, which the job
 * receives as a plain pointer, so the job is closed before the output goes. CreateReport hands
 * over the output, sets the natural zoom and starts the job, and only then builds menus and binds
 * handlers. After that, commands go to the job, and the window asks the output only for its
 * canvas, to fit it to the client area.
 */
#include "reports/printengine/ui/CrystalWnd.h"

#include <algorithm>

#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/dcscreen.h>
#include <wx/print.h>

#include "base/CommandIds.h"
#include "base/MainMenuIds.h"
#include "base/Prompt.h"
#include "base/StringTable.h"
#include "ui/DocFrames.h"
#include "ui/HtmlPrintout.h"
#include "ui/PrintService.h"
#include "ui/TabCloseButton.h"
#include "ui/FileDialogFolder.h"

// The pages of a report in a print preview whose canvas fills the window.
class CHtmlPreviewOutput : public CRPEOutput {
public:
    explicit CHtmlPreviewOutput(wxWindow* parent) : m_parent(parent) {}
    ~CHtmlPreviewOutput() override {
        // The canvas goes before the preview because it paints through it.
        if (m_canvas) m_canvas->Destroy();
        delete m_preview;
    }

    bool ShowReport(const wxString& title, const wxString& html) override {
        // A copy, so forcing A4 here does not alter the print service's own settings.
        wxPrintData data = CPrintService::Get().GetPrintData();
        data.SetPaperId(wxPAPER_A4);
        // The preview owns the printout and deletes it. No second printout for printing is given;
        // Print makes its own.
        auto* preview = new wxPrintPreview(NewPrintout(title, html), nullptr, &data);
        // Checked before the old preview is touched, so a failure leaves the pages shown so far in
        // place.
        if (!preview->IsOk()) {
            delete preview;
            return false;
        }
        if (m_canvas) {
            m_canvas->Destroy();
            m_canvas = nullptr;
        }
        delete m_preview;
        m_preview = preview;
        // Made at the window's size (the size of a page of the main window's
        // tabs): a canvas made small lays its scroll bars out with no room.
        m_canvas = new wxPreviewCanvas(m_preview, m_parent, wxDefaultPosition, m_parent->GetClientSize());
        m_preview->SetCanvas(m_canvas);
        // A new canvas starts from the stored percentage, so a zoom set before there was a
        // preview, or kept from the previous report, carries over.
        m_preview->SetZoom(m_nZoomPercent);
        m_preview->SetCurrentPage(m_preview->GetMinPage() > 0 ? m_preview->GetMinPage() : 1);
        return true;
    }
    int GetPageCount() const override { return m_preview ? m_preview->GetMaxPage() : 0; }
    int GetCurrentPage() const override { return m_preview ? m_preview->GetCurrentPage() : 0; }
    void ShowPage(int page) override {
        if (m_preview && page >= 1 && page <= m_preview->GetMaxPage()) m_preview->SetCurrentPage(page);
    }
    // Level 0 is 100 %, 1 fits the page's width, and other levels fit the whole page. Level 0
    // needs no preview and so works before a report is shown; the others need the canvas for
    // measuring. On false the zoom stays as it was.
    bool Zoom(int level) override {
        int percent = 100;
        if (level != 0) {
            if (!m_preview || !m_canvas) return false;
            // The page's size on the screen at 100 %: the paper at the screen's resolution.
            int mmW = 0, mmH = 0;
            m_preview->GetPrintout()->GetPageSizeMM(&mmW, &mmH);
            // Falls back to A4 in millimetres, the paper ShowReport sets.
            if (mmW <= 0 || mmH <= 0) mmW = 210, mmH = 297;
            const wxSize ppi = wxScreenDC().GetPPI();
            const double pageW = mmW * ppi.x / 25.4, pageH = mmH * ppi.y / 25.4;
            const wxSize client = m_canvas->GetClientSize();
            const int margin = 2 * 20;
            // Without room beyond the margins the percentages would be zero or negative.
            if (client.x <= margin || client.y <= margin || pageW <= 0 || pageH <= 0) return false;
            const double byWidth = (client.x - margin) * 100.0 / pageW;
            const double byHeight = (client.y - margin) * 100.0 / pageH;
            // With a client area of 1000 x 700 and an A4 page at 96 ppi (about 794 x 1123 pixels),
            // the width gives 960 / 794, so 120 %, and the height 660 / 1123, so 58 %. The whole
            // page takes the smaller. The cast cuts the fraction off, which keeps the page within
            // the room.
            percent = static_cast<int>(level == 1 ? byWidth : std::min(byWidth, byHeight));
            // The limits win over the fit: in a very small window the page stays at 10 % even if
            // that does not fit.
            percent = std::clamp(percent, 10, 400);
        }
        m_nZoomPercent = percent;
        if (m_preview) m_preview->SetZoom(percent);
        return true;
    }
    bool Print(const wxString& title, const wxString& html) override {
        std::unique_ptr<CHtmlPrintout> printout(NewPrintout(title, html));
        // Only a finished print counts as true; any other result, whatever its cause, is false.
        return CPrintService::Get().Print(*printout, m_parent, true) == CPrintService::Result::Printed;
    }

    wxPreviewCanvas* GetCanvas() const { return m_canvas; }

private:
    // The caller takes ownership: the preview in ShowReport, the unique_ptr in Print. Sharing this
    // function gives the preview and the paper the same footer.
    static CHtmlPrintout* NewPrintout(const wxString& title, const wxString& html) {
        auto* printout = new CHtmlPrintout(title);
        printout->SetHtmlText(html);
        printout->SetFooter(U("<p align=\"right\"><font size=\"2\">@PAGENUM@ / @PAGESCNT@</font></p>"));
        return printout;
    }

    wxWindow* m_parent;
    wxPrintPreview* m_preview = nullptr;
    wxPreviewCanvas* m_canvas = nullptr;
    int m_nZoomPercent = 100;
};

wxIMPLEMENT_DYNAMIC_CLASS(CCrystalWnd, wxMDIChildFrame);

namespace {

bool AskExportPath(wxWindow* parent, wxString& path) {
    path = AskSavePath(parent, "RtfReport", U("Сохранить отчёт"), wxString(), U("Файлы отчета (*.rtf)|*.rtf"));
    if (path.empty()) return false;
    // The test ignores case: "a.RTF" stays as it is, while "a.txt" becomes "a.txt.rtf".
    if (!path.Lower().EndsWith(".rtf")) path += ".rtf";
    return true;
}

// Shared by all report windows; while it is empty, Export uses AskExportPath.
CCrystalWnd::ExportChooser g_exportChooser;

}  // namespace

void CCrystalWnd::SetExportChooser(ExportChooser chooser) { g_exportChooser = std::move(chooser); }

CCrystalWnd::CCrystalWnd() = default;

CCrystalWnd::CCrystalWnd(std::unique_ptr<CRPEJob> job) : m_pJob(std::move(job)) {}

CCrystalWnd::~CCrystalWnd() {
    // The job goes first, while the output it was given still exists. The output must in turn be
    // gone before the base destructor deletes the child windows, or it would call Destroy on a
    // canvas that no longer exists.
    if (m_pJob) m_pJob->Close();
    m_pOutput.reset();
    ShowMainToolBarIfLastChild(this);
}

void CCrystalWnd::SetTitle(const wxString& title) {
    // An unchanged title returns early, so the tab is not set up again for nothing.
    if (title == GetTitle()) return;
    wxMDIChildFrame::SetTitle(title);
    SetTabWithCloseButton(this, title);
}

wxWindow* CCrystalWnd::GetPreviewWindow() const { return m_pOutput ? m_pOutput->GetCanvas() : nullptr; }

CCrystalWnd* CCrystalWnd::Open(std::unique_ptr<CRPEJob> job, wxMDIParentFrame* parent, const wxString& title) {
    if (!job || !parent) return nullptr;
    auto* wnd = new CCrystalWnd(std::move(job));
    // On failure CreateReport has already disposed of the window, so wnd must not be touched or
    // deleted here.
    if (!wnd->CreateReport(parent, title)) return nullptr;
    return wnd;
}

bool CCrystalWnd::CreateReport(wxMDIParentFrame* parent, const wxString& title) {
    if (!wxMDIChildFrame::Create(parent, wxID_ANY, title, wxDefaultPosition, NewPageSize(parent))) {
        // No window was created, so the object is deleted directly, and no member may be used
        // after this. Later failures go through refuse, which uses Destroy because the window
        // exists by then.
        delete this;
        return false;
    }
    SetTabWithCloseButton(this, title);
    m_pOutput = std::make_unique<CHtmlPreviewOutput>(this);
    // Shows the error text before closing the job it comes from.
    auto refuse = [this] {
        TalveroMessageBox(m_pJob->GetErrorText(), MB_OK | MB_ICONWARNING);
        m_pJob->Close();
        Destroy();
        return false;
    };
    if (!m_pJob->OutputToWindow(m_pOutput.get())) return refuse();
    m_nZoomState = 0;
    // Natural size needs no canvas, so it can be set ahead of Start and matches m_nZoomState 0.
    m_pJob->ZoomPreviewWindow(0);
    if (!m_pJob->Start()) return refuse();

    auto* view = new wxMenu;
    view->AppendCheckItem(cmd::ToWx(ID_ZOOM_NORMAL), U("&Нормальный масштаб"));
    view->AppendCheckItem(cmd::ToWx(ID_ZOOM_WIDTH), U("&Ширина целиком"));
    view->AppendCheckItem(cmd::ToWx(ID_ZOOM_PAGE), U("&Страница целиком"));
    view->AppendSeparator();
    view->Append(cmd::ToWx(ID_FIRST_PAGE), U("&Первая страница"));
    view->Append(cmd::ToWx(ID_PREV_PAGE), U("П&редыдущая страница"));
    view->Append(cmd::ToWx(ID_NEXT_PAGE), U("С&ледующая страница"));
    view->Append(cmd::ToWx(ID_LAST_PAGE), U("П&оследняя страница"));
    auto* report = new wxMenu;
    report->Append(cmd::ToWx(ID_EXPORT), U("&Сохранить в формате...\tCtrl+S"));
    report->Append(cmd::ToWx(cmd::ID_FILE_CLOSE), U("&Закрыть"));
    report->Append(cmd::ToWx(ID_PRINT), U("&Печатать\tCtrl+P"));
    auto* bar = new wxMenuBar;
    bar->Append(report, U("&Отчёт"));
    bar->Append(view, U("П&росмотр"));
    m_mainMenus.AppendTo(this, bar);
    SetMenuBar(bar);
    wxAcceleratorEntry keys[] = {{wxACCEL_CTRL, 'S', cmd::ToWx(ID_EXPORT)}, {wxACCEL_CTRL, 'P', cmd::ToWx(ID_PRINT)}};
    SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(std::size(keys)), keys));

    Bind(wxEVT_SIZE, &CCrystalWnd::OnSize, this);
    Bind(wxEVT_ACTIVATE, &CCrystalWnd::OnActivate, this);
    // A new command needs its number in this list as well as a case in OnCommand; without an entry
    // here neither handler is called for it.
    for (int id : std::initializer_list<int>{ID_ZOOM_PAGE, ID_ZOOM_WIDTH, ID_ZOOM_NORMAL, ID_NEXT_PAGE, ID_PREV_PAGE, ID_FIRST_PAGE, ID_LAST_PAGE,
                   ID_EXPORT, ID_PRINT, int(cmd::ID_FILE_CLOSE)}) {
        Bind(wxEVT_MENU, &CCrystalWnd::OnCommand, this, cmd::ToWx(id));
        Bind(wxEVT_UPDATE_UI, &CCrystalWnd::OnUpdate, this, cmd::ToWx(id));
    }
    // OnSize was not bound while the window took its first size, so the canvas is fitted once
    // here.
    if (wxWindow* canvas = GetPreviewWindow()) canvas->SetSize(GetClientSize());
    Show();
    Activate();
    if (CMdiHost* host = CMdiHost::Get()) host->ShowContextToolBar(cmd::IDR_ENGINE_REPORT);
    return true;
}

void CCrystalWnd::OnSize(wxSizeEvent& event) {
    // Skipping lets the frame's own size handling run too. Only the canvas follows the window; the
    // zoom percentage is not worked out again.
    event.Skip();
    if (IsIconized()) return;
    if (wxWindow* canvas = GetPreviewWindow()) canvas->SetSize(GetClientSize());
}

void CCrystalWnd::OnActivate(wxActivateEvent& event) {
    event.Skip();
    CMdiHost* host = CMdiHost::Get();
    if (!host) return;
    if (event.GetActive()) {
        // On deactivation the main tool bar comes back only if no other child has become active.
        // If one has, the tool bar is left alone, so as not to replace what that child shows.
        host->ShowContextToolBar(cmd::IDR_ENGINE_REPORT);
    } else if (wxMDIParentFrame* parent = GetMDIParent(); !parent || !parent->GetActiveChild() ||
                                                           parent->GetActiveChild() == this) {
        host->ShowContextToolBar(cmd::IDR_MAINFRAME);
    }
}

// The two numbers are coded differently: page width is level 1 but state 2, the whole page level 2
// but state 1. The state changes only on success, so the check mark stays with the zoom in effect.
void CCrystalWnd::Zoom(int level, int state) {
    if (m_pJob->ZoomPreviewWindow(level)) m_nZoomState = state;
}

void CCrystalWnd::Export() {
    wxString path;
    // A false answer ends the command with the job and the window unchanged.
    if (!(g_exportChooser ? g_exportChooser(this, path) : AskExportPath(this, path))) return;
    CRPEExportOptions options;
    options.fileName = path;
    // ExportTo only directs the job to the file; Start does the work. If the target is refused the
    // window stays open, but once Start has been tried it closes, whether or not that succeeded.
    if (!m_pJob->ExportTo(options)) {
        TalveroMessageBox(m_pJob->GetErrorText(), MB_OK | MB_ICONWARNING);
        return;
    }
    if (!m_pJob->Start()) TalveroMessageBox(m_pJob->GetErrorText(), MB_OK | MB_ICONWARNING);
    Destroy();
}

void CCrystalWnd::OnCommand(wxCommandEvent& event) {
    if (!m_pJob) return;
    switch (cmd::FromWxCommand(event.GetId())) {
        case ID_ZOOM_NORMAL: Zoom(0, 0); break;
        case ID_ZOOM_WIDTH: Zoom(1, 2); break;
        case ID_ZOOM_PAGE: Zoom(2, 1); break;
        case ID_NEXT_PAGE: m_pJob->ShowNextPage(); break;
        case ID_PREV_PAGE: m_pJob->ShowPreviousPage(); break;
        case ID_FIRST_PAGE: m_pJob->ShowFirstPage(); break;
        case ID_LAST_PAGE: m_pJob->ShowLastPage(); break;
        case ID_EXPORT: Export(); break;
        case ID_PRINT: m_pJob->PrintWindow(); break;
        case cmd::ID_FILE_CLOSE: Destroy(); break;
        default: event.Skip();
    }
}

void CCrystalWnd::OnUpdate(wxUpdateUIEvent& event) {
    const int id = cmd::FromWxCommand(event.GetId());
    // A window made by the default constructor has no job; every command is then disabled, and
    // OnCommand returns early as well.
    if (!m_pJob) {
        event.Enable(false);
        return;
    }
    CRPEJobInfo info;
    switch (id) {
        case ID_ZOOM_NORMAL: event.Check(m_nZoomState == 0); break;
        case ID_ZOOM_PAGE: event.Check(m_nZoomState == 1); break;
        case ID_ZOOM_WIDTH: event.Check(m_nZoomState == 2); break;
        case ID_NEXT_PAGE:
            m_pJob->GetPageInfo(info);
            // Compared with the last page known: on page 3 of 3 "next" is disabled and "previous"
            // enabled.
            event.Enable(info.DisplayPageN < info.LatestPageN);
            break;
        case ID_PREV_PAGE:
            m_pJob->GetPageInfo(info);
            event.Enable(info.StartPageN < info.DisplayPageN);
            break;
        case ID_FIRST_PAGE:
        case ID_LAST_PAGE:
            m_pJob->GetPageInfo(info);
            // Depends on the page count alone, so "first page" stays enabled on page 1 of a report
            // with several pages.
            event.Enable(info.LatestPageN >= 2);
            break;
        default: event.Enable(true);
    }
}
