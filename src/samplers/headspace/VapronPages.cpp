/*
 * Turns a copied Vapron::View into the texts and vial pictures of the window, and the sampler's
 * Config into setup page values and back. The functions work only on the values passed in, so they
 * take no driver lock and send nothing to the sampler.
 */
#include "samplers/headspace/VapronPages.h"

#include "base/NumberFormat.h"

// The fraction of a second is dropped and the hours appear only from 3600 s on: 3725.9 gives
// "01:02:05", 125 gives "02:05".
wxString VapronIncubationText(double seconds) {
    const int t = static_cast<int>(seconds);
    const int hours = t / 3600;
    const int minutes = (t - hours * 3600) / 60;
    const int rest = t - hours * 3600 - minutes * 60;
    if (hours > 0) return wxString::Format("%02d:%02d:%02d", hours, minutes, rest);
    return wxString::Format("%02d:%02d", minutes, rest);
}

bool VapronVialButtonsEnabled(const Vapron::View& view) {
    return view.connected && view.mode != VapronDM_Error && view.mode != VapronDM_Init &&
           view.mode != VapronDM_Init2;
}

// The order of the tests is the priority, first match wins. Motion is judged by the status of the
// last step, the load and blow places by the fresh one, and only once the last motion command is
// old enough, so a status read just after a command does not show a place as ready.
int VapronVialPicture(const Vapron::View& view, int vial) {
    if (Vapron::IsVialMoving(vial, view.loadVial, view.blowVial, view.hostStatus)) return VapronPicMoving;
    if (vial == view.loadVial && view.freshStatus == 3 && view.motionSettled) return VapronPicLoadReady;
    if (vial == view.blowVial && (view.freshStatus == 2 || view.freshStatus == 4) && view.motionSettled)
        return VapronPicBlow;
    // A vial number outside the array counts as having no flags instead of reading past its end.
    const int flags = vial >= 0 && vial < Vapron::kVials ? view.vials[static_cast<size_t>(vial)].flags : 0;
    // The done mark outranks dosing, so a finished vial shows as done even while it is still the
    // dosing vial.
    if (flags & Vapron::kDone) return VapronPicDone;
    if (view.runKind == VapronWork && vial == view.dosingVial) return VapronPicDosing;
    if (flags & Vapron::kWorking) return VapronPicWorking;
    return VapronPicNotInWork;
}

VapronMainTexts VapronMainTexts::Of(const Vapron::View& view) {
    VapronMainTexts t;
    t.mode = view.connected ? Vapron::GetModeName(view.mode) : CSerialADC::NotConnectedText();
    t.status = Vapron::StatusText(view.connected, view.hostStatus);
    for (int i = 0; i < Vapron::kVials; ++i) {
        const Vapron::VapronVial& v = view.vials[static_cast<size_t>(i)];
        // The same condition as the private Vapron::IsEligible; the two must change together.
        // Other vials get no time text.
        const bool eligible = (v.flags & Vapron::kWorking) && !(v.flags & (Vapron::kAnalysing | Vapron::kDone));
        if (eligible) t.times[static_cast<size_t>(i)] = VapronIncubationText(v.time);
    }
    // The fault and the operator hint exclude each other.
    if (Vapron::IsStatusError(view.hostStatus)) {
        t.showFault = true;
        t.fault = Vapron::HostProblemText(view.hostStatus, view.config.craneIndex);
    } else {
        t.showHint = view.config.showInfo && view.operatorNeeded && view.runKind == VapronWork;
    }
    // The view carries the progress text in every mode, but only these modes show it.
    switch (view.mode) {
        case VapronDM_Incubation:
        case VapronDM_Pumping:
        case VapronDM_WaitExpulsion:
        case VapronDM_WaitAnalyseEnding_ForOneDoza:
        case VapronDM_ToNeedle: t.progress = view.progress; break;
        default: break;
    }
    return t;
}

VapronSetupValues VapronSetupValues::FromConfig(const Vapron::Config& c) {
    VapronSetupValues v;
    v.host = c.hostIndex;
    v.crane = c.craneIndex;
    v.dosesPerVial = c.dosesPerVial;
    for (int i = 0; i < 4; ++i) v.channels[i] = (c.startChannelBits >> i) & 1;
    v.purgeSec = c.purgeSec;
    v.dosingSec = c.dosingSec;
    v.incubationMin = c.incubationMin;
    v.pumpingMin = c.pumpingMin;
    v.cycleMin = c.cycleMin;
    v.showInfo = c.showInfo != 0;
    v.onlyOnePumping = c.onlyOnePumping != 0;
    return v;
}

// Channel bits above the fourth are kept from the config passed in, so pass the current one: 0x11
// with only channel 1 ticked becomes 0x12.
void VapronSetupValues::ToConfig(Vapron::Config& c) const {
    c.hostIndex = host;
    c.craneIndex = crane;
    c.dosesPerVial = dosesPerVial;
    for (int i = 0; i < 4; ++i) {
        if (channels[i])
            c.startChannelBits |= 1 << i;
        else
            c.startChannelBits &= ~(1 << i);
    }
    c.purgeSec = purgeSec;
    c.dosingSec = dosingSec;
    c.incubationMin = incubationMin;
    c.pumpingMin = pumpingMin;
    c.cycleMin = cycleMin;
    c.showInfo = showInfo ? 1 : 0;
    c.onlyOnePumping = onlyOnePumping ? 1 : 0;
}

// An empty result means the time is accepted; both limits, 0 and kVapronMaxDozeTime, are
// themselves allowed.
std::optional<wxString> VapronDozeTimeRefusal(double seconds) {
    if (seconds > kVapronMaxDozeTime)
        return FormatC("Время дозирования (%.2f сек.) слишком большое, больше %.0f сек.\nУменьшите время "
                       "дозирования.",
                       seconds, kVapronMaxDozeTime);
    if (seconds < 0)
        return FormatC("Время дозирования (%.2f сек.) меньше нуля.\nУстановите правильное время "
                       "дозирования от 0 до %.0f сек.",
                       seconds, kVapronMaxDozeTime);
    return std::nullopt;
}
