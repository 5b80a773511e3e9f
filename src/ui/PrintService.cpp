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

// What the print dialog offers at first: every page of the printout, and a
// print to a file goes into the user's data folder under the printout's title.
wxPrintDialogData DialogDefaults(wxPrintData& printData, const wxString& title) {
    wxPrintDialogData dialogData(printData);
    dialogData.SetAllPages(true);
    auto* native = dynamic_cast<wxGtkPrintNativeData*>(dialogData.GetPrintData().GetNativeData());
    GtkPrintSettings* settings = native ? native->GetPrintConfig() : nullptr;
    if (!settings) return dialogData;
    if (gchar* uri = g_filename_to_uri(GetUserDataFolder().fn_str(), nullptr, nullptr)) {
        gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_DIR, uri);
        g_free(uri);
    }
    wxString name = title;
    for (const char c : {'/', '\\', ':', '*', '?', '"', '<', '>', '|'}) name.Replace(wxString(c), "_");
    name.Trim().Trim(false);
    if (!name.empty()) gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_BASENAME, name.utf8_str());
    return dialogData;
}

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

gboolean OnListedPrinter(GtkPrinter* printer, gpointer data) {
    if (!gtk_printer_is_default(printer) || gtk_printer_is_virtual(printer)) return FALSE;
    *static_cast<wxString*>(data) = wxString::FromUTF8(gtk_printer_get_name(printer));
    return TRUE;  // found: stop listing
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
    const bool allPages = prompt && DialogDefaults(GetPrintData(), printout.GetTitle()).GetAllPages();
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
    wxPrintDialogData dialogData = DialogDefaults(GetPrintData(), printout.GetTitle());
    wxPrinter device(&dialogData);
    if (device.Print(parent, &printout, true)) {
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

wxString CPrintService::FindDefaultPrinter() {
    wxString name;
    gtk_enumerate_printers(&OnListedPrinter, &name, nullptr, TRUE);
    return name;
}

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
