// The three journal reports (by date, by sampling point, by component): the
// template each opens, the formulas it sets from the operator's choices and
// the conditions it appends for what the operator left unselected.
#pragma once
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <wx/datetime.h>
#include <wx/string.h>

#include "reports/printengine/RPEngine.h"

// A sampling point as the report lists show it.
struct CStationPlace {
    wxString station;
    wxString place;
};

struct CJournalReportRequest {
    wxString templateFile;  // in the program's "Templates" folder
    wxString title;         // of the report window
    std::vector<std::pair<wxString, wxString>> formulas;  // name, formula text
    wxString selectionTail;                               // appended to the template's selection
};

// method: empty for any method. Empty station and point become "-нет-".
CJournalReportRequest DateReportRequest(const wxDateTime& day, const wxString& method,
                                        const std::vector<wxString>& unselectedComponents,
                                        const std::vector<CStationPlace>& unselectedPlaces);
CJournalReportRequest PlaceReportRequest(const wxDateTime& from, const wxDateTime& to, const wxString& station,
                                         const wxString& place, const wxString& method,
                                         const std::vector<wxString>& unselectedComponents);
CJournalReportRequest ComponentReportRequest(const wxDateTime& from, const wxDateTime& to, const wxString& method,
                                             const wxString& component,
                                             const std::vector<CStationPlace>& unselectedPlaces);

// Opens the request's template "<programFolder>/Templates/<file>" as a job,
// points its tables with locateTables and sets its formulas and selection.
// Null with the error text when the template cannot be opened or the job
// refuses a formula.
std::unique_ptr<CRPEJob> OpenJournalReport(CRPEngine& engine, const wxString& programFolder,
                                           const CJournalReportRequest& request,
                                           const std::function<void(CRPEJob&)>& locateTables, wxString& error);
