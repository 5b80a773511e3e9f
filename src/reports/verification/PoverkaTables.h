// The norms a detector is verified against: six tables of test cases, one
// per norm set (the technical conditions of one instrument model and
// edition). Each row names a detector with its test substance, the check
// mixtures it is tested with, what turns a peak into a detection limit and
// the admissible noise, drift, detection limit and relative standard
// deviations ("ОСКО", in percent). Constant data, read only.
#pragma once
#include <wx/string.h>

struct PoverkaTestCase {
    // Kinds of test case.
    enum : int {
        KindLiquidMassFlow = 1,         // liquid sample, mass-flow detector
        KindGasMassFlow = 2,            // gas sample, mass-flow detector
        KindLiquidConcentration = 3,    // liquid sample, concentration detector
        KindGasConcentration = 4,       // gas sample, concentration detector
    };

    const char* Name;          // detector and test substance as the detector list shows them (UTF-8)
    const char* Substance;     // component name of the test substance's peaks (compared without case)
    int Kind;
    double Factor;             // gas: molar mass, g/mol; liquid: mass fraction of the detected element
    double NoiseNorm;          // in SignalUnit; 0: not normed
    double DriftNorm;          // in SignalUnit per hour; 0: not normed
    const char* SignalUnit;    // "А" or "В" (Cyrillic)
    double LimitNorm;          // admissible detection limit in LimitUnit
    const char* LimitUnit;     // "г/с", "гC/с", "гP/с", "гN/с", "гS/с" or "г/см3"
    double SignalScale;        // recorded millivolts -> SignalUnit, for noise and drift
    double TimeOskoNorm;       // %
    // Sets 0, 1, 4, 5: the height RSD norm in % (0: not normed). Sets 2 and 3:
    // the detection limit norm with the second dosing device.
    double ExtraNorm;
    // Area RSD norms in %: 0 not normed, -1 not applicable.
    double AreaOskoNormGas;
    double AreaOskoNormEvaporator;
    double AreaOskoNormCapillary;
    double ConcOskoNorm;       // % as the norm column shows it; 0: not normed
    const char* Mixture1;      // check mixtures; null: none
    const char* Mixture2;

    bool IsGasSample() const { return Kind == KindGasMassFlow || Kind == KindGasConcentration; }
    bool IsConcentrationDetector() const { return Kind == KindLiquidConcentration || Kind == KindGasConcentration; }
};

// The norm sets: 4 is the liquid chromatograph, the others gas chromatographs.
inline constexpr int kPoverkaNormSets = 6;
inline constexpr int kPoverkaLiquidSet = 4;

extern const PoverkaTestCase* const g_PoverkaTables[kPoverkaNormSets];
extern const int g_PoverkaTableSizes[kPoverkaNormSets];

// The entry of a norm set in the norm-set list; empty for no such set.
wxString GetPoverkaNormSetName(int set);
