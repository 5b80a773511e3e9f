/*
 * Carries the settings of the HT setup pages between the driver's configuration and the values a
 * user edits, and words what the main page shows live. FromConfig fills a page's values,
 * ReadHTNumber takes typed text into one of them, the Validate functions judge the whole set, and
 * ToConfig writes it back. ToConfig checks no ranges itself, so validation has to come first. A
 * refusal carries its message and the control to focus; an empty optional means the value passed.
 */
#include "samplers/ht/HtPages.h"

#include <climits>
#include <cmath>

#include "base/NumberText.h"
#include "base/StringTable.h"
#include "samplers/ht/HtRun.h"

namespace {

HTPageRefusal Refuse(const wxString& text, int control) { return {text, control}; }

bool Outside(double v, double low, double high) { return v < low || v > high; }

// A volume strictly above the syringe's.
std::optional<HTPageRefusal> OverSyringe(const char* format, double volume, double syringe, int control) {
    // The format must take two real numbers, the volume first and the syringe second. A volume
    // equal to the syringe passes.
    if (volume > syringe) return Refuse(wxString::Format(U(format), volume, syringe), control);
    return std::nullopt;
}

// A speed outside 1..100 ul/s: the text of the side it leaves.
std::optional<HTPageRefusal> BadSpeed(double speed, const char* slow, const char* fast, int control) {
    if (speed < 1) return Refuse(wxString::Format(U(slow), speed), control);
    if (speed > 100) return Refuse(wxString::Format(U(fast), speed), control);
    return std::nullopt;
}

}  // namespace

HT300Setup1Values HT300Setup1Values::FromConfig(const HT300UserConfig& c) {
    HT300Setup1Values v;
    for (int injector = 0; injector < 2; ++injector)
        for (int channel = 0; channel < 4; ++channel) v.channels[injector][channel] = c.GetChannelBit(injector, channel);
    v.device = c.DeviceIndex;
    // The volume getters go through the virtual FromDeviceUnits, so this code also serves a
    // configuration that counts in other units than hundredths.
    v.dose = c.GetSampleVolume();
    v.injectors = c.Injectors;
    v.repeat = c.Repeat;
    v.postTime = c.POSTIME;
    v.preTime = c.PRETIME;
    v.aspSpeed = c.GetAspirationSpeed();
    v.injSpeed = c.GetInjectionSpeed();
    return v;
}

void HT300Setup1Values::ToConfig(HT300UserConfig& c) const {
    // Only channels 0 to 3 are written. SetChannelBit changes one bit at a time, so bits 4 to 7 of
    // each mask stay as they were.
    for (int injector = 0; injector < 2; ++injector)
        for (int channel = 0; channel < 4; ++channel) c.SetChannelBit(injector, channel, channels[injector][channel]);
    c.DeviceIndex = device;
    c.SetSampleVolume(dose);
    // -1 means that no injector mode was chosen; the stored one then stays.
    if (injectors >= 0) c.Injectors = injectors;
    c.Repeat = repeat;
    // The cast to int cuts the fraction, so 2.7 s is stored as 2. The result fits the byte because
    // ValidateHT300Setup1 admits only 0 to 99.
    c.POSTIME = static_cast<uint8_t>(static_cast<int>(postTime));
    c.PRETIME = static_cast<uint8_t>(static_cast<int>(preTime));
    c.SetAspirationSpeed(aspSpeed);
    c.SetInjectionSpeed(injSpeed);
}

HT300Setup2Values HT300Setup2Values::FromConfig(const HT300UserConfig& c) {
    HT300Setup2Values v;
    v.handWashCount = c.HandWashCount;
    v.handWashSolvent = c.HandWashSolvent;
    v.handWashVolume = c.GetHandWashVolume();
    v.isVial = c.IntStandartVial;
    v.isVolume = c.GetIntStandardVolume();
    v.bubbleStrokes = c.GetBubbleStrokes();
    v.bubbleDelay = c.GetBubbleDelay();
    v.postSolvent = c.PostSolvent;
    v.postVolume = c.GetPostWashVolume();
    v.preSolvent = c.PredSolvent;
    v.preVolume = c.GetPreWashVolume();
    v.rinseVolume = c.GetRinseVolume();
    v.useIS = c.ISOENAB != 0;
    v.washCount = c.GetWashCount();
    v.washMode = c.GetWashMode();
    return v;
}

void HT300Setup2Values::ToConfig(HT300UserConfig& c) const {
    if (handWashCount >= 0) c.HandWashCount = handWashCount;
    if (handWashSolvent >= 0) c.HandWashSolvent = handWashSolvent;
    // Volumes have no "not loaded" value as the choices do, so they are written in any case.
    // Values that were not filled by FromConfig first would set them to 0.
    c.SetHandWashVolume(handWashVolume);
    if (isVial >= 0) c.IntStandartVial = isVial;
    c.SetIntStandardVolume(isVolume);
    if (bubbleStrokes >= 0) c.SetBubbleStrokes(bubbleStrokes);
    if (bubbleDelay >= 0) c.SetBubbleDelay(bubbleDelay);
    if (postSolvent >= 0) c.PostSolvent = postSolvent;
    c.SetPostWashVolume(postVolume);
    if (preSolvent >= 0) c.PredSolvent = preSolvent;
    c.SetPreWashVolume(preVolume);
    c.SetRinseVolume(rinseVolume);
    c.ISOENAB = useIS ? 1 : 0;
    // The getter reads the low nibble, but the setter fills both. A CLNCOUNT of 0x21 is shown as 1
    // and written back as 0x11; the wash mode below behaves the same way.
    if (washCount >= 0) c.SetWashCount(washCount);
    if (washMode >= 0) c.SetWashMode(washMode);
}

// Stops at the first failure, so the user sees one message at a time: dose, aspiration speed,
// injection speed, the two times, then the instrument. The limits themselves are allowed, such as
// a speed of exactly 1 or 100 and a time of 0 or 99.
std::optional<HTPageRefusal> ValidateHT300Setup1(const HT300Setup1Values& v, double syringe, int deviceCount) {
    if (auto r = OverSyringe("Объём дозы (%.2f мкл) больше, чем объём шприца (%.2f)\nУменьшите объём дозы.", v.dose,
                             syringe, IDC_HT300_DOSE))
        return r;
    if (auto r = BadSpeed(v.aspSpeed,
                          "Скорость набора пробы (%.2f мкл/сек) очень маленькая\n"
                          "Скорость набора пробы должна быль не менее 1 мкл/сек.",
                          "Скорость набора пробы (%.2f мкл/сек) очень большая\n"
                          "Скорость набора пробы должна быль не более 100 мкл/сек.",
                          IDC_HT300_ASP_SPEED))
        return r;
    if (auto r = BadSpeed(v.injSpeed,
                          "Скорость дозирования (%.2f мкл/сек) очень маленькая\n"
                          "Скорость дозирования должна быль не менее 1 мкл/сек.",
                          "Скорость дозирования (%.2f мкл/сек) очень большая\n"
                          "Скорость дозирования должна быль не более 100 мкл/сек.",
                          IDC_HT300_INJ_SPEED))
        return r;
    if (Outside(v.preTime, 0, 99))
        return Refuse(wxString::Format(U("Время перед дозированием (%.2f сек) должно находиться в пределах от 0 до 99 сек."),
                                       v.preTime),
                      IDC_HT300_PRE_TIME);
    if (Outside(v.postTime, 0, 99))
        return Refuse(wxString::Format(U("Время внутри испарителя (%.2f сек) должно находиться в пределах от 0 до 99 сек."),
                                       v.postTime),
                      IDC_HT300_POST_TIME);
    // -1 links no instrument (a sampler added while none records); any other
    // index outside the list names a device that is not there.
    if (v.device < -1 || v.device >= deviceCount)
        return Refuse(U("Выбор прибора для запуска анализа не верен\nПопробуйте выбрать другой прибор для записи."),
                      IDC_HT300_DEVICE);
    return std::nullopt;
}

std::optional<HTPageRefusal> ValidateHT300Setup2(const HT300Setup2Values& v, double dose, double syringe,
                                                 bool standardAlways) {
    if (auto r = OverSyringe("Объём промывки перед дозированием (%.2f мкл) больше, чем объём шприца (%.2f мкл)\n"
                             "Уменьшите объём промывки перед дозированием.",
                             v.preVolume, syringe, IDC_HT300_PRE_VOLUME))
        return r;
    if (auto r = OverSyringe("Объём промывки пробой (%.2f мкл) больше, чем объём шприца (%.2f мкл)\n"
                             "Уменьшите объём промывки пробой.",
                             v.rinseVolume, syringe, IDC_HT300_RINSE_VOLUME))
        return r;
    if (auto r = OverSyringe("Объём промывки после дозирования (%.2f мкл) больше, чем объём шприца (%.2f мкл)\n"
                             "Уменьшите объём промывки после дозирования.",
                             v.postVolume, syringe, IDC_HT300_POST_VOLUME))
        return r;
    if (auto r = OverSyringe("Объём ручной промывки (%.2f мкл) больше, чем объём шприца (%.2f мкл)\n"
                             "Уменьшите объём ручной промывки.",
                             v.handWashVolume, syringe, IDC_HT300_HAND_VOLUME))
        return r;
    // Standard and sample are checked together against one syringe filling: 3 ul of standard with
    // a dose of 8 ul make 11 and are refused for a 10 ul syringe, though each alone would fit. The
    // focus goes to the standard's volume, since the dose is on the other page.
    const double sum = v.isVolume + dose;
    if ((standardAlways || v.useIS) && sum > syringe)
        return Refuse(wxString::Format(U("Объём внутреннего стандарта (%.2f мкл) вместе с объёмом пробы (%.2f мкл) "
                                         "составляет (%.2f мкл), что больше, чем объёма шприца (%.2f мкл)\n"
                                         "Уменьшите объём внутреннего стандарта или объём пробы."),
                                       v.isVolume, dose, sum, syringe),
                      IDC_HT300_IS_VOLUME);
    return std::nullopt;
}

// Each entry sets exactly one of the two member pointers, and that choice decides whether
// ReadHTNumber accepts fractions. The repeat count is the only whole number here. The table is
// built once and lives until the program ends, so callers may keep the reference.
const std::vector<HTPageEdit<HT300Setup1Values>>& HT300Setup1Edits() {
    using V = HT300Setup1Values;
    static const std::vector<HTPageEdit<V>> edits = {
        {IDC_HT300_DOSE, &V::dose, nullptr},          {IDC_HT300_REPEAT, nullptr, &V::repeat},
        {IDC_HT300_ASP_SPEED, &V::aspSpeed, nullptr}, {IDC_HT300_INJ_SPEED, &V::injSpeed, nullptr},
        {IDC_HT300_PRE_TIME, &V::preTime, nullptr},   {IDC_HT300_POST_TIME, &V::postTime, nullptr},
    };
    return edits;
}

// Holds the five volumes only. The choices of this page, such as solvents and counts, are not
// typed and so have no entry.
const std::vector<HTPageEdit<HT300Setup2Values>>& HT300Setup2Edits() {
    using V = HT300Setup2Values;
    static const std::vector<HTPageEdit<V>> edits = {
        {IDC_HT300_PRE_VOLUME, &V::preVolume, nullptr},   {IDC_HT300_RINSE_VOLUME, &V::rinseVolume, nullptr},
        {IDC_HT300_POST_VOLUME, &V::postVolume, nullptr}, {IDC_HT300_HAND_VOLUME, &V::handWashVolume, nullptr},
        {IDC_HT300_IS_VOLUME, &V::isVolume, nullptr},
    };
    return edits;
}

// %g drops trailing zeros: 10.0 is shown as 10 and 2.50 as 2.5.
wxString HTEditText(double value) { return FormatNoNegativeZero("%g", value); }

wxString HTEditText(int value) { return wxString::Format("%d", value); }

// When real is given the text is read as a real number and whole is ignored. The target is written
// only after the text has passed, so a refusal keeps the old value in the field. No range of the
// page is checked here; that is left to the Validate functions.
std::optional<HTPageRefusal> ReadHTNumber(const wxString& text, int control, double* real, int* whole) {
    double value = 0;
    const bool number = ParseTypedNumber(text, value);
    if (real) {
        if (!number) return Refuse(U("Введите число."), control);
        *real = value;
        return std::nullopt;
    }
    // A number typed with a zero fraction counts as whole, so 3.0 gives 3 while 2.5 is refused.
    // The comparison with INT_MIN and INT_MAX must come before the cast below, because converting
    // a double outside the range of int is undefined.
    if (!number || value != std::floor(value) || value < INT_MIN || value > INT_MAX)
        return Refuse(U("Введите целое число."), control);
    if (whole) *whole = static_cast<int>(value);
    return std::nullopt;
}

std::vector<wxString> HTVialChoiceTexts(const std::vector<wxString>& names) {
    std::vector<wxString> texts;
    for (size_t i = 0; i < names.size(); ++i) texts.push_back(wxString::Format(U("Виала %d, %s"), static_cast<int>(i), names[i]));
    return texts;
}

// Without a connection both state texts say so and the rest keeps its defaults: empty texts and
// position -1.
HTLiveTexts HTLiveTexts::Of(const CHtRun& driver) {
    HTLiveTexts t;
    if (!driver.IsConnected()) {
        t.runState = t.mode = CSerialADC::NotConnectedText();
        return t;
    }
    t.runState = driver.GetRunStateName();
    t.mode = driver.GetModeName();
    t.position = driver.GetSamplePosition();
    // The position is negative once a cyclic series has run out of marked vials, because
    // SelectNextSampleLocked then sets the current index to -1. Vial and injection stay empty in
    // that case.
    if (t.position >= 0) {
        // The position counts from 0 and the driver adds its own first number: position 4 is shown
        // as vial 5 when numbering starts at 1.
        t.vial = wxString::Format(U("Виала %d, %s"), t.position + driver.FirstVialNumber(), driver.GetCurrentSampleName());
        t.injection = wxString::Format(U("%d/%d, %s"), driver.GetInjectionNumber(), driver.GetRepeatCount(),
                                       U(driver.GetInjector() == 1 ? "дальний испаритель" : "ближний испаритель"));
    }
    return t;
}
