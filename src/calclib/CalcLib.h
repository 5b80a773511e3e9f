// The quantitation library: calibration coefficients, concentrations, curve
// values and peak measures. Built as its own shared library (libmensor.so) so
// the About box can name and checksum it. Every user creates an object for one
// calculation and destroys it afterwards; the object keeps nothing between
// calls that a caller relies on. Arrays are pointers to n doubles; k[4] holds
// k0, k1, k2, k3 in that order. Curve forms are the 18 calibration forms
// (form / 6: family Y(X), Y(1/X), lg Y(lg X); form % 6: the terms used).
#pragma once

#if defined(_WIN32)
#define MENSOR_API __declspec(dllexport)
#else
#define MENSOR_API __attribute__((visibility("default")))
#endif

class MENSOR_API CCalcLib {
public:
    CCalcLib();
    CCalcLib(const CCalcLib&);
    CCalcLib& operator=(const CCalcLib&);
    virtual ~CCalcLib();

    // Concentrations.
    double CAbsolutClasic(double response, double k1);
    double CAbsolutLowSquare(int form, double response, const double* k);
    double CIntStandartClasic(double response, double stdResponse, double dilution, double sampleAmount, double k1);
    double CIntStandartLowSquare(int form, int stdForm, double response, double stdResponse, double dilution,
                                 double sampleAmount, const double* k, const double* stdK);
    void CNormalization(int n, const double* responses, const double* coefficients, double total, double* out);
    double CEtalon(double response, double refResponse, double refContent);

    // Calibration fits.
    void KAbsolutClassic(int n, const double* responses, const double* quantities, double* k1);
    void KAbsolutLowSquare(int form, int n, const double* responses, const double* quantities, double* k);
    void KIntStandartClasic(int n, const double* responses, const double* quantities, const double* stdResponses,
                            const double* stdQuantities, double* k1);
    void KIntStandartLowSquare(int form, int stdForm, int n, const double* responses, const double* quantities,
                               const double* stdResponses, const double* stdQuantities, double* k);

    // The curve's value Y at X (for the logarithmic forms Y itself).
    double GetYAtFormula(int form, double x, const double* k);

    // Measures of one peak between its bounds (times, min) over a straight
    // baseline joining the two baseline levels (mV): apex time, area
    // (mV*min, negative for a dip) and apex height above the baseline.
    void PeakProperties(int count, const float* samples, double start, double end, double baseStart,
                        double baseEnd, double origin, double step, double* height, double* area,
                        double* retentionTime);

    // Why the last fit gave zero coefficients (UTF-8, Russian); empty after a
    // fit that succeeded.
    const char* GetLastReason() const;

private:
    void SetReason(const char* reason);
    char m_reason[256];
};
