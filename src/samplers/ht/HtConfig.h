// The user configuration of the HT liquid autosamplers (HT300, HT310L and,
// with its own additions, HT3100A): the run parameter block that command 19
// carries (volumes in hundredths of a microlitre on the HT300, tenths on the
// HT310L; speeds in hundredths of a microlitre per second) and the driver's
// own choices (linked instrument, its channels per injector, injector mode,
// repeats, solvents, manual wash). Stored as 30 registry values under the
// device's key.
#pragma once
#include <cstdint>

class CRegKey;

class HT300UserConfig {
public:
    static constexpr int kBlockSize = 29;

    HT300UserConfig() = default;
    virtual ~HT300UserConfig() = default;

    virtual void Save(const CRegKey& key) const;
    virtual void Load(const CRegKey& key);
    // Microlitres to device units: below 100 ul in 0.1 ul steps, from 100 ul
    // in 1 ul steps, expressed in hundredths.
    virtual int ToDeviceUnits(double microlitres) const;
    // Device units back to microlitres.
    virtual double FromDeviceUnits(int units) const { return units / 100.0; }

    void SetSampleVolume(double x) { VOLSAMP = Units16(x); }
    double GetSampleVolume() const { return FromDeviceUnits(VOLSAMP); }
    void SetPreWashVolume(double x) { PREVOL = Units16(x); }
    double GetPreWashVolume() const { return FromDeviceUnits(PREVOL); }
    void SetRinseVolume(double x) { VOLFILL = Units16(x); }
    double GetRinseVolume() const { return FromDeviceUnits(VOLFILL); }
    void SetPostWashVolume(double x) { POSVOL = Units16(x); }
    double GetPostWashVolume() const { return FromDeviceUnits(POSVOL); }
    void SetHandWashVolume(double x) { m_handWashVolume = Units16(x); }
    double GetHandWashVolume() const { return FromDeviceUnits(m_handWashVolume); }
    void SetIntStandardVolume(double x) { ISSolv = Units16(x); }
    double GetIntStandardVolume() const { return FromDeviceUnits(ISSolv); }
    // Microlitres per second.
    void SetAspirationSpeed(double x) { AspSpeed = static_cast<uint16_t>(static_cast<int>(x * 100)); }
    double GetAspirationSpeed() const { return AspSpeed / 100.0; }
    void SetInjectionSpeed(double x) { EjeSpeed = static_cast<uint16_t>(static_cast<int>(x * 100)); }
    double GetInjectionSpeed() const { return EjeSpeed / 100.0; }
    // Both nibbles (before and after the injection) take the value; the
    // getters read the one before.
    void SetWashCount(int n) { CLNCOUNT = static_cast<uint8_t>((n & 15) | (n & 15) << 4); }
    int GetWashCount() const { return CLNCOUNT & 15; }
    void SetWashMode(int m) { CLNMODE = static_cast<uint8_t>((m & 15) | (m & 15) << 4); }
    int GetWashMode() const { return CLNMODE & 15; }
    int GetBubbleDelay() const { return BUBBLE & 15; }
    int GetBubbleStrokes() const { return BUBBLE >> 4; }
    void SetBubbleDelay(int d) { BUBBLE = static_cast<uint8_t>((BUBBLE & 0xF0) | (d & 15)); }
    void SetBubbleStrokes(int s) { BUBBLE = static_cast<uint8_t>((BUBBLE & 15) | (s & 15) << 4); }
    // Bit of a channel in the mask of an injector (0 near, 1 far).
    bool GetChannelBit(int injector, int channel) const {
        return (StartChannelBits[injector & 1] >> (channel & 7) & 1) != 0;
    }
    void SetChannelBit(int injector, int channel, bool on) {
        uint8_t& m = StartChannelBits[injector & 1];
        m = static_cast<uint8_t>(on ? m | 1u << (channel & 7) : m & ~(1u << (channel & 7)));
    }
    // The 29 bytes of the block, 16-bit fields in the computer's order
    // (low byte first).
    uint8_t* GetParamBlock(uint8_t out[kBlockSize]) const;

    // The block.
    uint8_t ISOENAB = 0;
    uint8_t CLNCOUNT = 0x11;  // low nibble before, high after
    uint8_t CLNMODE = 0;
    uint16_t PREVOL = 0;
    uint16_t POSVOL = 0;
    uint8_t CLNSAMP = 0;
    uint8_t BUBBLE = 0x11;  // low nibble delay, high strokes
    uint16_t AspSpeed = 100;
    uint16_t EjeSpeed = 100;
    uint16_t VOLSAMP = 100;
    uint16_t VOLAIR = 0;
    uint16_t VOLFILL = 0;
    uint8_t PRETIME = 0;
    uint8_t POSTIME = 0;
    uint8_t ISMode = 0;
    uint16_t ISSolv = 9;
    uint16_t ISAir = 0;
    // After the block.
    int DeviceIndex = 0;
    uint8_t StartChannelBits[2] = {1, 2};
    int Injectors = 0;  // 0 near, 1 far, 2 both, 3 both with the list in halves
    int Repeat = 1;
    int IntStandartVial = 9;
    int PredSolvent = 0;
    int PostSolvent = 0;
    int HandWashSolvent = 0;
    int HandWashCount = 0;
    // Device units of the manual wash.
    uint16_t HandWashUnits() const { return m_handWashVolume; }

protected:
    uint16_t Units16(double x) const { return static_cast<uint16_t>(ToDeviceUnits(x) & 0xFFFF); }

private:
    uint16_t m_handWashVolume = 0;
};
