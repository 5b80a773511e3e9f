// Statistics of repeated analyses without their window: the chromatograms
// gathered (each a copy of its peak table with its display path and sample),
// the records of every named component with their means and relative standard
// deviations ("ОСКО", %), the texts of the result grid, the CSV export and
// the XML of the HTML statistics report. The statistics window shows and
// edits this state; the reports are made from it.
//
//   CStatisticsModel model(programFolder);
//   model.AddChromatograms(paths, documents);
//   model.m_nKind = CStatisticsModel::KindMean;
//   model.Recalculate();
//   for (const CStatisticsModel::CComponentInfo& c : model.GetComponents()) ...
//   model.WriteXml(xmlPath, selectedNames, time(nullptr));
#pragma once
#include <ctime>
#include <map>
#include <vector>

#include <wx/string.h>

#include "chromatogram/PeeksTable.h"
#include "reports/ChromatogramSeries.h"

class IChromatogramDocuments;
class ProgrammSetup;

class CStatisticsModel {
public:
    // One chromatogram of the list.
    struct CChrmInfo {
        CPeeksTable Peaks;     // a copy, bound to no signal
        wxString DisplayPath;  // the path below the program's "Data" folder, else the whole path
        wxString Sample;
    };

    // One named component over the list: besides the means and deviations
    // of time, height, area and concentration, those of the retention index
    // (while computing, its sum and sum of squares).
    struct CComponentInfo : CComponentMeans {
        double MeanIndex = 0.0;
        double OskoIndex = 0.0;
        int Count = 0;           // peaks of this name in all chromatograms
        double Threshold = 0.0;  // detection threshold, 0 for none
    };

    // Chromatograms by full path, in the plain order of the paths.
    using Chromatograms = std::map<wxString, CChrmInfo, CChrmPathLess>;

    // The deviation kinds (entries of the "ОСКО:" list).
    enum Kind : int {
        KindSingle = 0,  // of single measurements, divisor n - 1
        KindMean = 1,    // of the arithmetic mean, divisor (n - 1) n
    };
    static std::vector<wxString> KindNames();

    // The eleven columns of the result grid.
    enum : int {
        COL_NAME,
        COL_TIME,
        COL_TIME_OSKO,
        COL_HEIGHT,
        COL_HEIGHT_OSKO,
        COL_AREA,
        COL_AREA_OSKO,
        COL_CONC,
        COL_CONC_OSKO,
        COL_INDEX,
        COL_INDEX_OSKO,
        kColumns
    };
    static wxString ColumnTitle(int column);

    // programFolder: the folder whose "Data" subfolder display paths are relative to.
    explicit CStatisticsModel(const wxString& programFolder = wxString());

    int m_nKind = KindSingle;

    // ---- Chromatograms -----------------------------------------------------------------
    // Reads a chromatogram: an open document of the file is saved first and
    // read from memory, otherwise the file is opened into a new document
    // without a window. False when the save or the opening fails, or (after
    // the framework's message) when no document can be made.
    bool LoadChromatogram(const wxString& path, IChromatogramDocuments& docs, CChrmInfo& info) const;
    // Adds each path in order; a path already in the list is read again and
    // leaves the list when that fails. Files that fail are left out.
    void AddChromatograms(const std::vector<wxString>& paths, IChromatogramDocuments& docs);
    // Reads every chromatogram again from its file; those that fail leave the list.
    void ReloadChromatograms(IChromatogramDocuments& docs);
    void SetChromatogram(const wxString& path, CChrmInfo info) { m_Chromatograms[path] = std::move(info); }
    void RemoveChromatogram(const wxString& path) { m_Chromatograms.erase(path); }
    // Empties the list and the component records.
    void RemoveAll();
    const Chromatograms& GetChromatograms() const { return m_Chromatograms; }

    // The display path of a full path: the rest after "<program folder>/Data/"
    // when the path begins with it (letter case counts), else the whole path.
    wxString GetDisplayPath(const wxString& path) const;
    // The full path of a list row: its text as it stands when the row holds
    // a whole path, else made full under the data folder.
    wxString GetItemPath(const wxString& text, bool wholePath) const;

    // ---- Computation ---------------------------------------------------------------------
    // The component records from the chromatograms: the means over all of
    // them, the deviations over the peaks present with the divisor of the
    // kind, the index statistics over the component's own peaks. Every
    // threshold is 0 and the records are in ascending mean time.
    void Recalculate();
    const std::vector<CComponentInfo>& GetComponents() const { return m_Components; }
    void ClearThresholds() {
        for (CComponentInfo& c : m_Components) c.Threshold = 0.0;
    }
    // The record of a name; null when there is none.
    const CComponentInfo* FindComponent(const wxString& name) const;

    // The texts of the result grid, one row per record in record order.
    std::vector<std::vector<wxString>> GridRows() const;
    static std::vector<wxString> GridRow(const CComponentInfo& c);

    // ---- Export --------------------------------------------------------------------------
    // The text of the export: each cell with "," for ".", followed by a tab;
    // every line ended by CR LF; no header. Numbers go out as they are; a
    // text starting with "=", "+", "-", "@", a tab or CR gets "'" before it,
    // and one with a tab, line break or double quote is quoted ("" inside).
    static wxString ExportText(const std::vector<std::vector<wxString>>& rows);
    // The suggested name: "Stat_%d-%m-%Y_%H_%M.csv" in local time.
    static wxString ExportFileName(time_t now);
    // Writes the text in code page 1251, or in UTF-8 after its byte-order mark
    // when it holds a character the code page lacks (atomically); false with the message
    // for the user (the path and the reason) when it cannot.
    static bool WriteExport(const wxString& path, const wxString& text, wxString* error = nullptr);

    // ---- Reports -------------------------------------------------------------------------
    // The report's name of a chromatogram: its display path after the last
    // "/", empty when the display path has none.
    static wxString ReportFileName(const wxString& displayPath);
    // The detection threshold as the reports show it: "?" for none, else
    // "%.4g г/мл" (DetType not 0) or "%.4g г/сек".
    static wxString ThresholdText(double threshold);
    // The XML of the HTML report with the components of these names, in this
    // order (the selected rows of the grid); false when it cannot be saved.
    bool WriteXml(const wxString& path, const std::vector<wxString>& components, time_t now,
                  wxString* error = nullptr) const;
    // The measurement conditions of the options, one line each, ending in CR LF.
    static wxString FillParams(const ProgrammSetup& setup);

private:
    CComponentInfo& FindOrAddComponent(const wxString& name);

    wxString m_strProgramFolder;
    Chromatograms m_Chromatograms;
    std::vector<CComponentInfo> m_Components;
};
