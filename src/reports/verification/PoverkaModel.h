// Detector verification without its window: the inputs, the norm set and
// test case chosen, the series of chromatograms of a check mixture and the
// zero line, the statistics of the series, the detection limit and the seven
// results with their norms and verdicts. The verification window shows and
// edits this state; the verification protocol is made from it.
//
//   CPoverkaModel model(programFolder);
//   model.LoadInputs(GetProgrammSetup());
//   model.m_nNormSet = 1; model.m_nDetector = 3;
//   model.SelectTestCase();
//   model.AddChromatograms(paths, documents);
//   model.SetZeroLine(zeroPath, documents);
//   model.UpdateResults();
//   model.GetResult(CPoverkaModel::RowLimit).verdict;   // "Да", "Нет" or empty
#pragma once
#include <array>
#include <map>
#include <utility>
#include <vector>

#include <wx/string.h>

#include "chromatogram/PeeksTable.h"
#include "reports/ChromatogramSeries.h"
#include "reports/verification/PoverkaTables.h"

class IChromatogramDocuments;
class ProgrammSetup;

class CPoverkaModel {
public:
    // One chromatogram of the series.
    struct CChrmInfo {
        CPeeksTable Peaks;     // a copy, bound to no signal
        wxString FileName;     // stored name: the path below the program's "Data" folder, else the whole path
        wxString Sample;
        wxString GasParams;    // the passport's eluent text (gas parameters on gas chromatographs)
        wxString TempParams;   // the passport's reagent text (temperature parameters)
        wxString Column;
        double Noise = 0.0;    // mV, 0 when the chromatogram has peaks
        double Drift = 0.0;    // mV/h, 0 when the chromatogram has peaks
    };

    // One named component over the series (upper case): means and RSDs in %.
    using CComponentInfo = CComponentMeans;

    // The series is ordered by the paths' bytes (code page 1251).
    using PathLess = CChrmPathLess;
    using Series = std::map<wxString, CChrmInfo, PathLess>;

    // The rows of the results.
    enum : int { RowTime, RowArea, RowHeight, RowConc, RowNoise, RowDrift, RowLimit, kResultRows };
    struct CResult {
        wxString actual;
        wxString norm;
        wxString verdict;  // "Да", "Нет" or empty (not normed)
    };
    // "ОСКО по времени" ... "Предел детектирования".
    static wxString GetResultLabel(int row);

    // One item of the chromatogram list.
    struct CListRow {
        wxString fileName;
        bool wholePath = false;  // fileName is the whole path
        wxString sample;
        wxString time, height, area, conc;  // of the first substance peak, "-" without one
    };

    // programFolder: the folder whose "Data" subfolder the stored names are relative to.
    explicit CPoverkaModel(const wxString& programFolder = wxString());

    // ---- Inputs ----------------------------------------------------------------------
    int m_nNormSet = 0;    // 0 .. kPoverkaNormSets - 1
    int m_nDetector = 0;   // row of the norm set, -1 for none chosen
    int m_nDosing = 0;     // dosing device entry, -1 for none chosen
    wxString m_strDeviceNumber;
    wxString m_strChannelNumber;
    wxString m_strDetectorNumber;
    double m_dSplitRatio = 0.0;     // s, sample split 1:s
    double m_dConcentration = 0.0;  // C, "мг/мл" (liquid) or "об%" (gas)
    double m_dFlow = 0.0;           // F, carrier gas or eluent, cm3/min
    double m_dVolume = 0.0;         // V, "мкл" (liquid) or "см3" (gas)
    double m_dDosePressure = 0.0;   // P, in the valve's dose loop, mm Hg
    double m_dValveTemp = 0.0;      // T, °C
    double m_dMainsVoltage = 220.0;
    double m_dMainsFrequency = 50.0;
    double m_dAtmPressure = 103.45;  // kPa
    double m_dAmbientTemp = 20.0;    // °C
    wxString m_strMixture;

    // The inputs kept in the options between windows: dosing device, s, C, F, V, P, T.
    void LoadInputs(const ProgrammSetup& setup);
    void SaveInputs(ProgrammSetup& setup) const;

    // ---- Test case -------------------------------------------------------------------
    // The current table and row from the norm set and the detector: table
    // m_nNormSet when it is 1..5, else 0; row m_nDetector when it lies
    // within the table above 0, else row 0.
    void SelectTestCase();
    const PoverkaTestCase& GetTestCase() const { return *m_pTestCase; }
    int GetTable() const { return m_nTable; }
    bool IsGasSample() const { return m_pTestCase->IsGasSample(); }
    bool IsConcentrationDetector() const { return m_pTestCase->IsConcentrationDetector(); }

    // The detector list: the names of the current table's rows. A detector
    // index beyond them becomes -1 (none chosen).
    std::vector<wxString> FillDetectorList();
    // The mixture list: the row's mixtures that are present; the mixture
    // becomes the first of them (empty without one).
    std::vector<wxString> FillMixtureList();
    // The dosing list by norm set and kind of sample; m_nDosing becomes the
    // entry chosen (the previous one where the list has two entries).
    std::vector<wxString> FillDosingList();
    wxString GetDosingDeviceName(int entry) const;

    // Units and labels.
    wxString GetConcentrationUnit() const;  // "мг/мл" or "об%"
    wxString GetVolumeUnit() const;         // "мкл" or "см3"
    wxString GetConcentrationLabel() const;
    wxString GetVolumeLabel() const;
    wxString GetFlowLabel() const;
    wxString GetGasParamsCaption() const;
    wxString GetTempParamsCaption() const;
    bool IsSplitRatioEnabled() const { return m_nDosing != 0; }
    bool IsValveEnabled() const { return IsGasSample(); }
    bool IsFlowEnabled() const { return IsConcentrationDetector(); }

    // ---- Series and zero line ----------------------------------------------------------
    // Reads a chromatogram: an open document of the file is saved first and
    // read from memory, otherwise the file is opened into a new document
    // without a window. False when the save or the opening fails, or (after
    // the framework's message) when no document can be made.
    bool LoadChromatogram(const wxString& path, IChromatogramDocuments& docs, CChrmInfo& info) const;
    // Adds each path in order; a path already in the series is read again
    // and leaves the series when that fails. Files that fail are left out.
    void AddChromatograms(const std::vector<wxString>& paths, IChromatogramDocuments& docs);
    // Puts a record into the series under path, replacing one there.
    void SetChromatogram(const wxString& path, CChrmInfo info) { m_Chromatograms[path] = std::move(info); }
    void RemoveChromatogram(const wxString& path) { m_Chromatograms.erase(path); }
    // Empties the series and the component records.
    void RemoveAll();
    const Series& GetChromatograms() const { return m_Chromatograms; }
    // The zero line: its stored name, noise and drift; nothing changes when it cannot be read.
    bool SetZeroLine(const wxString& path, IChromatogramDocuments& docs);

    // The stored name of a path and the path of a list item.
    wxString GetStoredName(const wxString& path) const;
    wxString GetItemPath(const wxString& text, bool wholePath) const;

    // The items of the chromatogram list; the gas- and temperature-parameters
    // texts become the last chromatogram's (empty when it has no peak).
    std::vector<CListRow> FillChromatogramList();

    // ---- Computation -----------------------------------------------------------------
    void ComputeStatistics();
    const std::vector<CComponentInfo>& GetComponents() const { return m_Components; }
    double GetAreaOskoNorm() const;
    double GetHeightOskoNorm() const;
    double GetConcOskoNorm() const;
    // The detection limit in the row's limit unit from the substance's mean area A.
    double GetDetectionLimit(double meanArea) const;
    // The statistics, then the seven results.
    void UpdateResults();
    const CResult& GetResult(int row) const { return m_results.at(static_cast<size_t>(row)); }

    // ---- Computed state ----------------------------------------------------------------
    wxString m_strZeroLine;
    double m_dNoise = 0.0;  // mV, of the zero line
    double m_dDrift = 0.0;  // mV/h, of the zero line
    wxString m_strColumn;      // the last non-empty column text of the series
    wxString m_strGasParams;
    wxString m_strTempParams;

private:
    CComponentInfo& FindOrAddComponent(const wxString& upperName);

    wxString m_strProgramFolder;
    int m_nTable = 0;
    const PoverkaTestCase* m_pTestCase;
    Series m_Chromatograms;
    std::vector<CComponentInfo> m_Components;
    std::array<CResult, kResultRows> m_results;
};
