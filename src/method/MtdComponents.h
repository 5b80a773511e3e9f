// The calculation settings of a method and its components: how peaks become
// concentrations (calculation kind, response, standard, identification,
// main substance, normalization) and the calibration fit of every component
// from its levels. The calculation page of the method editor shows and edits
// this model; the method file stores it as its calculation section.
#pragma once
#include <cstdint>
#include <vector>

#include <wx/string.h>

#include "method/Component.h"

class CArchive;

// The calculation kinds of a method.
// How the reference peaks are chosen (m_nRefIdentBy) and how peaks are
// identified (m_nIdentBy).
enum RefIdentBy : int { RefByHeight = 0, RefByArea = 1, RefByTime = 2, RefByNumber = 3 };
enum IdentBy : int { IdentByTime = 0, IdentByLinearIndex = 1, IdentByLogIndex = 2 };

enum CalcMethod : int {
    CalcAbsClassic = 0,       // absolute calibration, classic
    CalcAbsLeastSquares = 1,  // absolute calibration, least squares by curve form
    CalcIntStdClassic = 2,    // internal standard, classic
    CalcIntStdAbsolute = 3,   // internal standard by absolute coefficients
    CalcNormSimple = 4,       // simple normalization
    CalcNormAbsolute = 5,     // normalization with absolute correction factors
    CalcNormRelative = 6,     // normalization with relative correction factors
    CalcExtStandard = 7,      // external standard
    CalcIntReference = 8,     // internal reference
    CalcMethodCount = 9,
};

// The text of a calculation kind as the calculation page lists it; empty outside 0..8.
wxString GetCalcMethodName(int kind);

class CMtdComponents {
public:
    CMtdComponents() = default;
    virtual ~CMtdComponents() = default;

    // Components in list order. Pointers stay valid until the list itself
    // changes (a component added, removed or the list sorted or reloaded).
    int GetComponentCount() const { return static_cast<int>(m_components.size()); }
    CComponent* GetComponent(int index);
    const CComponent* GetComponent(int index) const;
    // First component whose name equals the given one ignoring case; nullptr
    // for none or an empty name.
    CComponent* FindComponent(const wxString& name);
    const CComponent* FindComponent(const wxString& name) const;
    // The component of that name, appended when there is none (found = false):
    // a new component gets as many levels as the first one, each with the
    // chromatogram time of the first component's level at its position.
    // nullptr (found = true) for an empty name.
    CComponent* FindOrAddComponent(const wxString& name, bool& found);

    // A new calibration level for the chromatogram analysed at time (seconds
    // since 1970): every component gets one more level carrying the time, and
    // its index is returned. A chromatogram already used (a non-zero time that
    // a level of the first component carries) is reported and that level's
    // index returned instead; a zero time always adds a level.
    int AddCalibrationChromatogram(int64_t time);
    // Removes level i from every component that has it; nothing for i < 0.
    void DeleteCalibrationLevel(int index);
    void DeleteAllCalibrationLevels();

    // Fits the coefficients of every automatic component from its valid
    // levels by the calculation kind, sets the standard coefficients of kinds
    // 2, 6 and 7, then gives relative components their source's curve.
    void CalcCoefficients();

    // By mean retention index when identifying by indices, else by mean retention time.
    void SortComponents();

    // Copies the calculation and identification settings and the components;
    // the main-substance and normalization options stay.
    void CopyFrom(const CMtdComponents& source);

    // The calculation section of the method file; reading takes each field
    // from the file version that introduced it.
    void Serialize(CArchive& ar, int version);

    bool UsesStandard() const;    // kinds 2, 3, 6, 7
    bool IsRelativeCalc() const;  // kinds 2, 6, 7
    bool IsLeastSquares() const;  // kinds 1, 3

    // Level j of c takes part in the fit: c has it, it is used, and its
    // response (by the response kind) and quantity are non-zero.
    bool IsLevelValid(const CComponent& c, int level) const;

    // The component table as copied to the clipboard: one line per component
    // (number, name, retention time, window, reference 0/1, index), tab
    // separated, decimal commas.
    wxString GetTableText() const;

    int m_nCalcMethod = CalcNormSimple;
    int m_nResponse = ResponseArea;
    wxString m_strStandard;
    int m_nRefIdentBy = 0;  // reference peaks by 0 height, 1 area, 2 time, 3 number
    int m_bMainAsRest = 0;  // main substance as 100 minus the impurities
    wxString m_strMainSubstance;
    int m_nIdentBy = 0;     // identification by 0 time, 1 linear indices, 2 logarithmic indices
    double m_dDeadTime = 0.0;
    int m_bNormIdentifiedOnly = 0;
    std::vector<CComponent> m_components;

private:
    // Responses and quantities of c and of the standard over c's levels.
    struct LevelArrays {
        std::vector<double> r, q, rs, qs;
        int Count() const { return static_cast<int>(r.size()); }
    };
    // With requireStd the levels must be valid for the standard as well.
    LevelArrays Collect(const CComponent& c, const CComponent* standard, bool requireStd) const;
    void FitAbsoluteClassic();
    void FitAbsoluteLeastSquares();
    void FitRelativeClassic(CComponent& standard);
    void FitIntStdAbsolute(const CComponent& standard);
    void FitExternalStandard(CComponent& standard);
    void ApplyRelativeComponents();
    void AlignOldLevels();
};
