// What the HT200H settings pages show and take, apart from their windows:
// the values of the setup page with their conversion to and from the
// driver's parameter record, the reading of its edits, its range checks in
// the order the page runs them, and the live texts of the main page.
#pragma once
#include <optional>
#include <vector>

#include <wx/string.h>

#include "samplers/ht200/HT200.h"

// The controls of the setup page that the values and the checks name.
enum HT200SetupControl : int {
    IDC_HT200_CHANNEL1 = 2000,  // 2000..2003: start channels 1 to 4
    IDC_HT200_DEVICE = 2232,
    IDC_HT200_INJECTOR = 2233,
    IDC_HT200_LOADING = 2234,
    IDC_HT200_DOSE = 2728,
    IDC_HT200_PREFILL_VOLUME = 2729,
    IDC_HT200_ASP_SPEED = 2732,
    IDC_HT200_INJ_SPEED = 2733,
    IDC_HT200_PRE_TIME = 2734,
    IDC_HT200_POST_TIME = 2735,
    IDC_HT200_CYCLE_TIME = 2736,
    IDC_HT200_OVEN_TEMP = 2737,
    IDC_HT200_SYRINGE_TEMP = 2738,
    IDC_HT200_SHAKING = 2739,
    IDC_HT200_HOLD_TIME = 2740,
    IDC_HT200_PREFILL = 2741,
    IDC_HT200_STROKES = 2742,
    IDC_HT200_DOSE_LIMIT = 2743,
    IDC_HT200_PREFILL_LIMIT = 2744,
    IDC_HT200_PURGE_TIME = 2745,
};

// The setup page's values in the units the user edits.
struct HT200SetupValues {
    int device = 0;            // index in the device list
    double dose = 0;           // ml
    int injector = 0;          // 0 near, 1 far evaporator
    int loading = 1;           // 0 one vial at a time, 1 a series
    double postTime = 0;       // s in the evaporator after the injection
    double preTime = 0;        // s before it
    double aspSpeed = 0;       // ml/min
    double injSpeed = 0;       // ml/min
    int cycleMinutes = 0;      // least time between analyses
    int strokes = 4;           // syringe pump strokes, 0..15
    int holdMinutes = 0;       // holding time
    int ovenTemp = 0;          // degrees, 0 off
    int syringeTemp = 0;       // degrees, 0 off
    int purgeMinutes = 0;
    bool shaking = false;
    bool prefill = false;
    double prefillVolume = 0;  // ml
    bool channels[4] = {};

    static HT200SetupValues FromParams(const HT200::HT200Params& params);
    // Writes the values into the record; what the page does not show stays.
    void ToParams(HT200::HT200Params& params) const;
};

// What the checks know of the bound driver.
struct HT200SetupLimits {
    double maxDose = 2.2;  // ml, by the syringe
    int deviceCount = 0;   // devices in the list
};

// A refused value: the message, the control that takes the focus, and
// whether the focus goes there before the message is shown.
struct HT200SetupRefusal {
    wxString text;
    int control = 0;
    bool focusFirst = false;
};

// The range checks in their order; the first failing one, none when all
// pass. Without a driver (limits null) everything passes.
std::optional<HT200SetupRefusal> ValidateHT200Setup(const HT200SetupValues& v, const HT200SetupLimits* limits);

// The number edits of the setup page, in the order of the page.
const std::vector<int>& HT200SetupEdits();
// The text an edit shows for the values.
wxString HT200SetupEditText(const HT200SetupValues& v, int control);
// Takes the text of an edit into the values: a refusal (the values
// untouched) when the text is no number, or no whole number where the field
// is one.
std::optional<HT200SetupRefusal> ReadHT200SetupEdit(HT200SetupValues& v, int control, const wxString& text);

// "мл (0-%.1f)": the range label of a volume.
wxString HT200VolumeLimitText(double max);

// The live texts of the main page, read from the driver.
struct HT200LiveTexts {
    wxString mode;       // the run mode's name
    wxString vial;       // "Виала %02d, %s", or "-" for no vial (code 0 or less)
    wxString syringe;    // set/actual syringe temperature
    wxString oven;       // set/actual oven temperature
    bool showTimeLeft = false;
    wxString timeLeft;   // "h:mm:ss"
    int vialCode = 0;    // of the vial under the needle

    static HT200LiveTexts Of(const HT200& driver);
};

// "Старт" can be pressed: the driver is connected, waits (mode 1) and the
// sampler reports itself ready (status 13).
bool HT200CanStart(const HT200& driver);
