// What the headspace sampler's settings pages show and take, apart from
// their windows, over a copy of the driver's state (Vapron::View): the
// incubation time texts, the picture of each vial button, which hint, fault
// and progress texts the main page shows, the values of the setup page and
// the check of the dosing time.
#pragma once
#include <array>
#include <optional>

#include <wx/string.h>

#include "samplers/headspace/Vapron.h"

// The pictures of the main page, by their resource numbers.
enum VapronPicture : int {
    VapronPicFault = 274,        // a host fault
    VapronPicLoadReady = 389,    // the load vial waits at the arm
    VapronPicDosing = 390,       // the dosing vial of a series
    VapronPicNotInWork = 391,
    VapronPicDone = 392,
    VapronPicWorking = 393,
    VapronPicMoving = 394,
    VapronPicHint = 395,         // the operator is needed
    VapronPicBlow = 397,         // the blow vial stands at the needle
};

// A vial's incubation time: "%02d:%02d:%02d" from one whole hour on, else "%02d:%02d".
wxString VapronIncubationText(double seconds);

// The vial buttons work while the sampler is connected and not failing or initialising.
bool VapronVialButtonsEnabled(const Vapron::View& view);
// The picture of the vial's button, the first that applies.
int VapronVialPicture(const Vapron::View& view, int vial);

// The texts of the main page and what of it is shown.
struct VapronMainTexts {
    wxString mode;      // 2062
    wxString status;    // 2065
    wxString progress;  // 2769, empty outside the modes that count down
    bool showHint = false;
    bool showFault = false;
    wxString fault;     // 2774
    // The incubation time of each vial; none for a vial that is not eligible (hidden).
    std::array<std::optional<wxString>, Vapron::kVials> times;

    static VapronMainTexts Of(const Vapron::View& view);
};

// The setup page's values.
struct VapronSetupValues {
    int host = 0;
    int crane = -1;
    int dosesPerVial = 1;
    bool channels[4] = {};
    double purgeSec = 0, dosingSec = 0, incubationMin = 0, pumpingMin = 0, cycleMin = 0;
    bool showInfo = false;
    bool onlyOnePumping = true;

    static VapronSetupValues FromConfig(const Vapron::Config& config);
    // Writes the values; the start channel mask keeps its bits above 3.
    void ToConfig(Vapron::Config& config) const;
};

// The longest dosing time, seconds.
constexpr double kVapronMaxDozeTime = 180.0;
// Why a dosing time is refused (outside 0 to 180 s); none when it is accepted.
std::optional<wxString> VapronDozeTimeRefusal(double seconds);
