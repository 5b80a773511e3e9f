// What the HT3100A settings pages show and take, apart from their windows:
// the HT300's values with what the HT3100A has beyond them (per-vial
// method and number of injections, washes before and after the injection
// counted apart, rinses with the sample), their conversion to and from the
// configuration, the checks and the main list's columns.
#pragma once
#include <vector>

#include "samplers/ht/HtPages.h"
#include "samplers/ht3100a/HT3100A.h"

enum HT3100APageControl : int {
    IDC_HT3100A_VARIOUS_REPEAT = 2867,
    IDC_HT3100A_VARIOUS_METHOD = 2868,
    IDC_HT3100A_WASH_BEFORE = 2848,
    IDC_HT3100A_RINSE_COUNT = 2849,
    IDC_HT3100A_WASH_AFTER = 2243,
};

struct HT3100ASetup1Values : HT300Setup1Values {
    bool variousRepeat = false;
    bool variousMethod = false;

    static HT3100ASetup1Values FromConfig(const HT3100A::HT3100AConfig& config);
    void ToConfig(HT3100A::HT3100AConfig& config) const;
};

// washCount is the count before the injection (the high nibble); the wash
// mode shows the high nibble and goes into both.
struct HT3100ASetup2Values : HT300Setup2Values {
    int washAfter = -1;
    int rinseCount = -1;

    static HT3100ASetup2Values FromConfig(const HT3100A::HT3100AConfig& config);
    void ToConfig(HT3100A::HT3100AConfig& config) const;
};

const std::vector<HTPageEdit<HT3100ASetup1Values>>& HT3100ASetup1Edits();
const std::vector<HTPageEdit<HT3100ASetup2Values>>& HT3100ASetup2Edits();

// A column of the main list.
struct HT3100AColumn {
    wxString title;
    int width;
};
std::vector<HT3100AColumn> HT3100AColumns(bool variousRepeat, bool variousMethod);
// The texts of a vial's row for those columns.
std::vector<wxString> HT3100ARow(const HT3100A::HT3100AOneSample& sample, int index, bool variousRepeat,
                                 bool variousMethod);
