// Report templates (*.rpt) and the reports made from them.
//
// A template is an XML file:
//   <report title="... {@Name} ...">
//     <formula name="Date">Date(1970,01,01)</formula>       named formulas, default values
//     <selection>{Analyses.Date} = {@Date}</selection>      the record selection
//     <sort>Analyses.Station Analyses.Date</sort>           fields, in order
//     <group key="Analyses.KeyAnalys">                      one heading per change of its fields (and keys)
//       <field name="Analyses.Sample" label="Проба" format="time|date|datetime|%.5g"/>
//     </group>
//     <column field="Results.Value" title="Значение" format="%.5g"/>
//   </report>
// Fields are those of RptFields(); the title shows the values of the named
// formulas it names. Texts sort as names do, numbers in them by their value
// ("C2" before "C10"); the rows of one analysis follow its components so.
#pragma once
#include <vector>

#include <wx/string.h>

#include "db/DaoDatabase.h"
#include "reports/printengine/RptFormula.h"

struct CRptItem {
    const CRptField* field = nullptr;
    wxString label;   // heading label or column title
    wxString format;  // "", "time", "date", "datetime" or a number format "%.Ng" / "%.Nf" / "%.Ne"
};

struct CRptGroup {
    std::vector<const CRptField*> keys;
    std::vector<CRptItem> fields;
};

struct CRptTemplate {
    wxString title;
    std::vector<std::pair<wxString, wxString>> formulas;  // name, default text
    wxString selection;
    std::vector<const CRptField*> sort;
    std::vector<CRptGroup> groups;
    std::vector<CRptItem> columns;
};

// Reads a template file; false with a Russian error text when it cannot be
// read or names what it may not.
bool LoadRptTemplate(const wxString& path, CRptTemplate& out, wxString& error);
bool ParseRptTemplate(const char* xml, CRptTemplate& out, wxString& error);

// One detail line of a report with the headings of its groups.
struct CRptRow {
    std::vector<wxString> groupKeys;   // per group: what identifies it
    std::vector<wxString> groupTexts;  // per group: its heading
    std::vector<wxString> cells;
};

struct CRptResult {
    wxString title;
    std::vector<wxString> columnTitles;
    std::vector<CRptRow> rows;
};

// Runs the template's query with the compiled selection on a journal and
// formats the rows.
CRptResult RunRptQuery(CDaoDatabase& db, const CRptTemplate& report, const CSqlQuery& selection, const wxString& title);

// The report laid out as HTML (for the pages) and as an RTF table (for export).
wxString RptToHtml(const CRptResult& result);
std::string RptToRtf(const CRptResult& result);
