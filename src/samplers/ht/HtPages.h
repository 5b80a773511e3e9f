// What the settings pages of the HT liquid autosamplers (HT300/HT310L and
// HT3100A) show and take, apart from their windows: the values of the two
// setup pages with their conversion to and from the driver's configuration,
// the reading of their number edits, their checks in the order the pages
// run them, and the live texts of the main page. The HT3100A's pages add
// their own values to these.
#pragma once
#include <optional>
#include <vector>

#include <wx/string.h>

#include "samplers/ht/HtConfig.h"

class CHtRun;

// The controls the values and the checks name. The two setup pages are
// separate windows, so an id may stand for one control on each.
enum HT300PageControl : int {
    // "Основные настройки"
    IDC_HT300_NEAR_CHANNEL1 = 2000,  // 2000..2003: channels 1 to 4 started by the near injector
    IDC_HT300_FAR_CHANNEL1 = 2004,   // 2004..2007: by the far one
    IDC_HT300_REPEAT = 2213,
    IDC_HT300_REPEAT_LABEL = 2866,
    IDC_HT300_DEVICE = 2232,
    IDC_HT300_INJECTORS = 2233,
    IDC_HT300_DOSE = 2728,
    IDC_HT300_NEAR_ROW = 2730,
    IDC_HT300_FAR_ROW = 2731,
    IDC_HT300_ASP_SPEED = 2732,
    IDC_HT300_INJ_SPEED = 2733,
    IDC_HT300_PRE_TIME = 2734,
    IDC_HT300_POST_TIME = 2735,
    // "Дополнительные настройки"
    IDC_HT300_PRE_SOLVENT = 2234,
    IDC_HT300_POST_SOLVENT = 2235,
    IDC_HT300_BUBBLE_STROKES = 2236,
    IDC_HT300_BUBBLE_DELAY = 2237,
    IDC_HT300_WASH_MODE = 2238,
    IDC_HT300_WASH_COUNT = 2239,
    IDC_HT300_HAND_SOLVENT = 2240,
    IDC_HT300_HAND_COUNT = 2241,
    IDC_HT300_IS_VIAL = 2242,
    IDC_HT300_PRE_VOLUME = 2729,
    IDC_HT300_USE_IS = 2732,
    IDC_HT300_POST_VOLUME = 2733,
    IDC_HT300_RINSE_VOLUME = 2734,
    IDC_HT300_HAND_VOLUME = 2735,
    IDC_HT300_IS_VOLUME = 2736,
};

// A refused value: the message and the control that takes the focus.
struct HTPageRefusal {
    wxString text;
    int control = 0;
};

// "Основные настройки" in the units the user edits.
struct HT300Setup1Values {
    bool channels[2][4] = {};  // [near, far][channel]
    int device = 0;            // index in the device list
    double dose = 0;           // ul
    int injectors = -1;        // 0 near, 1 far, 2 both, 3 both in halves
    int repeat = 0;            // injections per sample
    double postTime = 0;       // s
    double preTime = 0;        // s
    double aspSpeed = 0;       // ul/s
    double injSpeed = 0;       // ul/s

    static HT300Setup1Values FromConfig(const HT300UserConfig& config);
    // Speeds as hundredths and times as whole seconds, both truncated;
    // the volume through the configuration's rounding.
    void ToConfig(HT300UserConfig& config) const;
};

// "Дополнительные настройки". Choices are -1 until loaded.
struct HT300Setup2Values {
    int handWashCount = -1;
    int handWashSolvent = -1;
    double handWashVolume = 0;
    int isVial = -1;
    double isVolume = 0;
    int bubbleStrokes = -1;
    int bubbleDelay = -1;
    int postSolvent = -1;
    double postVolume = 0;
    int preSolvent = -1;
    double preVolume = 0;
    double rinseVolume = 0;
    bool useIS = false;
    int washCount = -1;
    int washMode = -1;

    static HT300Setup2Values FromConfig(const HT300UserConfig& config);
    // A choice still at -1 leaves its field alone.
    void ToConfig(HT300UserConfig& config) const;
};

// The checks of "Основные настройки" in their order; the first failing one.
std::optional<HTPageRefusal> ValidateHT300Setup1(const HT300Setup1Values& v, double syringe, int deviceCount);
// The checks of "Дополнительные настройки" against the syringe and the
// dose of the first page. The internal standard with the dose is checked
// always when standardAlways, otherwise only while it is in use.
std::optional<HTPageRefusal> ValidateHT300Setup2(const HT300Setup2Values& v, double dose, double syringe,
                                                 bool standardAlways);

// The number edits of a page: the control and the field it holds.
template <class Values>
struct HTPageEdit {
    int control;
    double Values::*real;
    int Values::*whole;
};
const std::vector<HTPageEdit<HT300Setup1Values>>& HT300Setup1Edits();
const std::vector<HTPageEdit<HT300Setup2Values>>& HT300Setup2Edits();

// The text an edit shows for a value.
wxString HTEditText(double value);
wxString HTEditText(int value);
// Takes the text of an edit into the field: a refusal (the field untouched)
// when the text is no number, or no whole number where the field is one.
std::optional<HTPageRefusal> ReadHTNumber(const wxString& text, int control, double* real, int* whole);
template <class Values>
std::optional<HTPageRefusal> ReadHTEdit(Values& v, const HTPageEdit<Values>& edit, const wxString& text) {
    return ReadHTNumber(text, edit.control, edit.real ? &(v.*edit.real) : nullptr,
                        edit.whole ? &(v.*edit.whole) : nullptr);
}

// "Виала %d, %s" for every sample of the list, from 0: the choices of the
// internal-standard vial.
std::vector<wxString> HTVialChoiceTexts(const std::vector<wxString>& names);

// The live texts of an HT main page, read from the driver: the vial
// numbered as the driver shows its list; no vial while the run has none.
struct HTLiveTexts {
    wxString runState;
    wxString mode;
    wxString vial;       // "Виала %d, %s"
    wxString injection;  // "%d/%d, %s"
    int position = -1;   // the vial's place in the list

    static HTLiveTexts Of(const CHtRun& driver);
};

// The main page's list: the sample's in-work icon and what a click in the
// icon area does.
inline constexpr int kHTIconAreaWidth = 19;
