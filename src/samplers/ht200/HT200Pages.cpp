/*
 * Converts the driver's parameter record to the setup page's values and back, and builds the texts
 * of the main page. FromParams fills an HT200SetupValues, HT200SetupEditText shows its numbers,
 * ReadHT200SetupEdit takes typed text back, ValidateHT200Setup checks the ranges and ToParams
 * writes the record. The checks must pass before ToParams, whose casts narrow without looking. A
 * table of member pointers ties each number edit to its field, so showing and reading share one
 * list.
 */
#include "samplers/ht200/HT200Pages.h"

#include <climits>
#include <cmath>

#include "base/NumberText.h"
#include "base/StringTable.h"

namespace {

// An edit of the setup page and the field it holds: a real number or a whole one.
struct Edit {
    int control;
    // Exactly one of the two pointers is set in each row; the code tests real and otherwise
    // follows whole without a check.
    double HT200SetupValues::*real;
    int HT200SetupValues::*whole;
};
// HT200SetupEdits hands out the controls in the order of these rows. A number edit left out of the
// table shows an empty text and its typed value is ignored.
const Edit kEdits[] = {
    {IDC_HT200_DOSE, &HT200SetupValues::dose, nullptr},
    {IDC_HT200_POST_TIME, &HT200SetupValues::postTime, nullptr},
    {IDC_HT200_PRE_TIME, &HT200SetupValues::preTime, nullptr},
    {IDC_HT200_ASP_SPEED, &HT200SetupValues::aspSpeed, nullptr},
    {IDC_HT200_INJ_SPEED, &HT200SetupValues::injSpeed, nullptr},
    {IDC_HT200_CYCLE_TIME, nullptr, &HT200SetupValues::cycleMinutes},
    {IDC_HT200_HOLD_TIME, nullptr, &HT200SetupValues::holdMinutes},
    {IDC_HT200_OVEN_TEMP, nullptr, &HT200SetupValues::ovenTemp},
    {IDC_HT200_SYRINGE_TEMP, nullptr, &HT200SetupValues::syringeTemp},
    {IDC_HT200_PURGE_TIME, nullptr, &HT200SetupValues::purgeMinutes},
    {IDC_HT200_PREFILL_VOLUME, &HT200SetupValues::prefillVolume, nullptr},
};

// Null for a control without a row, such as a check box; both callers test for it before following
// the member pointers.
const Edit* FindEdit(int control) {
    for (const Edit& e : kEdits)
        if (e.control == control) return &e;
    return nullptr;
}

// Only the check of the post-injection time asks for focusFirst; the other refusals keep the
// default.
HT200SetupRefusal Refuse(const wxString& text, int control, bool focusFirst = false) {
    return {text, control, focusFirst};
}

// Both limits belong to the range: 40 and 150 are accepted as temperatures, 39 and 151 are not.
bool Outside(double v, double low, double high) { return v < low || v > high; }

// A temperature is off (0) or in 40..150.
bool BadTemperature(int t) { return t != 0 && Outside(t, 40, 150); }

}  // namespace

// Hundredths are divided by 100.0, not 100, so that the fraction survives: VOLSAMP 150 becomes
// 1.5. Hour and minute fields merge into minutes: AnaHour 1 and AnaMin 30 give 90.
HT200SetupValues HT200SetupValues::FromParams(const HT200::HT200Params& p) {
    HT200SetupValues v;
    v.device = p.DeviceIndex;
    v.dose = p.VOLSAMP / 100.0;
    v.injector = p.Injectors;
    v.loading = p.Zagruzka;
    v.postTime = p.POSTIME;
    v.preTime = p.PRETIME;
    v.aspSpeed = p.AspSpeed / 100.0;
    v.injSpeed = p.ViInjSpd / 100.0;
    v.cycleMinutes = p.AnaHour * 60 + p.AnaMin;
    v.strokes = p.StrokNu;
    v.holdMinutes = p.IncubTmH * 60 + p.IncubTmM;
    v.ovenTemp = p.FurnCnTp;
    v.syringeTemp = p.SyriCnTp;
    v.purgeMinutes = p.FlshTime;
    // Any non-zero value counts as shaking, but ToParams writes 99 for it, so another value does
    // not survive a round trip.
    v.shaking = p.StirOnTm != 0;
    v.prefill = p.PREFIFLAG;
    v.prefillVolume = p.VOLFILL / 100.0;
    // Channel c is bit c, shifted down before the mask: StartChannelBits 5 (binary 0101) ticks the
    // first and third channels.
    for (int c = 0; c < 4; ++c) v.channels[c] = (p.StartChannelBits >> c & 1) != 0;
    return v;
}

// Pass a copy of the record in use, not a fresh one: fields without a value on the page, such as
// NumofInj, are left as they came in. Fractions of a second are cut off by the casts, so a
// postTime of 2.7 is stored as 2.
void HT200SetupValues::ToParams(HT200::HT200Params& p) const {
    using Params = HT200::HT200Params;
    p.DeviceIndex = device;
    p.VOLSAMP = Params::VolumeUnits(dose);
    p.Injectors = injector;
    p.Zagruzka = loading;
    p.POSTIME = static_cast<uint8_t>(postTime);
    p.PRETIME = static_cast<uint8_t>(preTime);
    p.AspSpeed = Params::SpeedUnits(aspSpeed);
    p.ViInjSpd = Params::SpeedUnits(injSpeed);
    // The checked maximum of 1439 minutes splits into 23 hours and 59 minutes, so both parts fit
    // their bytes.
    p.AnaHour = static_cast<uint8_t>(cycleMinutes / 60);
    p.AnaMin = static_cast<uint8_t>(cycleMinutes % 60);
    p.StrokNu = static_cast<uint8_t>(strokes);
    p.IncubTmH = static_cast<uint8_t>(holdMinutes / 60);
    p.IncubTmM = static_cast<uint8_t>(holdMinutes % 60);
    p.FurnCnTp = static_cast<uint8_t>(ovenTemp);
    p.SyriCnTp = static_cast<uint8_t>(syringeTemp);
    p.FlshTime = static_cast<uint8_t>(purgeMinutes);
    p.StirOnTm = shaking ? 99 : 0;
    p.StirOfTm = 0;
    p.PREFIFLAG = prefill;
    p.VOLFILL = Params::VolumeUnits(prefillVolume);
    // VOLFILL keeps the volume even with the prefill off, so the page can show it again; VOLFILL2
    // drops to 0 then.
    p.VOLFILL2 = prefill ? p.VOLFILL : 0;
    // The upper four bits have no box on the page and are carried over: 0xF3 with only the third
    // channel ticked becomes 0xF4.
    uint8_t bits = p.StartChannelBits & 0xF0;
    for (int c = 0; c < 4; ++c)
        if (channels[c]) bits |= static_cast<uint8_t>(1 << c);
    p.StartChannelBits = bits;
}

// Returns at the first failure, so a later check may rely on the earlier ones, as the prefill
// check does on the dose.
std::optional<HT200SetupRefusal> ValidateHT200Setup(const HT200SetupValues& v, const HT200SetupLimits* limits) {
    if (!limits) return std::nullopt;
    if (v.dose < 0)
        return Refuse(wxString::Format(U("Объём дозы (%.2f мкл) меньше нуля.\nУстановите правильный объём дозы."), v.dose),
                      IDC_HT200_DOSE);
    if (v.dose > limits->maxDose)
        return Refuse(wxString::Format(U("Объём дозы (%.2f мкл) больше, чем возможно отобрать шприцем (%.2f)\n"
                                         "Уменьшите объём дозы."),
                                       v.dose, limits->maxDose),
                      IDC_HT200_DOSE);
    // The speed limits 0.1 and 100 become 10 and 10000 in SpeedUnits, well inside its 16 bits.
    if (v.aspSpeed < 0.1)
        return Refuse(wxString::Format(U("Скорость набора пробы (%.2f мкл/сек) очень маленькая\n"
                                         "Скорость набора пробы должна быль не менее 0.1 мл/сек."),
                                       v.aspSpeed),
                      IDC_HT200_ASP_SPEED);
    if (v.aspSpeed > 100)
        return Refuse(wxString::Format(U("Скорость набора пробы (%.2f мкл/сек) очень большая\n"
                                         "Скорость набора пробы должна быль не более 100 мл/сек."),
                                       v.aspSpeed),
                      IDC_HT200_ASP_SPEED);
    if (v.injSpeed < 0.1)
        return Refuse(wxString::Format(U("Скорость дозирования (%.2f мкл/сек) очень маленькая\n"
                                         "Скорость дозирования должна быль не менее 0.1 мкл/сек."),
                                       v.injSpeed),
                      IDC_HT200_INJ_SPEED);
    if (v.injSpeed > 100)
        return Refuse(wxString::Format(U("Скорость дозирования (%.2f мкл/сек) очень большая\n"
                                         "Скорость дозирования должна быль не более 100 мкл/сек."),
                                       v.injSpeed),
                      IDC_HT200_INJ_SPEED);
    if (Outside(v.preTime, 0, 99))
        return Refuse(
            wxString::Format(U("Время перед дозированием (%.2f сек) должно находиться в пределах от 0 до 99 сек."),
                             v.preTime),
            IDC_HT200_PRE_TIME);
    if (Outside(v.postTime, 0, 99))
        return Refuse(
            wxString::Format(U("Время внутри испарителя (%.2f сек) должно находиться в пределах от 0 до 99 сек."),
                             v.postTime),
            IDC_HT200_POST_TIME, true);
    // Looked at only while the prefill is ticked. The dose already lies between 0 and maxDose
    // here, so the syringe's limit bounds the prefill as well.
    if (v.prefill && (v.prefillVolume < 0 || v.prefillVolume > v.dose))
        return Refuse(wxString::Format(U("Объём предварительного заполнения (%.2f мкл) больше, чем объём дозы (%.2f)\n"
                                         "Уменьшите объём предварительного заполнения."),
                                       v.prefillVolume, v.dose),
                      IDC_HT200_PREFILL_VOLUME);
    // 1439 is 23 hours 59 minutes, the most that the split into hours and minutes in ToParams
    // yields without reaching hour 24.
    if (Outside(v.holdMinutes, 0, 1439))
        return Refuse(
            wxString::Format(U("Время выдержки (%d сек) должно находиться в пределах от 0 до 1439 сек."), v.holdMinutes),
            IDC_HT200_HOLD_TIME);
    if (BadTemperature(v.ovenTemp))
        return Refuse(wxString::Format(U("Температура печки (%d сек) должна находиться в пределах от 40 до 150 сек. "
                                         "или равняться 0."),
                                       v.ovenTemp),
                      IDC_HT200_OVEN_TEMP);
    if (BadTemperature(v.syringeTemp))
        return Refuse(wxString::Format(U("Температура шприца (%d сек) должна находиться в пределах от 40 до 150 сек. "
                                         "или равняться 0."),
                                       v.syringeTemp),
                      IDC_HT200_SYRINGE_TEMP);
    if (Outside(v.purgeMinutes, 0, 99))
        return Refuse(wxString::Format(U("Время продувки шприца (%d мин) должно находиться в пределах от 0 до 99 мин."),
                                       v.purgeMinutes),
                      IDC_HT200_PURGE_TIME);
    if (Outside(v.cycleMinutes, 0, 1439))
        return Refuse(wxString::Format(U("Время цикла анализов (%d сек) должно находиться в пределах от 0 до 1439 сек."),
                                       v.cycleMinutes),
                      IDC_HT200_CYCLE_TIME);
    // -1 links no instrument (a sampler added while none records); any other
    // index outside the list names a device that is not there.
    if (v.device < -1 || v.device >= limits->deviceCount)
        return Refuse(U("Выбор прибора для запуска анализа не верен\nПопробуйте выбрать другой прибор для записи."),
                      IDC_HT200_DEVICE);
    return std::nullopt;
}

// The list is built on the first call and kept for the life of the program, so callers may hold
// the reference.
const std::vector<int>& HT200SetupEdits() {
    static const std::vector<int> ids = [] {
        std::vector<int> all;
        for (const Edit& e : kEdits) all.push_back(e.control);
        return all;
    }();
    return ids;
}

wxString HT200SetupEditText(const HT200SetupValues& v, int control) {
    const Edit* e = FindEdit(control);
    if (!e) return wxString();
    return e->real ? FormatNoNegativeZero("%g", v.*e->real) : wxString::Format("%d", v.*e->whole);
}

// Checks only the form of the text; -5 is accepted here and left to ValidateHT200Setup. A control
// without a row changes nothing and is no refusal.
std::optional<HT200SetupRefusal> ReadHT200SetupEdit(HT200SetupValues& v, int control, const wxString& text) {
    const Edit* e = FindEdit(control);
    if (!e) return std::nullopt;
    double value = 0;
    const bool number = ParseTypedNumber(text, value);
    if (e->real) {
        if (!number) return Refuse(U("Введите число."), control);
        v.*e->real = value;
        return std::nullopt;
    }
    // The limits are tested before the cast because converting a double beyond the range of int is
    // undefined. Typing 2.5 fails the floor comparison, while 3.0 passes as 3.
    if (!number || value != std::floor(value) || value < INT_MIN || value > INT_MAX)
        return Refuse(U("Введите целое число."), control);
    v.*e->whole = static_cast<int>(value);
    return std::nullopt;
}

wxString HT200VolumeLimitText(double max) { return wxString::Format(U("мл (0-%.1f)"), max); }

// Status and parameters are copied by two separate calls, so they may stem from slightly different
// moments.
HT200LiveTexts HT200LiveTexts::Of(const HT200& driver) {
    const HT200::Status s = driver.GetStatus();
    const HT200::HT200Params p = driver.GetParams();
    HT200LiveTexts t;
    // Without a connection the status values are not shown: vialCode stays 0, timeLeft stays empty
    // and showTimeLeft false.
    if (!driver.IsConnected()) {
        t.mode = CSerialADC::NotConnectedText();
        t.vial = t.syringe = t.oven = "-";
        return t;
    }
    t.mode = driver.GetModeName();
    // The code is the sector in tens and the place within it in units: index 5 gives 11. The
    // sample name is looked up only for a code above 0.
    t.vialCode = HT200::VialCode(s.vialIndex);
    t.vial = t.vialCode <= 0 ? wxString("-")
                             : wxString::Format(U("Виала %02d, %s"), t.vialCode, driver.GetSampleName(s.vialIndex));
    // The set temperature comes first, then the reported one: "40/38" is a syringe still two
    // degrees short.
    t.syringe = wxString::Format("%d/%d", p.SyriCnTp, s.syringeTemp);
    t.oven = wxString::Format("%d/%d", p.FurnCnTp, s.ovenTemp);
    t.showTimeLeft = s.hoursLeft != 0 || s.minutesLeft != 0 || s.secondsLeft != 0;
    t.timeLeft = wxString::Format("%d:%02d:%02d", s.hoursLeft, s.minutesLeft, s.secondsLeft);
    return t;
}

// Each condition is read by its own call and may change right after, so the result of Start still
// has to be looked at.
bool HT200CanStart(const HT200& driver) {
    return driver.IsConnected() && driver.GetMode() == 1 && driver.GetStatus().deviceStatus == 13;
}
