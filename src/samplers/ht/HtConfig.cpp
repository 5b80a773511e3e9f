/*
 * Keeps the HT300 sampler's settings in the registry and packs them into the byte block of its
 * parameters. Load and Save use the same value names, and a value missing from the registry gets a
 * default in Load. Three settings hold two 4-bit numbers in one byte; the registry stores the
 * halves apart, while the block takes the byte whole.
 */
#include "samplers/ht/HtConfig.h"

#include <cmath>

#include "base/SettingsStore.h"

namespace {

uint32_t Read(const CRegKey& key, const char* name, uint32_t defaultValue) {
    return RegReadDword(key, wxString::FromUTF8(name), defaultValue);
}
void Write(const CRegKey& key, const char* name, uint32_t value) { RegWriteDword(key, wxString::FromUTF8(name), value); }

// Low byte first, whatever the byte order of the machine: 500 is 0x01F4 and is stored as F4 01.
// Writing single bytes also allows the odd offsets 23, 25 and 27 below.
void PutWord(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v & 0xFF);
    p[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

// One unit is a hundredth of x, rounded to tenths below 100 and to whole numbers from 100 on. So
// 12.34 gives 123 * 10 = 1230, and 123.4 gives 123 * 100 = 12300.
int HT300UserConfig::ToDeviceUnits(double x) const {
    if (x < 100.0) return static_cast<int>(std::floor(x * 10 + 0.5)) * 10;
    return static_cast<int>(std::floor(x + 0.5)) * 100;
}

// Fills bytes 0 to 28 of the caller's buffer and returns that same buffer. The offsets are fixed:
// a field changed from one byte to two would move all that follow.
uint8_t* HT300UserConfig::GetParamBlock(uint8_t out[kBlockSize]) const {
    out[0] = 9;
    out[1] = ISOENAB;
    out[2] = CLNCOUNT;
    out[3] = CLNMODE;
    PutWord(out + 4, PREVOL);
    PutWord(out + 6, POSVOL);
    out[8] = CLNSAMP;
    out[9] = BUBBLE;
    PutWord(out + 10, AspSpeed);
    PutWord(out + 12, EjeSpeed);
    PutWord(out + 14, VOLSAMP);
    PutWord(out + 16, VOLAIR);
    PutWord(out + 18, VOLFILL);
    out[20] = PRETIME;
    out[21] = POSTIME;
    out[22] = ISMode;
    PutWord(out + 23, ISSolv);
    PutWord(out + 25, ISAir);
    PutWord(out + 27, 0);
    return out;
}

void HT300UserConfig::Save(const CRegKey& key) const {
    Write(key, "IntStandartVial", IntStandartVial);
    Write(key, "PredSolvent", PredSolvent);
    Write(key, "PostSolvent", PostSolvent);
    Write(key, "HandWashSolvent", HandWashSolvent);
    RegWriteDouble(key, "HandWashVolume", GetHandWashVolume());
    Write(key, "HandWashCount", HandWashCount);
    Write(key, "DeviceIndex", DeviceIndex);
    Write(key, "StartChannelBits0", StartChannelBits[0]);
    Write(key, "StartChannelBits1", StartChannelBits[1]);
    Write(key, "Injectors", Injectors);
    Write(key, "Repeat", Repeat);
    Write(key, "AspSpeed", AspSpeed);
    // The low half of BUBBLE is the delay and the high half the strokes, so 0x21 is saved as delay
    // 1 and strokes 2.
    Write(key, "BUBBLE_delay", BUBBLE & 15);
    Write(key, "BUBBLE_strokes", BUBBLE >> 4);
    Write(key, "CLNCOUNT_post", CLNCOUNT >> 4);
    Write(key, "CLNCOUNT_pre", CLNCOUNT & 15);
    Write(key, "CLNMODE_post", CLNMODE >> 4);
    Write(key, "CLNMODE_pre", CLNMODE & 15);
    Write(key, "CLNSAMP", CLNSAMP);
    Write(key, "EjeSpeed", EjeSpeed);
    Write(key, "ISAir", ISAir);
    Write(key, "ISMode", ISMode);
    Write(key, "ISOENAB", ISOENAB);
    Write(key, "ISSolv", ISSolv);
    Write(key, "POSTIME", POSTIME);
    Write(key, "PRETIME", PRETIME);
    Write(key, "PREVOL", PREVOL);
    Write(key, "VOLAIR", VOLAIR);
    Write(key, "VOLFILL", VOLFILL);
    Write(key, "VOLSAMP", VOLSAMP);
}

void HT300UserConfig::Load(const CRegKey& key) {
    // These casts cut a stored number down to the field's width without a range check: 256 read
    // through u8 becomes 0.
    const auto u8 = [&](const char* name, uint32_t d) { return static_cast<uint8_t>(Read(key, name, d)); };
    const auto u16 = [&](const char* name, uint32_t d) { return static_cast<uint16_t>(Read(key, name, d)); };
    const auto i32 = [&](const char* name, uint32_t d) { return static_cast<int>(Read(key, name, d)); };
    IntStandartVial = i32("IntStandartVial", 9);
    PredSolvent = i32("PredSolvent", 0);
    PostSolvent = i32("PostSolvent", 0);
    HandWashSolvent = i32("HandWashSolvent", 0);
    SetHandWashVolume(RegReadDouble(key, "HandWashVolume", 0.0));
    HandWashCount = i32("HandWashCount", 0);
    DeviceIndex = i32("DeviceIndex", 0);
    StartChannelBits[0] = u8("StartChannelBits0", 1);
    StartChannelBits[1] = u8("StartChannelBits1", 2);
    Injectors = i32("Injectors", 0);
    Repeat = i32("Repeat", 3);
    // A value not stored keeps what the sampler holds from its construction,
    // within the pages' checks (1 to 100 ul/s), never a speed of 0.
    AspSpeed = u16("AspSpeed", AspSpeed);
    // Puts the halves together again, the reverse of Save. Masking with 15 keeps an oversized half
    // out of the other one; with neither value stored the result is 1 | 1 << 4 = 17.
    BUBBLE = static_cast<uint8_t>((u8("BUBBLE_delay", 1) & 15) | (u8("BUBBLE_strokes", 1) & 15) << 4);
    CLNCOUNT = static_cast<uint8_t>((u8("CLNCOUNT_pre", 1) & 15) | (u8("CLNCOUNT_post", 1) & 15) << 4);
    CLNMODE = static_cast<uint8_t>((u8("CLNMODE_pre", 0) & 15) | (u8("CLNMODE_post", 0) & 15) << 4);
    CLNSAMP = u8("CLNSAMP", 0);
    EjeSpeed = u16("EjeSpeed", 100);
    ISAir = u16("ISAir", 0);
    ISMode = u8("ISMode", 0);
    ISOENAB = u8("ISOENAB", 0);
    ISSolv = u16("ISSolv", 9);
    POSTIME = u8("POSTIME", 0);
    PRETIME = u8("PRETIME", 0);
    PREVOL = u16("PREVOL", 0);
    VOLAIR = u16("VOLAIR", 0);
    // 5 ul in the sampler's own units; the dose as constructed (1 ul), which
    // with the internal standard stays within a syringe of 5 ul.
    VOLFILL = u16("VOLFILL", static_cast<uint32_t>(ToDeviceUnits(5.0)));
    VOLSAMP = u16("VOLSAMP", VOLSAMP);
}
