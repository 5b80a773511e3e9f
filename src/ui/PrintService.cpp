#include "ui/PrintService.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include <cairo-pdf.h>
#include <cairo.h>
#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>

#include <wx/dcgraph.h>
#include <wx/docview.h>
#include <wx/filename.h>
#include <wx/graphics.h>
#include <wx/log.h>
#include <wx/paper.h>
#include <wx/gtk/print.h>
#include <wx/printdlg.h>

#include "base/FileUtil.h"
#include "base/Logger.h"
#include "base/NumberFormat.h"
#include "base/Prompt.h"
#include "base/SettingsStore.h"
#include "base/StringTable.h"

namespace {

constexpr int kPdfDpi = 600;

// The printers GTK lists: the system's default one (not a virtual printer)
// and the file printer ("Print to File" in GTK's own words).
struct CListedPrinters {
    wxString defaultPrinter;
    wxString filePrinter;
};

gboolean OnListedPrinter(GtkPrinter* printer, gpointer data) {
    auto* found = static_cast<CListedPrinters*>(data);
    const wxString name = wxString::FromUTF8(gtk_printer_get_name(printer));
    if (gtk_printer_is_default(printer) && !gtk_printer_is_virtual(printer)) found->defaultPrinter = name;
    if (gtk_printer_is_virtual(printer) && name == wxString::FromUTF8(g_dgettext("gtk30", "Print to File")))
        found->filePrinter = name;
    return FALSE;  // every printer
}

CListedPrinters ListPrinters() {
    CListedPrinters found;
    gtk_enumerate_printers(&OnListedPrinter, &found, nullptr, TRUE);
    return found;
}

// What the print dialog offers at first: every page of the printout; the
// program's printer, else the system's default one, else the file printer,
// so that the dialog's Print works as it opens; and a print to a file goes
// into the user's data folder under the printout's title, the characters
// that a file system refuses (Windows' too, for shared folders) made "_".
wxPrintDialogData DialogDefaults(wxPrintData& printData, const wxString& title) {
    wxPrintDialogData dialogData(printData);
    dialogData.SetAllPages(true);
    if (dialogData.GetPrintData().GetPrinterName().empty()) {
        const CListedPrinters printers = ListPrinters();
        dialogData.GetPrintData().SetPrinterName(printers.defaultPrinter.empty() ? printers.filePrinter
                                                                                  : printers.defaultPrinter);
    }
    auto* native = dynamic_cast<wxGtkPrintNativeData*>(dialogData.GetPrintData().GetNativeData());
    GtkPrintSettings* settings = native ? native->GetPrintConfig() : nullptr;
    if (!settings) return dialogData;
    // GTK's file printer takes the folder as a path (a URI there leaves the
    // file without a name), and a whole output URI before the folder and name.
    gtk_print_settings_unset(settings, GTK_PRINT_SETTINGS_OUTPUT_URI);
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_DIR, GetUserDataFolder().utf8_str());
    wxString name;
    for (const wxUniChar c : title) name += c < 0x20 || wxString("/\\:*?\"<>|").Find(c) != wxNOT_FOUND ? wxUniChar('_') : c;
    name.Trim().Trim(false);
    if (name.empty()) name = U("Отчёт");
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_BASENAME, name.utf8_str());
    return dialogData;
}

// The GTK print operation that runs for the print data (wxGtkPrinter hands
// it to the data's native part, which every copy of the data shares, while
// it prints); null when none does.
GtkPrintOperation* PrintOperationOf(const wxPrintData* data) {
    auto* native = data ? wxDynamicCast(data->GetNativeData(), wxGtkPrintNativeData) : nullptr;
    return native ? native->GetPrintJob() : nullptr;
}

// A device context over a cairo context: a wxGCDC that knows the size of its
// page and its resolution (a wxGCDC over a bare cairo context would report
// 0 x 0, and printouts scale themselves by that size).
class CCairoPageDCImpl : public wxGCDCImpl {
public:
    CCairoPageDCImpl(wxDC* owner, wxGraphicsContext* context, wxSize pixels, wxSize mm, wxSize ppi)
        : wxGCDCImpl(owner, context), m_pixels(pixels), m_mm(mm), m_ppi(ppi) {}

    void DoGetSize(int* width, int* height) const override {
        if (width) *width = m_pixels.x;
        if (height) *height = m_pixels.y;
    }
    void DoGetSizeMM(int* width, int* height) const override {
        if (width) *width = m_mm.x;
        if (height) *height = m_mm.y;
    }
    wxSize GetPPI() const override { return m_ppi; }

private:
    wxSize m_pixels;
    wxSize m_mm;
    wxSize m_ppi;
};

class CCairoPageDC : public wxDC {
public:
    // Takes the context over. Text is drawn in the normal font until the
    // printout sets one (a wxGCDC has none of its own).
    CCairoPageDC(wxGraphicsContext* context, wxSize pixels, wxSize mm, wxSize ppi)
        : wxDC(new CCairoPageDCImpl(this, context, pixels, mm, ppi)) {
        SetFont(*wxNORMAL_FONT);
    }
};

// What a printout draws on while GTK prints it: a CCairoPageDC over the
// cairo context of GTK's printer device context, in that context's units
// (its dots, from the paper's corner) and of its size, rather than GTK's
// printer device context itself. That one fills the whole clipping region
// with the background under what is drawn (CAIRO_OPERATOR_DEST_OVER) as
// soon as a background is set, and wxHtml sets one for every cell with a
// background colour: a PDF or PostScript page cannot express the operator,
// so cairo puts a 300-dpi picture of the whole region, grey, on the page in
// place of its text and lines. Drawn so, a printout comes out of GTK's
// printer as it comes out of the PDF test target.
//
// For a page (after GTK's printer device context has set the page up) the
// context is taken as it stands; for the laying out before the pages it is
// scaled to the device context's dots the same way. The context's state is
// restored when the drawing ends.
class CGtkDrawing {
public:
    CGtkDrawing(wxDC& printerDC, bool page) : m_cairo(static_cast<cairo_t*>(printerDC.GetImpl()->GetCairoContext())) {
        if (!m_cairo) return;
        const wxSize ppi = printerDC.GetPPI();
        if (ppi.x <= 0 || ppi.y <= 0) {
            m_cairo = nullptr;
            return;
        }
        cairo_save(m_cairo);
        if (!page) cairo_scale(m_cairo, 72.0 / ppi.x, 72.0 / ppi.y);
        wxGraphicsContext* context = wxGraphicsRenderer::GetCairoRenderer()->CreateContextFromNativeContext(m_cairo);
        if (!context) {
            cairo_restore(m_cairo);
            m_cairo = nullptr;
            return;
        }
        m_dc = std::make_unique<CCairoPageDC>(context, printerDC.GetSize(), printerDC.GetSizeMM(), ppi);
    }
    ~CGtkDrawing() {
        m_dc.reset();
        if (m_cairo) cairo_restore(m_cairo);
    }
    CGtkDrawing(const CGtkDrawing&) = delete;
    CGtkDrawing& operator=(const CGtkDrawing&) = delete;

    // Null when the printer's device context has no cairo context.
    wxDC* GetDC() const { return m_dc.get(); }

private:
    cairo_t* m_cairo;
    std::unique_ptr<CCairoPageDC> m_dc;
};

// A printout as the service prints it: the caller's printout, held to the
// pages it really has, and ended at once when it gives up.
//
// Before it is laid out it offers every page (wxGtkPrinter takes the
// dialog's page range from the page info before the printout has counted
// its pages, and one that does not know them yet would have page 1 alone
// selected). Once laid out it has the pages the printout has from its first
// on (through the dialog, which chooses among them), or those it selects
// (without the dialog), however many its page info claims: a printout that
// gave up while it was laid out (wxHtmlPrintout when a question of its own is
// answered Отменить) claims pages without end and has none.
//
// Through GTK it is laid out and draws its pages on a CGtkDrawing of GTK's
// printer device context.
//
// A printout with no page, one that refuses to begin its document or fails
// to draw a page stops the print: GTK's operation is cancelled, so that
// nothing more is drawn and no file is written, and the refusal is kept for
// the service to tell.
class CServicePrintout : public wxPrintout {
public:
    enum class Refusal { None, NoPages, BeginRefused, PageFailed };

    // gtkData: the print data whose GTK operation prints the printout (null
    // when none does).
    CServicePrintout(wxPrintout& inner, bool allPages, const wxPrintData* gtkData = nullptr)
        : wxPrintout(inner.GetTitle()), m_inner(inner), m_bAllPages(allPages), m_pGtkData(gtkData) {}

    Refusal GetRefusal() const { return m_refusal; }
    int GetFailedPage() const { return m_nFailedPage; }
    std::pair<int, int> GetPages() const { return {m_nFirst, m_nLast}; }

    void OnPreparePrinting() override {
        int x = 0, y = 0;
        // Laid out on what its pages are drawn on.
        std::unique_ptr<CGtkDrawing> drawing;
        if (m_pGtkData && GetDC()) drawing = std::make_unique<CGtkDrawing>(*GetDC(), false);
        m_inner.SetDC(drawing && drawing->GetDC() ? drawing->GetDC() : GetDC());
        GetPPIScreen(&x, &y);
        m_inner.SetPPIScreen(x, y);
        GetPPIPrinter(&x, &y);
        m_inner.SetPPIPrinter(x, y);
        GetPageSizePixels(&x, &y);
        m_inner.SetPageSizePixels(x, y);
        m_inner.SetPaperRectPixels(GetPaperRectPixels());
        GetPageSizeMM(&x, &y);
        m_inner.SetPageSizeMM(x, y);
        m_inner.OnPreparePrinting();
        m_inner.SetDC(GetDC());
        m_bPrepared = true;

        int minPage = 1, maxPage = 0, fromPage = 0, toPage = 0;
        m_inner.GetPageInfo(&minPage, &maxPage, &fromPage, &toPage);
        minPage = std::max(minPage, 1);
        m_nFirst = m_bAllPages || fromPage == 0 ? minPage : std::max(fromPage, minPage);
        const int last = m_bAllPages || toPage == 0 ? maxPage : std::min(toPage, maxPage);
        m_nLast = m_nFirst - 1;
        while (m_nLast < last && m_inner.HasPage(m_nLast + 1)) ++m_nLast;
        if (m_nLast < m_nFirst) Refuse(Refusal::NoPages);
    }
    void GetPageInfo(int* minPage, int* maxPage, int* fromPage, int* toPage) override {
        *minPage = *fromPage = m_bPrepared ? m_nFirst : 1;
        *maxPage = *toPage = m_bPrepared ? std::max(m_nLast, m_nFirst) : 9999;
    }
    bool HasPage(int page) override {
        return m_refusal == Refusal::None && page >= m_nFirst && page <= m_nLast && m_inner.HasPage(page);
    }
    void OnBeginPrinting() override {
        if (m_refusal != Refusal::None) return;
        m_bPrinting = true;
        m_inner.OnBeginPrinting();
    }
    bool OnBeginDocument(int startPage, int endPage) override {
        // wxGtkPrinter would only log the refusal and draw on: it is told
        // here, and the operation is already cancelled.
        if (m_refusal != Refusal::None) return true;
        if (!m_inner.OnBeginDocument(startPage, endPage)) {
            Refuse(Refusal::BeginRefused);
            return true;
        }
        m_bDocument = true;
        return true;
    }
    bool OnPrintPage(int page) override {
        if (m_refusal != Refusal::None) return false;
        bool printed = false;
        if (m_pGtkData && GetDC()) {
            const CGtkDrawing drawing(*GetDC(), true);
            m_inner.SetDC(drawing.GetDC() ? drawing.GetDC() : GetDC());
            printed = m_inner.OnPrintPage(page);
            m_inner.SetDC(GetDC());
        } else {
            printed = m_inner.OnPrintPage(page);
        }
        if (printed) return true;
        m_nFailedPage = page;
        Refuse(Refusal::PageFailed);
        return false;
    }
    void OnEndDocument() override {
        if (m_bDocument) m_inner.OnEndDocument();
        m_bDocument = false;
    }
    void OnEndPrinting() override {
        if (m_bPrinting) m_inner.OnEndPrinting();
        m_bPrinting = false;
        m_inner.SetDC(nullptr);
    }

private:
    void Refuse(Refusal why) {
        if (m_refusal == Refusal::None) m_refusal = why;
        if (GtkPrintOperation* operation = PrintOperationOf(m_pGtkData)) gtk_print_operation_cancel(operation);
    }

    wxPrintout& m_inner;
    bool m_bAllPages;
    const wxPrintData* m_pGtkData;
    bool m_bPrepared = false;
    bool m_bPrinting = false;
    bool m_bDocument = false;
    int m_nFirst = 1, m_nLast = 0;
    Refusal m_refusal = Refusal::None;
    int m_nFailedPage = 0;
};

// What wxWidgets logs while a print runs (GTK's own reason of a failed
// print among it), kept to be told with the service's message rather than
// in a box of its own; what the service does not tell goes on to the log
// that was active before (Forward).
class CPrintLog : public wxLog {
public:
    CPrintLog() : m_previous(wxLog::SetActiveTarget(this)) {}
    ~CPrintLog() override { Stop(); }
    CPrintLog(const CPrintLog&) = delete;
    CPrintLog& operator=(const CPrintLog&) = delete;

    // The errors and warnings logged, one a line.
    wxString Text() const {
        wxString text;
        for (const Record& r : m_records)
            if (r.level <= wxLOG_Warning) text += (text.empty() ? "" : "\n") + r.text;
        return text;
    }
    // Ends the collecting.
    void Stop() {
        if (m_bActive) wxLog::SetActiveTarget(m_previous);
        m_bActive = false;
    }
    // Ends the collecting and logs what was collected where it would have
    // gone: all of it, or, when the errors and warnings were told (Text), the rest.
    void Forward(bool errorsTold) {
        Stop();
        for (const Record& r : m_records)
            if (!errorsTold || r.level > wxLOG_Warning) wxLog::OnLog(r.level, r.text, r.info);
        m_records.clear();
    }

protected:
    void DoLogRecord(wxLogLevel level, const wxString& text, const wxLogRecordInfo& info) override {
        m_records.push_back({level, text, info});
    }

private:
    struct Record {
        wxLogLevel level;
        wxString text;
        wxLogRecordInfo info;
    };
    wxLog* m_previous;
    bool m_bActive = true;
    std::vector<Record> m_records;
};

// The paper of the print data in millimetres, turned for landscape; A4 when
// the data names none.
wxRealPoint PaperMM(const wxPrintData& data) {
    wxRealPoint mm(210.0, 297.0);
    const wxPrintPaperType* type =
        data.GetPaperId() != wxPAPER_NONE && wxThePrintPaperDatabase
            ? wxThePrintPaperDatabase->FindPaperType(data.GetPaperId())
            : nullptr;
    if (type)
        mm = wxRealPoint(type->GetWidth() / 10.0, type->GetHeight() / 10.0);
    else if (data.GetPaperSize().x > 0 && data.GetPaperSize().y > 0)
        mm = wxRealPoint(data.GetPaperSize().x, data.GetPaperSize().y);
    if (data.GetOrientation() == wxLANDSCAPE) std::swap(mm.x, mm.y);
    return mm;
}

// The lowest "NNN-<kind>.pdf" in the folder whose number no file uses yet.
wxString NextPdfName(const wxString& folder, const char* kind) {
    for (int n = 1; n < 1000; ++n) {
        const wxString base = folder + FormatC("/%03d-", n);
        if (!wxFileExists(base + "dialog.pdf") && !wxFileExists(base + "direct.pdf")) return base + kind + ".pdf";
    }
    return folder + FormatC("/999-%s.pdf", kind);
}

// Tells that a print was not done: one work-log line with the reason ("~"
// when the operator cancelled it, "!" otherwise) and, for a failure, a
// message box. Returns the result.
CPrintService::Result NotPrinted(const wxString& title, CPrintService::Result result, const wxString& reason) {
    const wxString document = title.empty() ? U("Документ") : U("Документ «") + title + U("»");
    wxString line = document + U(" не напечатан") + (reason.empty() ? wxString(".") : U(": ") + reason);
    line.Replace("\n", " ");
    const bool cancelled = result == CPrintService::Result::Cancelled;
    GetLogger().Printf("%s %s", cancelled ? "~" : "!", line.utf8_str().data());
    if (!cancelled) {
        const wxString name = title.empty() ? wxString() : U(" «") + title + U("»");
        TalveroMessageBox(U("Не удалось напечатать документ") + name + "." + (reason.empty() ? wxString() : "\n" + reason),
                          MB_OK);
    }
    return result;
}

CPrintService::Result NotPrinted(const wxString& title, CServicePrintout::Refusal refusal, int failedPage) {
    using Refusal = CServicePrintout::Refusal;
    switch (refusal) {
        case Refusal::NoPages:
            // The printout gave up while it was laid out: a question of its own
            // answered Отменить.
            return NotPrinted(title, CPrintService::Result::Cancelled, U("печать прервана при подготовке страниц"));
        case Refusal::BeginRefused:
            return NotPrinted(title, CPrintService::Result::Failed, U("печать документа не удалось начать"));
        case Refusal::PageFailed:
            return NotPrinted(title, CPrintService::Result::Failed,
                              U("не удалось напечатать страницу ") + FormatC("%d", failedPage));
        case Refusal::None:
            break;
    }
    return CPrintService::Result::Printed;
}

// How rendering into a PDF file went.
struct CPdfOutcome {
    bool written = false;
    CServicePrintout::Refusal refusal = CServicePrintout::Refusal::None;
    int failedPage = 0;
    wxString error;
};

// Renders the printout's pages (allPages: every page it has, else those it
// selects) into a PDF file of data's paper and orientation at 600 dots per
// inch, written whole or not at all.
CPdfOutcome RenderPdf(wxPrintout& printout, const wxPrintData& data, const wxString& path, bool allPages) {
    CPdfOutcome outcome;
    const wxRealPoint mm = PaperMM(data);
    const wxSize pixels(static_cast<int>(std::lround(mm.x / 25.4 * kPdfDpi)),
                        static_cast<int>(std::lround(mm.y / 25.4 * kPdfDpi)));
    const wxString temp = MakeTempFileBeside(path);
    if (temp.empty()) {
        outcome.error = U("не удалось создать файл");
        return outcome;
    }
    cairo_surface_t* surface = cairo_pdf_surface_create(FsPath(temp).c_str(), mm.x / 25.4 * 72.0, mm.y / 25.4 * 72.0);
    cairo_t* cr = cairo_create(surface);
    // One unit of the page is one dot at 600 dpi. The scale must be in place
    // before the graphics context is made: a wxGCDC returns to the transform
    // it was made with whenever its scale changes.
    cairo_scale(cr, 72.0 / kPdfDpi, 72.0 / kPdfDpi);
    wxGraphicsContext* context = wxGraphicsRenderer::GetCairoRenderer()->CreateContextFromNativeContext(cr);

    bool ok = context != nullptr;
    CServicePrintout guarded(printout, allPages);
    if (ok) {
        CCairoPageDC dc(context, pixels, wxSize(static_cast<int>(mm.x), static_cast<int>(mm.y)),
                        wxSize(kPdfDpi, kPdfDpi));
        const wxSize screen = wxGetDisplayPPI();
        guarded.SetPPIScreen(screen.x > 0 ? screen.x : 96, screen.y > 0 ? screen.y : 96);
        guarded.SetPPIPrinter(kPdfDpi, kPdfDpi);
        guarded.SetPageSizePixels(pixels.x, pixels.y);
        guarded.SetPaperRectPixels(wxRect(0, 0, pixels.x, pixels.y));
        guarded.SetPageSizeMM(static_cast<int>(mm.x), static_cast<int>(mm.y));
        guarded.SetDC(&dc);
        guarded.OnPreparePrinting();
        const auto [first, last] = guarded.GetPages();
        guarded.OnBeginPrinting();
        guarded.OnBeginDocument(first, last);
        for (int page = first; page <= last && guarded.HasPage(page); ++page) {
            dc.StartPage();
            guarded.OnPrintPage(page);
            dc.EndPage();
            cairo_show_page(cr);
        }
        guarded.OnEndDocument();
        guarded.OnEndPrinting();
        guarded.SetDC(nullptr);
        outcome.refusal = guarded.GetRefusal();
        outcome.failedPage = guarded.GetFailedPage();
        ok = outcome.refusal == CServicePrintout::Refusal::None;
        if (!ok) outcome.error = U("страницы не отрисованы");
    }
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    const cairo_status_t status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (ok && status != CAIRO_STATUS_SUCCESS) {
        ok = false;
        outcome.error = wxString::FromUTF8(cairo_status_to_string(status));
    }
    if (!ok || !ReplaceFile(temp, path, &outcome.error)) {
        if (outcome.error.empty()) outcome.error = U("страницы не отрисованы");
        wxRemoveFile(temp);
        return outcome;
    }
    outcome.written = true;
    return outcome;
}

// The preview window's print button prints through the service too.
class CServicePreview : public wxPrintPreview {
public:
    using wxPrintPreview::wxPrintPreview;

    bool Print(bool interactive) override {
        wxPrintout* printout = GetPrintoutForPrinting();
        return printout &&
               CPrintService::Get().Print(*printout, GetFrame(), interactive) == CPrintService::Result::Printed;
    }
};

}  // namespace

CPrintService& CPrintService::Get() {
    static CPrintService service;
    return service;
}

wxPageSetupDialogData& CPrintService::GetPageSetupData() {
    wxDocManager* docs = wxDocManager::GetDocumentManager();
    return docs ? docs->GetPageSetupDialogData() : m_ownSetup;
}

wxString CPrintService::GetPdfTarget() {
    const char* folder = getenv("TALVERO_PRINT_TO_PDF");
    return folder && *folder ? wxString(folder, wxConvFile) : wxString();
}

CPrintService::Result CPrintService::Print(wxPrintout& printout, wxWindow* parent, bool prompt) {
    if (!GetPdfTarget().empty()) return PrintToPdfTarget(printout, prompt);
    return prompt ? PrintWithDialog(printout, parent) : PrintDirect(printout, parent);
}

CPrintService::Result CPrintService::PrintToPdfTarget(wxPrintout& printout, bool prompt) {
    const wxString path = NextPdfName(GetPdfTarget(), prompt ? "dialog" : "direct");
    // Through the dialog the pages are those it offers at first: all of them.
    const CPdfOutcome outcome = RenderPdf(printout, GetPrintData(), path, prompt);
    if (outcome.written) return Result::Printed;
    if (outcome.refusal != CServicePrintout::Refusal::None)
        return NotPrinted(printout.GetTitle(), outcome.refusal, outcome.failedPage);
    return NotPrinted(printout.GetTitle(), Result::Failed, path + "\n" + outcome.error);
}

CPrintService::Result CPrintService::PrintDirect(wxPrintout& printout, wxWindow* parent) {
    const wxString printer = FindDefaultPrinter();
    if (printer.empty()) {
        static const char* const kNoPrinter = "Принтер по умолчанию не найден. Отчёт не напечатан.";
        GetLogger().Printf("! %s", kNoPrinter);
        TalveroMessageBox(U(kNoPrinter), MB_OK);
        return Result::NoDefaultPrinter;
    }
    wxPrintDialogData dialogData(GetPrintData());
    dialogData.GetPrintData().SetPrinterName(printer);
    return PrintThroughGtk(printout, parent, dialogData, false);
}

CPrintService::Result CPrintService::PrintWithDialog(wxPrintout& printout, wxWindow* parent) {
    wxPrintDialogData dialogData = DialogDefaults(GetPrintData(), printout.GetTitle());
    return PrintThroughGtk(printout, parent, dialogData, true);
}

CPrintService::Result CPrintService::PrintThroughGtk(wxPrintout& printout, wxWindow* parent,
                                                     wxPrintDialogData& dialogData, bool prompt) {
    const wxString printer = dialogData.GetPrintData().GetPrinterName();
    wxPrinter device(&dialogData);
    CServicePrintout guarded(printout, prompt, &dialogData.GetPrintData());
    CPrintLog log;
    const bool printed = device.Print(parent, &guarded, prompt);
    log.Stop();
    const bool failed = !printed && guarded.GetRefusal() == CServicePrintout::Refusal::None &&
                        wxPrinter::GetLastError() != wxPRINTER_CANCELLED;
    // A failure of the printer tells the errors logged with it.
    const wxString logged = failed ? log.Text() : wxString();
    log.Forward(failed);
    if (guarded.GetRefusal() != CServicePrintout::Refusal::None)
        return NotPrinted(printout.GetTitle(), guarded.GetRefusal(), guarded.GetFailedPage());
    if (printed) {
        if (prompt) GetPrintData() = device.GetPrintDialogData().GetPrintData();
        return Result::Printed;
    }
    if (wxPrinter::GetLastError() == wxPRINTER_CANCELLED)
        return NotPrinted(printout.GetTitle(), Result::Cancelled,
                          prompt ? U("печать отменена в диалоге печати") : U("печать отменена"));
    wxString reason = printer.empty() ? wxString() : U("Принтер «") + printer + U("».");
    if (!logged.empty()) reason += (reason.empty() ? "" : "\n") + logged;
    return NotPrinted(printout.GetTitle(), Result::Failed, reason);
}

bool CPrintService::Preview(wxPrintout* forView, wxPrintout* forPrinting, wxWindow* parent, const wxString& title) {
    wxPrintDialogData dialogData(GetPrintData());
    auto* preview = new CServicePreview(forView, forPrinting, &dialogData);
    if (!preview->IsOk()) {
        delete preview;
        TalveroMessageBox(U("Не удалось подготовить просмотр печати."), MB_OK);
        return false;
    }
    auto* frame = new wxPreviewFrame(preview, parent, title, wxDefaultPosition,
                                     parent ? parent->GetSize() : wxSize(900, 700));
    frame->Centre();
    frame->Initialize();
    frame->Show();
    return true;
}

wxRealPoint CPrintService::GetPaperMM() { return PaperMM(GetPrintData()); }

bool CPrintService::PageSetup(wxWindow* parent) {
    wxPageSetupDialog dialog(parent, &GetPageSetupData());
    if (dialog.ShowModal() != wxID_OK) return false;
    GetPageSetupData() = dialog.GetPageSetupData();
    return true;
}

wxString CPrintService::FindDefaultPrinter() { return ListPrinters().defaultPrinter; }

bool CPrintService::RenderToPdf(wxPrintout& printout, const wxPrintData& data, const wxString& path, wxString* error,
                                bool allPages) {
    const CPdfOutcome outcome = RenderPdf(printout, data, path, allPages);
    if (!outcome.written && error) *error = outcome.error;
    return outcome.written;
}
