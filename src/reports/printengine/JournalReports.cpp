/*
 * Turns the operator's choices into formula texts and runs them into a print job. The three
 * request builders only assemble data: a template name, a window title, formula values written as
 * literals, and a tail of exclusions. OpenJournalReport then opens the template through the
 * engine, lets the caller point the tables, sets the formulas and extends the selection. The job
 * it returns has not run yet; Start does that.
 */
#include "reports/printengine/JournalReports.h"

#include <wx/filename.h>

#include "base/StringTable.h"
#include "reports/printengine/RptFormula.h"

namespace {

wxString OrNone(const wxString& name) { return name.empty() ? LoadStr(209) : name; }

// Each unselected component adds one condition, so an empty list adds nothing and all components
// stay in the report.
wxString ComponentExclusions(const std::vector<wxString>& components) {
    wxString text;
    for (const wxString& c : components) text += " and {Results.Parametr}<>" + RptTextLiteral(c);
    return text;
}

// A pair is excluded only when both parts match, hence "or" between the two inequalities: leaving
// out station A, place 1 still keeps A with place 2. The brackets are needed because "and" binds
// tighter than "or".
wxString PlaceExclusions(const std::vector<CStationPlace>& places) {
    wxString text;
    for (const CStationPlace& p : places)
        text += " and ({Analyses.Station}<>" + RptTextLiteral(p.station) + " or {Analyses.Place}<>" +
                RptTextLiteral(p.place) + ")";
    return text;
}

}  // namespace

CJournalReportRequest DateReportRequest(const wxDateTime& day, const wxString& method,
                                        const std::vector<wxString>& unselectedComponents,
                                        const std::vector<CStationPlace>& unselectedPlaces) {
    return {"date.rpt",
            U("Отчёт для даты"),
            {{"Date", RptDateLiteral(day)}, {"Method", RptTextLiteral(method)}},
            ComponentExclusions(unselectedComponents) + PlaceExclusions(unselectedPlaces)};
}

CJournalReportRequest PlaceReportRequest(const wxDateTime& from, const wxDateTime& to, const wxString& station,
                                         const wxString& place, const wxString& method,
                                         const std::vector<wxString>& unselectedComponents) {
    return {"place.rpt",
            U("Отчёт для точки отбора"),
            {{"DateFrom", RptDateLiteral(from)},
             {"DateTo", RptDateLiteral(to)},
             {"Station", RptTextLiteral(OrNone(station))},
             {"Place", RptTextLiteral(OrNone(place))},
             {"Method", RptTextLiteral(method)}},
            ComponentExclusions(unselectedComponents)};
}

CJournalReportRequest ComponentReportRequest(const wxDateTime& from, const wxDateTime& to, const wxString& method,
                                             const wxString& component,
                                             const std::vector<CStationPlace>& unselectedPlaces) {
    return {"parametr.rpt",
            U("Отчёт для компонента"),
            {{"DateFrom", RptDateLiteral(from)},
             {"DateTo", RptDateLiteral(to)},
             {"Method", RptTextLiteral(method)},
             {"Parametr", RptTextLiteral(component)}},
            PlaceExclusions(unselectedPlaces)};
}

std::unique_ptr<CRPEJob> OpenJournalReport(CRPEngine& engine, const wxString& programFolder,
                                           const CJournalReportRequest& request,
                                           const std::function<void(CRPEJob&)>& locateTables, wxString& error) {
    const wxString path = programFolder + wxFILE_SEP_PATH + LoadStr(274) + wxFILE_SEP_PATH + request.templateFile;
    std::unique_ptr<CRPEJob> job = engine.OpenJob(path);
    if (!job) {
        error = engine.GetErrorText();
        return nullptr;
    }
    if (locateTables) locateTables(*job);
    for (const auto& [name, text] : request.formulas) {
        // A refused formula abandons the whole job, since the report would otherwise run with the
        // template's own value instead of the operator's choice.
        if (!job->SetFormula(name, text)) {
            error = job->GetErrorText();
            return nullptr;
        }
    }
    // The tail starts with " and ", so it relies on the template having a selection of its own to
    // follow. The joined text is not parsed here; an error in it appears at Start.
    if (!request.selectionTail.empty()) job->SetSelectionFormula(job->GetSelectionFormula() + request.selectionTail);
    return job;
}
