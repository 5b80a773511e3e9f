// Printing for the whole program. Every printout (reports, charts, views)
// goes through this service, which holds the one set of printer and page
// settings: the document manager's page setup data, which the main window's
// "Установки печати..." edits, and its print data (printer, paper,
// orientation). Without a document manager the service keeps its own.
//
// A printout is a wxPrintout; its caller keeps it. The service prints it
// through the print dialog, or directly on the default printer: the printers
// are listed first (GTK's own direct print would wait for a print server),
// and without a default printer nothing is printed, the user is told so and
// the work log gets a "!" line. Through the dialog the printout prints every
// page it has (the dialog chooses among them), without it the pages it
// selects; never more pages than it really has.
//
// A print that is not done is told in one work-log line with the reason: "~"
// when the operator cancelled it (the print dialog closed, a question of the
// printout answered Отменить, so that the printout laid out no page), "!"
// with a message box when it failed (a printout that refuses to begin its
// document or to draw a page, the printer's refusal). A refusal inside the
// print ends it at once: nothing more is laid out or drawn, and no file is
// written.
//
// The file a print to a file proposes is named after the printout's title
// (the characters no file system takes replaced), in the user's data folder;
// callers title a printout with its document's own name (a chromatogram's
// without its method).
//
// Test target: with the environment variable TALVERO_PRINT_TO_PDF naming a
// folder, no print dialog shows and no printer is asked: every print request
// writes "<folder>/NNN-dialog.pdf" (a request with the dialog, with the
// pages the dialog offers at first: all of them) or
// "<folder>/NNN-direct.pdf" (a direct one), NNN being the lowest number from
// 001 up that neither name uses yet, with pages of the print data's paper.
#pragma once
#include <wx/cmndata.h>
#include <wx/print.h>
#include <wx/string.h>

class wxWindow;

class CPrintService {
public:
    enum class Result {
        Printed,           // handed to the printer (or written as PDF)
        Cancelled,         // the user cancelled the print (the dialog, or a question of the printout)
        NoDefaultPrinter,  // a direct print found no default printer (the user was told)
        Failed,            // printing failed (the user was told)
    };

    static CPrintService& Get();

    // The program's page setup data and, inside it, its print data.
    wxPageSetupDialogData& GetPageSetupData();
    wxPrintData& GetPrintData() { return GetPageSetupData().GetPrintData(); }

    // Prints the printout: prompt = true through the print dialog (the
    // printer chosen there stays the program's), false directly on the
    // default printer. parent: the window the dialog belongs to (may be null).
    Result Print(wxPrintout& printout, wxWindow* parent, bool prompt);

    // Opens a preview window (wxPreviewFrame) over parent. It takes both
    // printouts: forView is shown, forPrinting is printed by the window's
    // print button through Print (with the dialog). False, with a message,
    // when the preview cannot be made.
    bool Preview(wxPrintout* forView, wxPrintout* forPrinting, wxWindow* parent, const wxString& title);

    // The page setup dialog on the program's page setup data; true after OK.
    bool PageSetup(wxWindow* parent);

    // The paper of the program's print data in millimetres, turned for
    // landscape (A4 when the data names none).
    wxRealPoint GetPaperMM();

    // The name of the system's default printer; empty when there is none
    // (virtual printers such as "Print to File" do not count).
    static wxString FindDefaultPrinter();

    // The folder of the PDF test target; empty when it is not set.
    static wxString GetPdfTarget();

    // Renders the pages the printout selects (allPages: every page it has)
    // into a PDF file of data's paper and orientation at 600 dots per inch;
    // false with the reason when it fails or the printout has no page (then
    // no file is written).
    static bool RenderToPdf(wxPrintout& printout, const wxPrintData& data, const wxString& path,
                            wxString* error = nullptr, bool allPages = false);

private:
    CPrintService() = default;

    Result PrintToPdfTarget(wxPrintout& printout, bool prompt);
    Result PrintDirect(wxPrintout& printout, wxWindow* parent);
    Result PrintWithDialog(wxPrintout& printout, wxWindow* parent);
    Result PrintThroughGtk(wxPrintout& printout, wxWindow* parent, wxPrintDialogData& dialogData, bool prompt);

    wxPageSetupDialogData m_ownSetup;
};
