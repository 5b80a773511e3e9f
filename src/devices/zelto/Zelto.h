// The spectrophotometric detector (kind 13, "Зелто"): one channel fed by the
// detector's stream of 39-byte frames, ten per second. A frame carries the
// signal (int32 LE / 1000), an event byte whose every change is one event,
// and the wavelength and division coefficient the detector works at. The
// driver keeps the two setpoints the settings window gives, resends the one
// that differs from what the detector reports, commands starts and stops,
// and turns events into start confirmations and stops.
//
// Frame: AB AB 00, byte 3 unread, signal at 4, event byte at 8, byte 9 the
// sum of bytes 0..8; wavelength at 22, coefficient at 30 (int32 LE), byte 38
// the sum of bytes 10..37 (sums modulo 256).
// Command: AB AB, code, parameter, value (16-bit LE), the sum of bytes 0..5.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>

#include "devices/DeviceKind.h"
#include "devices/SerialADC.h"

class CDeviceKinds;

class CZelto : public CSerialADC {
public:
    static constexpr double kRate = 10.0;
    static constexpr int kFrameSize = 39;
    // An event sooner than this after a commanded start does not stop the run.
    static constexpr uint64_t kStopGuardMs = 5000;
    // The command codes and the parameters of the set-value command.
    enum : uint8_t { CodeSetValue = 0x00, CodeStart = 0x03, CodeStop = 0x07 };
    enum : uint8_t { ParamWavelength = 1, ParamCoefficient = 2 };

    using Command = std::array<uint8_t, 7>;
    static Command MakeCommand(uint8_t code, uint8_t param = 0, uint16_t value = 0);

    CZelto();
    ~CZelto() override;

    double GetChannelRate(int channelIndex) const override;
    int GetKind() const override { return DeviceZelto; }
    bool Init(int deviceIndex) override;
    void StartChannel(CADCChannel* channel) override;
    void StopChannel(CADCChannel* channel) override;
    // A method applied: a pending event is forgotten.
    void ApplyMethod(CADCChannel* channel) override;
    void OnReceive(const uint8_t* data, int count) override;
    // Always 9600 baud, 8N1, DTR on, RTS off, no flow control.
    bool ConfigurePort(int baudRate) override;
    bool StartReader() override;

    // The setpoints (any thread): 0 takes what the detector reports.
    int GetWavelength() const { return m_nWavelength; }
    int GetCoefficient() const { return m_nCoefficient; }
    void SetSetpoints(int wavelength, int coefficient) {
        m_nWavelength = wavelength;
        m_nCoefficient = coefficient;
    }
    // What the detector reported last.
    int GetWavelengthReadback() const { return m_nWavelengthReadback; }
    int GetCoefficientReadback() const { return m_nCoefficientReadback; }

protected:
    // A frame whose header and sums are right.
    virtual void OnFrame(const uint8_t* frame);

private:
    void Send(const Command& command);
    void HandleEvent(CADCChannel& channel);
    void CheckSetpoints();

    // The reader thread's own.
    uint8_t m_frame[kFrameSize] = {};
    int m_nFramePos = 0;
    int m_nLastEvent = 0;
    bool m_bFirstFrame = true;
    bool m_bAlternate = true;

    std::atomic<bool> m_bEvent{false};      // cleared by ApplyMethod too
    std::atomic<uint64_t> m_nStartTick{0};  // the host's clock at the last commanded start
    std::atomic<int> m_nWavelength{0};
    std::atomic<int> m_nCoefficient{0};
    std::atomic<int> m_nWavelengthReadback{0};
    std::atomic<int> m_nCoefficientReadback{0};
};

// Registers the detector's kind (the list of DeviceDrivers.cpp).
void RegisterZelto(CDeviceKinds& kinds);
