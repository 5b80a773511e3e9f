// The fluorimeter (kind 12, "Флюорат"): one channel fed by the instrument's
// own stream of 4-byte readings, four per second, scaled to 0..1000. Its
// first data while the start window is open confirm the start; its silence
// ends the run. Single control characters start and stop it; a fixed
// sequence sets it up when a method is applied. It has no settings window.
//
// A reading: byte 0 has bit 7 set (the frame's mark) and carries value bit 21
// in its bit 2; bytes 1, 2 and 3 carry value bits 14..20, 7..13 and 0..6 in
// their low seven bits, each group in reversed order (bit 6 is the group's
// lowest value bit).
#pragma once
#include <cstdint>

#include "devices/DeviceKind.h"
#include "devices/SerialADC.h"

class CDeviceKinds;

class CFluorat : public CSerialADC {
public:
    static constexpr double kRate = 4.0;  // readings per second
    static constexpr uint32_t kFullScale = 0x3FFFFF;
    static constexpr uint8_t kStart = 0x0D;
    static constexpr uint8_t kStop = 0x1B;
    static constexpr uint8_t kSetUp[10] = {0x1B, 0x1B, 0x1B, 0x1C, 0x1C, 0x1C, 0x0D, 0x0D, 0x1B, 0x0D};

    CFluorat();
    ~CFluorat() override;

    // The 22-bit value of a reading (the mark of byte 0 is not checked).
    static uint32_t DecodeFrame(const uint8_t frame[4]);
    // Assembles the readings from the bytes as they come: a reading begins
    // with a byte whose bit 7 is set; the three after it are its, whatever
    // they are.
    class CReadings {
    public:
        // True when the byte completed a reading; value is then its value.
        bool Feed(uint8_t byte, uint32_t& value);

    private:
        uint8_t m_frame[4] = {0, 0, 0, 0};
        int m_nPos = 0;
    };
    // The value as the channel records it: v x 1000 / 0x3FFFFF.
    static double Scale(uint32_t value) { return value * 1000.0 / kFullScale; }

    double GetChannelRate(int channelIndex) const override;
    int GetKind() const override { return DeviceFluorat; }
    bool Init(int deviceIndex) override;
    void StartChannel(CADCChannel* channel) override;
    void StopChannel(CADCChannel* channel) override;
    void ApplyMethod(CADCChannel* channel) override;
    // The fluorimeter is silent until it measures: nothing to wait for.
    bool Probe() override { return true; }
    void OnReceive(const uint8_t* data, int count) override;
    // Silence after a confirmed start ends the run (kept); silence never
    // disconnects the fluorimeter.
    bool OnReadTimeout() override;
    bool StartReader() override;

private:
    void SendIfConnected(const uint8_t* bytes, int count);

    // The reader thread's own.
    CReadings m_readings;
    bool m_bRunConfirmed = false;
};

// Registers the fluorimeter's kind (the list of DeviceDrivers.cpp).
void RegisterFluorat(CDeviceKinds& kinds);
