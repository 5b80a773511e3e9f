// A method component and its calibration levels.
//
// A component names a substance, tells how its peak is identified (retention
// time, window, retention index, reference flag) and how its concentration is
// computed (curve form, coefficients k0..k3, coefficient mode, extra factor,
// standard coefficient). Its levels are the measurements of the substance in
// the calibration chromatograms: level i of every component of a method comes
// from the same chromatogram.
#pragma once
#include <cstdint>
#include <vector>

#include <wx/string.h>

class CArchive;

// Calibration curve form: form / 6 is the family (0 Y as a polynomial in X,
// 1 in 1/X, 2 lg Y as a polynomial in lg X), form % 6 the terms used (0 k1;
// 1 k1 k0; 2 k2 k1; 3 k2 k1 k0; 4 k3 k2 k1; 5 all four). X is the detector
// response, Y the quantity.
enum CalibForm : int {
    CalibFormFirst = 0,
    CalibFormReciprocalFirst = 6,
    CalibFormLogFirst = 12,
    CalibFormCount = 18,
};

// How a component's coefficients are obtained.
enum CalibCoefMode : int {
    CalibCoefAuto = 0,      // fitted from the levels
    CalibCoefManual = 1,    // typed by the user
    CalibCoefRelative = 2,  // taken from another component
};

// Response kinds of a level.
enum ResponseKind : int { ResponseHeight = 0, ResponseArea = 1 };

// The text of a curve form as the user sees it ("Y=k1*X", ...); empty outside 0..17.
wxString GetCalibFormName(int form);

// One calibration level.
class CCalibPoint {
public:
    virtual ~CCalibPoint() = default;

    // Sets the coefficient to quantity / response (by kind: 0 height, 1 area)
    // for a used level with a non-zero response, to 0 otherwise.
    void CalcCoefficient(int responseKind);
    double GetResponse(int responseKind) const;
    // Takes part in fits and response ranges: used, with a non-zero response
    // (by kind) and a non-zero quantity.
    bool IsValid(int responseKind) const { return m_bUsed && GetResponse(responseKind) != 0.0 && m_dQuantity != 0.0; }

    // Reads or writes the level; reading takes each field from the file
    // version that introduced it, writing always gives the newest layout.
    void Serialize(CArchive& ar, int version);

    int64_t m_time = 0;          // analysis time of the calibration chromatogram (s since 1970, UTC)
    double m_dRetTime = 0.0;     // retention time, min
    double m_dHeight = 0.0;      // mV
    double m_dArea = 0.0;        // mV*min
    double m_dCoefficient = 0.0; // quantity / response
    double m_dQuantity = 0.0;    // known amount in the calibration sample
    double m_dIndex = 0.0;       // retention index
    int32_t m_bUsed = 1;         // takes part in fitting and statistics
    wxString m_strSource;        // the calibration chromatogram's file
};

// A method component: its levels are the vector's elements, in level order.
class CComponent : public std::vector<CCalibPoint> {
public:
    virtual ~CComponent() = default;

    int GetCalibForm() const { return m_nForm; }
    bool IsFormReciprocal() const { return m_nForm / 6 == 1; }
    bool IsFormLogarithmic() const { return m_nForm / 6 == 2; }
    // k0..k3 for i = 0..3, 1.0 for any other i.
    double GetCoefficient(int i) const { return i >= 0 && i < 4 ? m_k[i] : 1.0; }

    // The curve at x by the form's family with all four coefficients:
    // k0 + k1 x + k2 x^2 + k3 x^3; k0 + k1/x + k2/x^2 + k3/x^3 (0 at x = 0);
    // 10^(k0 + k1 L + k2 L^2 + k3 L^3) with L = lg x (0 for x <= 0).
    double CurveValue(double x) const;

    // Level accessors; 0 for a level index outside the levels.
    double GetPointResponse(int level, int responseKind) const;
    double GetPointQuantity(int level) const;
    // The level's quantity scaled by how much standard that chromatogram really
    // had: q * standard.CurveValue(its response) / its quantity (0 when that
    // quantity is 0); q itself without a standard.
    double GetPointQuantityCorrected(int level, int responseKind, const CComponent* standard) const;
    // Over the used levels with non-zero response and quantity: the largest
    // response (1.0 when none qualifies, 0 without levels) and the smallest (0
    // when none qualifies).
    double GetMaxResponse(int responseKind) const;
    double GetMinResponse(int responseKind) const;
    // Retention time and index := the means of the levels' non-zero values.
    void UpdateMeans();
    // Recomputes the level coefficients and the five statistics; relative to
    // the standard's stored level coefficients when a standard other than this
    // component is given.
    void CalcStatistics(int responseKind, const CComponent* standard);

    void Serialize(CArchive& ar, int version);

    wxString m_strName;
    double m_dRetTime = 0.0;          // mean retention time, min
    double m_dWindow = 1.0;           // identification window, %
    double m_k[4] = {0.0, 0.0, 0.0, 0.0};  // k0..k3
    double m_dExtraFactor = 1.0;      // "Доп. множитель", applied to the concentration
    double m_dStdCoefficient = 1.0;   // set by the fit of calculation kinds 2, 6 and 7
    int32_t m_nForm = 0;              // CalibForm
    int32_t m_nCoefMode = CalibCoefAuto;
    int32_t m_bReference = 0;         // reference ("Репер") component
    double m_dIndex = 100.0;          // mean retention index
    wxString m_strRelative;           // whose coefficients a relative component takes

    // Statistics (never stored).
    double m_dMeanCoefficient = 0.0;
    double m_dMeanRelCoefficient = 0.0;
    double m_dDivergence = 0.0;       // %
    double m_dRSD = 0.0;              // %
    double m_dCorrelation = 0.0;

    // Why the last automatic fit gave zero coefficients; empty when it
    // succeeded (never stored).
    wxString m_strFitReason;
};
