// The HTML report windows: the report document, its child frame and the view
// that shows the HTML file, prints it, previews it and saves a copy of it;
// and ShowWebReport, which every HTML report builder calls to make and show
// its report.
#pragma once
#include <string>
#include <functional>

#include <wx/docview.h>

#include "reports/ui/ReportFrame.h"
#include "reports/web/ChromatogramReport.h"
#include "reports/web/WebReport.h"
#include "ui/PrintService.h"

class CTalveroDoc;
class CHtmlPrintout;
class wxHtmlWindow;

// What the HTML reports need of wxWidgets: pictures embedded as data:
// locations and the picture handlers (PNG among them). Once per process.
void EnsureHtmlSupport();

// A printout of an HTML report file under a title (the name a print to a
// file proposes): laid out to the paper's printable width, a page wider than
// that scaled down to it (CHtmlPrintout).
CHtmlPrintout* NewHtmlPrintout(const wxString& title, const wxString& htmlPath);

// The report document: the HTML file its window shows and the temporary files
// made for it, which go when it closes. Closing never asks to save. Command
// 33123 (and the framework's save, 57603) saves a copy of the HTML file.
class CWebDoc : public wxDocument, public CWebReport {
public:
    CWebDoc();

    // Copies the HTML file to path.
    bool OnSaveDocument(const wxString& path) override;
    bool OnSaveModified() override { return true; }
    // Asks for a file name ("Файлы отчётов (*.html)", ".html" added when the
    // name has no extension) and saves the copy there; a failed copy is shown.
    bool SaveAs() override;
    // Saves the copy under path as Save As does, without asking for a name.
    bool SaveCopyAs(const wxString& path);
    // The name the printed report goes under (a print to a file proposes
    // it): the report's title.
    virtual wxString GetPrintName() const { return GetUserReadableName(); }

private:
    wxString m_strSaveError;

    wxDECLARE_DYNAMIC_CLASS(CWebDoc);
};

// The analysis report of a chromatogram. The chromatogram view and the end
// of a run make it through ShowWebReport with this class, their build step
// being MakeReport.
class CWebDocChrm : public CWebDoc {
public:
    CWebDocChrm();

    // Makes the report of the chromatogram (CChromatogramReport::MakeReport)
    // with the pictures of RenderPicture and the settings asked in
    // "Параметры отчёта"; the ranges are the chart's visible x (min) and y
    // (mV) ranges. When the chromatogram's report-mode flags have bit 1 set
    // (2 or 3), the finished report is printed at once on the default
    // printer, without the print dialog. True when the HTML file exists.
    bool MakeReport(CTalveroDoc* doc, double xFrom, double xTo, double yFrom, double yTo);
    // The chromatogram's own name (without its method); the report's title
    // when it has none.
    wxString GetPrintName() const override;

    // The picture of a drawing: a 32-bit bitmap of that size, white, drawn
    // through a WxDcCanvas, as PNG in Base64 (RFC 4648, padded) with CR LF
    // after every 76 characters; empty when the drawing fails.
    static wxString RenderPicture(int width, int height, const ReportPictureDraw& draw);
    // The same drawing as the PNG file's bytes; empty when it fails.
    static std::string RenderPng(int width, int height, const ReportPictureDraw& draw);

    // The builder of this report, with the program's renderer and settings
    // dialog set; callers may set others before MakeReport.
    CChromatogramReport& GetBuilder() { return m_builder; }

private:
    CChromatogramReport m_builder;
    wxString m_strChromatogramName;

    wxDECLARE_DYNAMIC_CLASS(CWebDocChrm);
};

class CWebFrame : public CReportChildFrame {
public:
    CWebFrame(wxDocument* doc, wxView* view, wxMDIParentFrame* parent);
};

// Shows the document's HTML file in a wxHtmlWindow. Commands: 57607 print
// (with the print dialog), 57609 print preview, 57606 page setup, all through
// the print service; 57602 closes the window.
class CWebView : public wxView {
public:
    CWebView();

    bool OnCreate(wxDocument* doc, long flags) override;
    void OnDraw(wxDC* dc) override { (void)dc; }
    void OnUpdate(wxView* sender, wxObject* hint) override;
    // Shows the document's HTML file.
    void OnInitialUpdate();

    wxHtmlWindow* GetHtmlWindow() const { return m_pHtml; }
    CWebDoc* GetWebDoc() const { return wxDynamicCast(GetDocument(), CWebDoc); }

    CPrintService::Result PrintReport(bool prompt);
    bool PreviewReport();

private:
    // A printout of the HTML file, under the report's print name.
    CHtmlPrintout* MakePrintout() const;

    wxHtmlWindow* m_pHtml = nullptr;

    wxDECLARE_DYNAMIC_CLASS(CWebView);
};

// Makes and shows an HTML report, for every report builder:
//  1. a new document of the template whose document class is docClass
//     (message 61700 when there is none);
//  2. build (the builder's part, see CWebReport::MakeFromXml): the temporary
//     files, the XML and its transformation into the document's HTML file;
//     when it fails the document is deleted and no window opens; the reason,
//     when the document has one (GetError), is shown and written to the
//     work log as a "!" line;
//  3. the report window (CWebFrame with the template's view; message 61700
//     when it cannot be made), the document's new-document step, the view's
//     initial update and the title.
// Returns the shown document, or null.
CWebDoc* ShowWebReport(wxClassInfo* docClass, const wxString& title, const std::function<bool(CWebDoc& doc)>& build);
