// The rich-text report window: document, child frame and view. A report
// opened from a file shows it read-only, prints it and saves it as RTF; a
// template-driven view (CReportChrm) fills a template from the program
// folder's "Templates" first. While one is active the main window shows the
// report toolbar. The HTML report windows are in reports/web/ui/WebDoc.h.
#pragma once
#include <memory>
#include <string>

#include "reports/richtext/RtfDocument.h"
#include "reports/richtext/RtfEditor.h"
#include "reports/ui/ReportFrame.h"
#include "ui/DocFrames.h"
#include "ui/PrintService.h"

class wxRichTextCtrl;

// The parameters of a template-driven view, set by whoever opens it.
struct CReportParams {
    virtual ~CReportParams() = default;
};

class CReportDoc : public wxDocument {
public:
    CReportDoc();

    // Null for a report opened from a file.
    CReportParams* m_pReportParams = nullptr;

    CRtfDocument& GetModel() { return m_model; }
    // Closing a report never asks whether to save it.
    bool OnSaveModified() override { return true; }
    bool IsModified() const override { return false; }
    // "Сохранить в формате...": RTF under a name the user chooses.
    bool SaveAs() override;
    // Writes the report to path, which becomes its file; false after telling why.
    bool SaveCopyAs(const wxString& path);

    // Reads a file into the model (any RTF; plain text as such).
    bool DoOpenDocument(const wxString& path) override;
    // Writes RTF: the file's own bytes for a report opened from a file, so
    // that nothing the model does not hold is lost; the model's RTF otherwise.
    bool DoSaveDocument(const wxString& path) override;

    // The report template's own file type, "*.rtf" and ".rtf": the document
    // string it is registered with is the HTML reports' ("*.html").
    static void SetFileType(wxDocTemplate& templ);

    // The model takes new content (a filled template): saving writes it.
    void ModelChanged() { m_fileBytes.clear(); m_bFromFile = false; }

private:
    CRtfDocument m_model;
    std::string m_fileBytes;
    bool m_bFromFile = false;

    wxDECLARE_DYNAMIC_CLASS(CReportDoc);
};

// The report's child frame: menu 132, accelerators 132, band 132 while active.
class CReportWnd : public CReportChildFrame {
public:
    CReportWnd(wxDocument* doc, wxView* view, wxMDIParentFrame* parent);
    ~CReportWnd() override;
};

class CPreview : public wxView {
public:
    CPreview();

    bool OnCreate(wxDocument* doc, long flags) override;
    void OnDraw(wxDC* dc) override { (void)dc; }
    void OnUpdate(wxView* sender, wxObject* hint) override;

    // Shows the document's model in the control (margins, read-only text).
    virtual void OnInitialUpdate();

    // Print (57607): with the print dialog, straight on the default printer
    // when m_bPrintPrompt is 0. Preview (57609) and page setup (57606).
    CPrintService::Result OnFilePrint();
    bool OnFilePreview();

    // The template engine over the document's model.
    bool OnReplaceAll(const wxString& find, const wxString& replace);
    bool SetSection(const wxString& marker, bool keep);

    // Loads a template of the program folder's "Templates" into the model;
    // false, after telling the user, when it cannot be read.
    bool LoadTemplate(const wxString& name);

    CReportDoc* GetReportDoc() const { return wxDynamicCast(GetDocument(), CReportDoc); }
    wxRichTextCtrl* GetTextCtrl() const { return m_pText; }
    CRtfEditor& Editor();

    unsigned char m_bPrintPrompt = 1;

    // The program folder, whose "Templates" holds the templates (that of the
    // program's own files until the application sets it).
    static void SetProgramFolder(const wxString& folder);
    static wxString GetProgramFolder();

    // The width of the printer's paper, which the text wraps at (less the
    // margins of 855 twips on every side), in tenths of a millimetre.
    static int GetPageWidthTenthsMm();

protected:
    void ShowModel();
    void SetPageLayout();

private:
    wxRichTextCtrl* m_pText = nullptr;
    std::unique_ptr<CRtfEditor> m_pEditor;

    wxDECLARE_DYNAMIC_CLASS(CPreview);
};

// Fills the control with the model: paragraphs, runs, tab stops, tables and
// pictures (a metafile as an empty frame of its size).
void FillRichTextCtrl(wxRichTextCtrl& ctrl, const CRtfDocument& doc);
