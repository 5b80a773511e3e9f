#include "ui/PrintService.h"

#include <cmath>
#include <cstdlib>

#include <cairo-pdf.h>
#include <cairo.h>
#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>

#include <wx/dcgraph.h>
#include <wx/docview.h>
#include <wx/filename.h>
#include <wx/graphics.h>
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
// into the user's data folder under the printout's title.
wxPrintDialogData DialogDefaults(wxPrintData& printData, const wxString& title, bool choosePrinter) {
    wxPrintDialogData dialogData(printData);
    dialogData.SetAllPages(true);
    if (choosePrinter && dialogData.GetPrintData().GetPrinterName().empty()) {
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
    wxString name = title;
    for (const char c : {'/', '\\', ':', '*', '?', '"', '<', '>', '|'}) name.Replace(wxString(c), "_");
    name.Trim().Trim(false);
    if (name.empty()) name = U("Отчёт");
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_BASENAME, name.utf8_str());
    return dialogData;
}

// A printout as the print dialog must see it before it is laid out: every
// page selected. wxGtkPrinter takes the dialog's page range from the
// printout's page info before the printout has counted its pages, and a
// printout that does not know them yet (an HTML report) selects page 1
// alone; this one answers "all" until then and hands everything else on.
class CWholeDocumentPrintout : public wxPrintout {
public:
    explicit CWholeDocumentPrintout(wxPrintout& inner) : wxPrintout(inner.GetTitle()), m_inner(inner) {}

    void OnPreparePrinting() override {
        int x = 0, y = 0;
        m_inner.SetDC(GetDC());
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
        m_bPrepared = true;
    }
    void GetPageInfo(int* minPage, int* maxPage, int* fromPage, int* toPage) override {
        if (m_bPrepared) return m_inner.GetPageInfo(minPage, maxPage, fromPage, toPage);
        *minPage = *fromPage = 1;
        *maxPage = *toPage = 9999;
    }
    bool HasPage(int page) override { return m_inner.HasPage(page); }
    void OnBeginPrinting() override { m_inner.OnBeginPrinting(); }
    bool OnBeginDocument(int startPage, int endPage) override { return m_inner.OnBeginDocument(startPage, endPage); }
    bool OnPrintPage(int page) override { return m_inner.OnPrintPage(page); }
    void OnEndDocument() override { m_inner.OnEndDocument(); }
    void OnEndPrinting() override {
        m_inner.OnEndPrinting();
        m_inner.SetDC(nullptr);
    }

private:
    wxPrintout& m_inner;
    bool m_bPrepared = false;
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

// A device context over a cairo PDF page: a wxGCDC that knows the size of
// its page (a wxGCDC over a bare cairo context would report 0 x 0, and
// printouts scale themselves by that size).
class CPdfPageDCImpl : public wxGCDCImpl {
public:
    CPdfPageDCImpl(wxDC* owner, wxGraphicsContext* context, wxSize pixels, wxSize mm)
        : wxGCDCImpl(owner, context), m_pixels(pixels), m_mm(mm) {}

    void DoGetSize(int* width, int* height) const override {
        if (width) *width = m_pixels.x;
        if (height) *height = m_pixels.y;
    }
    void DoGetSizeMM(int* width, int* height) const override {
        if (width) *width = m_mm.x;
        if (height) *height = m_mm.y;
    }
    wxSize GetPPI() const override { return wxSize(kPdfDpi, kPdfDpi); }

private:
    wxSize m_pixels;
    wxSize m_mm;
};

class CPdfPageDC : public wxDC {
public:
    CPdfPageDC(wxGraphicsContext* context, wxSize pixels, wxSize mm)
        : wxDC(new CPdfPageDCImpl(this, context, pixels, mm)) {}
};

// The lowest "NNN-<kind>.pdf" in the folder whose number no file uses yet.
wxString NextPdfName(const wxString& folder, const char* kind) {
    for (int n = 1; n < 1000; ++n) {
        const wxString base = folder + FormatC("/%03d-", n);
        if (!wxFileExists(base + "dialog.pdf") && !wxFileExists(base + "direct.pdf")) return base + kind + ".pdf";
    }
    return folder + FormatC("/999-%s.pdf", kind);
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
    // Through the dialog the pages are those the dialog offers at first.
    const bool allPages = prompt && DialogDefaults(GetPrintData(), printout.GetTitle(), false).GetAllPages();
    wxString error;
    if (!RenderToPdf(printout, GetPrintData(), path, &error, allPages)) return ReportFailure(path + "\n" + error);
    return Result::Printed;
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
    wxPrinter device(&dialogData);
    if (device.Print(parent, &printout, false)) return Result::Printed;
    if (wxPrinter::GetLastError() == wxPRINTER_CANCELLED) return Result::Cancelled;
    return ReportFailure(printer);
}

CPrintService::Result CPrintService::PrintWithDialog(wxPrintout& printout, wxWindow* parent) {
    wxPrintDialogData dialogData = DialogDefaults(GetPrintData(), printout.GetTitle(), true);
    wxPrinter device(&dialogData);
    CWholeDocumentPrintout whole(printout);
    if (device.Print(parent, &whole, true)) {
        GetPrintData() = device.GetPrintDialogData().GetPrintData();
        return Result::Printed;
    }
    if (wxPrinter::GetLastError() == wxPRINTER_CANCELLED) return Result::Cancelled;
    return ReportFailure(wxString());
}

CPrintService::Result CPrintService::ReportFailure(const wxString& reason) {
    const wxString text = U("Не удалось напечатать документ.") + (reason.empty() ? wxString() : "\n" + reason);
    wxString line = text;
    line.Replace("\n", " ");
    GetLogger().Printf("! %s", line.utf8_str().data());
    TalveroMessageBox(text, MB_OK);
    return Result::Failed;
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
    const wxRealPoint mm = PaperMM(data);
    const wxSize pixels(static_cast<int>(std::lround(mm.x / 25.4 * kPdfDpi)),
                        static_cast<int>(std::lround(mm.y / 25.4 * kPdfDpi)));
    const wxString temp = MakeTempFileBeside(path);
    if (temp.empty()) {
        if (error) *error = U("не удалось создать файл");
        return false;
    }
    cairo_surface_t* surface = cairo_pdf_surface_create(FsPath(temp).c_str(), mm.x / 25.4 * 72.0, mm.y / 25.4 * 72.0);
    cairo_t* cr = cairo_create(surface);
    // One unit of the page is one dot at 600 dpi. The scale must be in place
    // before the graphics context is made: a wxGCDC returns to the transform
    // it was made with whenever its scale changes.
    cairo_scale(cr, 72.0 / kPdfDpi, 72.0 / kPdfDpi);
    wxGraphicsContext* context = wxGraphicsRenderer::GetCairoRenderer()->CreateContextFromNativeContext(cr);

    bool ok = context != nullptr;
    if (ok) {
        CPdfPageDC dc(context, pixels, wxSize(static_cast<int>(mm.x), static_cast<int>(mm.y)));
        const wxSize screen = wxGetDisplayPPI();
        printout.SetPPIScreen(screen.x > 0 ? screen.x : 96, screen.y > 0 ? screen.y : 96);
        printout.SetPPIPrinter(kPdfDpi, kPdfDpi);
        printout.SetPageSizePixels(pixels.x, pixels.y);
        printout.SetPaperRectPixels(wxRect(0, 0, pixels.x, pixels.y));
        printout.SetPageSizeMM(static_cast<int>(mm.x), static_cast<int>(mm.y));
        printout.SetDC(&dc);
        printout.OnPreparePrinting();
        int minPage = 1, maxPage = 1, fromPage = 1, toPage = 1;
        printout.GetPageInfo(&minPage, &maxPage, &fromPage, &toPage);
        fromPage = allPages ? minPage : std::max(fromPage, minPage);
        toPage = allPages ? maxPage : std::min(toPage, maxPage);
        printout.OnBeginPrinting();
        ok = printout.OnBeginDocument(fromPage, toPage);
        for (int page = fromPage; ok && page <= toPage && printout.HasPage(page); ++page) {
            dc.StartPage();
            ok = printout.OnPrintPage(page);
            dc.EndPage();
            cairo_show_page(cr);
        }
        printout.OnEndDocument();
        printout.OnEndPrinting();
        printout.SetDC(nullptr);
    }
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    const cairo_status_t status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (ok && status != CAIRO_STATUS_SUCCESS) ok = false;
    if (!ok || !ReplaceFile(temp, path, error)) {
        if (error && error->empty())
            *error = status != CAIRO_STATUS_SUCCESS ? wxString::FromUTF8(cairo_status_to_string(status))
                                                    : U("страницы не отрисованы");
        wxRemoveFile(temp);
        return false;
    }
    return true;
}
