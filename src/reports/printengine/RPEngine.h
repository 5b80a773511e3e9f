// The report print engine and its jobs: reports of the analysis journal laid
// out from *.rpt templates (see RptTemplate.h), previewed page by page,
// printed and exported as RTF.
//
// A job reads the journal file its tables are pointed at, read-only, with a
// connection of its own. The pages themselves are made by the output the
// report window attaches (CRPEOutput); without one a job still runs its
// query and can export.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include <wx/string.h>

#include "reports/printengine/RptTemplate.h"

// Where a report job finds one of its database tables: the database file,
// its whole path.
struct CRPETableLocation {
    wxString Location;
};

// The status of a job's pages: the page shown, the latest page formatted and
// the first page (1-based, 0 while there are none).
struct CRPEJobInfo {
    uint16_t StructSize = 24;
    uint16_t reserved1[6] = {};
    uint16_t DisplayPageN = 0;  // bytes 14-15
    uint16_t LatestPageN = 0;   // bytes 16-17
    uint16_t StartPageN = 0;    // bytes 18-19
    uint16_t reserved2[2] = {};
};
static_assert(sizeof(CRPEJobInfo) == 24);

// Export of a report: RTF written to a file on disk.
struct CRPEExportOptions {
    enum Format { Rtf };
    enum Destination { Disk };
    Format format = Rtf;
    Destination destination = Disk;
    wxString fileName;
};

// Where a job shows its pages: the preview of the report window.
class CRPEOutput {
public:
    virtual ~CRPEOutput() = default;
    // Lays the report out in pages and shows the first; false when it cannot.
    virtual bool ShowReport(const wxString& title, const wxString& html) = 0;
    virtual int GetPageCount() const = 0;
    virtual int GetCurrentPage() const = 0;
    virtual void ShowPage(int page) = 0;
    // 0: natural size (100 %), 1: page width, 2: whole page.
    virtual bool Zoom(int level) = 0;
    // Prints the report (with the print dialog); false when it was not printed.
    virtual bool Print(const wxString& title, const wxString& html) = 0;
};

class CRPEJob {
public:
    explicit CRPEJob(CRptTemplate report);
    virtual ~CRPEJob();
    CRPEJob(const CRPEJob&) = delete;
    CRPEJob& operator=(const CRPEJob&) = delete;

    // The tables the job reads: Analyses, Results and Parametres.
    virtual int GetTableCount();
    virtual bool SetTableLocation(int table, const CRPETableLocation& location);

    // Sets a named formula of the template; false (error text) for an unknown
    // name or a text that does not parse.
    virtual bool SetFormula(const wxString& name, const wxString& text);
    virtual wxString GetSelectionFormula();
    virtual bool SetSelectionFormula(const wxString& text);

    // Directs the pages to an output (not owned; null detaches it).
    virtual bool OutputToWindow(CRPEOutput* output);
    virtual bool ZoomPreviewWindow(int level);
    // Runs the report: to the pending export when there is one (once), else
    // to the output. False with the error text; a formula that does not
    // parse runs nothing.
    virtual bool Start();

    virtual void ShowNextPage();
    virtual void ShowPreviousPage();
    virtual void ShowFirstPage();
    virtual void ShowLastPage();
    virtual bool GetPageInfo(CRPEJobInfo& info);

    // Makes the next Start export the report.
    virtual bool ExportTo(const CRPEExportOptions& options);
    virtual bool PrintWindow();
    virtual wxString GetErrorText() { return m_strError; }
    // Detaches the output and forgets the report.
    virtual void Close();

    // The report of the last successful Start.
    const CRptResult& GetResult() const { return m_result; }

protected:
    CRPEJob() = default;  // for stand-ins that override every call

private:
    bool Fail(const wxString& text);
    RptFormulaLookup Lookup() const;
    bool Run();

    CRptTemplate m_template;
    std::map<wxString, wxString> m_formulas;  // by the template's own spelling of the name
    wxString m_strSelection;
    std::vector<wxString> m_locations;
    CRPEOutput* m_pOutput = nullptr;
    int m_nZoom = 0;
    std::unique_ptr<CRPEExportOptions> m_pExport;
    CRptResult m_result;
    wxString m_strHtml;
    wxString m_strError;
};

class CRPEngine {
public:
    // Constructed closed.
    CRPEngine();
    ~CRPEngine();  // closes it
    CRPEngine(const CRPEngine&) = delete;
    CRPEngine& operator=(const CRPEngine&) = delete;

    enum : int { EngineOpen = 0, EngineClosed = 1, EngineMissing = 2 };
    // The state of the program's engine: open, closed, or no engine object at all.
    static int GetEngineState();

    // True when the engine is open afterwards.
    bool Open();
    void Close();
    bool IsOpen() const { return m_bOpen; }

    // A job over the template file; null, with the error text, when the
    // engine is closed or the template cannot be read.
    std::unique_ptr<CRPEJob> OpenJob(const wxString& templatePath);
    // The last error text; empty when none.
    const wxString& GetErrorText() const { return m_strError; }

private:
    bool m_bOpen = false;
    wxString m_strError;
};

// Points every table of the job at the database file.
void SetReportTablesLocation(CRPEJob& job, const wxString& databaseFile);
