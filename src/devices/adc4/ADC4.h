// The two-channel ADC boxes on a serial port. CADC4 (kind 2, "Талверо
// Брамол") is the plain box: two 24-bit channels in millivolts, a sign
// inversion per channel, a millivolt range the box reports, and two start
// inputs that start, confirm and stop runs. CADC4_1 (kind 3, "Талверо
// КД+АЦП") is the box with a conductivity detector: the same frames scaled
// otherwise, and the detector's offset and temperature sent by a command
// thread. Both deliver ten points a second on their two channels.
//
// Threads: the reader decodes the frames, feeds the channels and handles the
// start inputs (its start and stop commands wait for the GUI thread, naming
// the device, so a disconnect releases them). The command thread of CADC4_1
// writes the command when one is pending; it waits on the host's clock and
// leaves once the link ends. The GUI thread sets the inversion, the button
// actions and the detector's values; the reader reads them as atomics, and
// the command is built and taken under one lock, so it never goes out torn.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

#include "devices/SerialADC.h"
#include "devices/adc4/Adc4Frame.h"
#include "method/blocks/DeviceKindId.h"

class CDeviceKinds;

class CADC4 : public CSerialADC {
public:
    static constexpr int kChannels = 2;
    static constexpr double kRate = 10.0;
    // Full scale of a reading, mV, at range factor 1.
    static constexpr double kFullScale = 10850.0;
    // The range factor of a channel in the millivolt range.
    static constexpr float kMillivoltRange = 1.0f / 270.0f;
    // A start input stops a run only after this much of it (min) ...
    static constexpr double kMinRunBeforeStop = 0.1;
    // ... and starts none within this long (ms) after a stop it made.
    static constexpr uint64_t kRestartPauseMs = 5000;
    // The probe: the rates tried, the bytes and the time (ms) per rate.
    static constexpr int kProbeRates[2] = {2400, 9600};
    static constexpr int kProbeMaxBytes = 700;
    static constexpr uint64_t kProbeMs = 1000;

    CADC4();
    ~CADC4() override;

    void SaveSettings(const CRegKey& key) override;
    void LoadSettings(const CRegKey& key) override;
    double GetChannelRate(int) const override { return kRate; }
    int GetKind() const override { return DeviceBramol; }
    bool Init(int deviceIndex) override;
    void StartChannel(CADCChannel*) override {}
    // Looks for frames at 2400, then 9600 baud; the port stays at the rate they came at.
    bool Probe() override;
    void OnReceive(const uint8_t* data, int count) override;
    // Silence ends the link.
    bool OnReadTimeout() override { return false; }
    bool StartReader() override;

    // Channel index 0 or 1; other indices read 0 and are ignored when set.
    int GetInvert(int channel) const;
    void SetInvert(int channel, int invert);
    int GetButtonAction(int input) const;
    void SetButtonAction(int input, int channel);
    // 1 or kMillivoltRange for channel 0 or 1; 10 for any other index.
    float GetRangeFactor(int channel) const;

protected:
    // A whole frame, on the reader thread.
    virtual void OnFrame(const adc4::Frame& frame);
    // The closing edges of the start inputs in the frame.
    void TakeInputs(const adc4::Frame& frame);
    // Starts, confirms or stops the channels the inputs that closed act on.
    void OnStartInput();
    // The port at the rate: 8N1, raw, DTR on, RTS off, no flow control;
    // tried 11 times.
    bool SetBaudRate(int rate);

private:
    // heard: the bytes received at the rate are added to it.
    bool ProbeAt(int rate, int& heard);

    adc4::CFrameAssembler m_assembler;  // the reader's
    bool m_bInputEvent[kChannels] = {false, false};
    bool m_bInputState[kChannels] = {false, false};
    std::atomic<float> m_fRange[kChannels] = {1.0f, 1.0f};
    std::atomic<int> m_nInvert[kChannels] = {0, 0};
    std::atomic<int> m_nButtonAction[kChannels] = {0, 1};
    // Per channel: the host time of the last stop a start input made, if any.
    std::atomic<uint64_t> m_nStopTick[kChannels] = {0, 0};
    std::atomic<bool> m_bStopped[kChannels] = {false, false};
};

class CADC4_1 : public CADC4 {
public:
    // Full scale of a reading, mV; channel 0 reads ten times more.
    static constexpr double kFullScale = 11000.0;
    static constexpr double kChannel0Gain = 10.0;
    // The command thread's pause between looks at the pending command (ms).
    static constexpr uint64_t kCommandPeriodMs = 1000;

    CADC4_1();
    // Disconnects first: the command thread is joined.
    ~CADC4_1() override;

    void SaveSettings(const CRegKey& key) override;
    void LoadSettings(const CRegKey& key) override;
    int GetKind() const override { return DeviceKdAdc; }
    // The reader, then the command thread; false (disconnected) when it cannot start.
    bool StartReader() override;

    int GetOffset() const { return m_nOffset; }
    void SetOffset(int offset) { m_nOffset = offset; }
    int GetTemperature() const { return m_nTemperature; }
    void SetTemperature(int temperature) { m_nTemperature = temperature; }
    int GetInvertAll() const { return m_nInvertAll; }
    void SetInvertAll(int invert) { m_nInvertAll = invert; }
    // Builds the command from the offset and temperature and marks it
    // pending: the command thread sends it soon.
    void BuildCommand();
    // The command as last built.
    adc4::Command GetCommand() const;

protected:
    void OnFrame(const adc4::Frame& frame) override;

private:
    void CommandThread();
    bool IsCommandPending() const;

    std::atomic<int> m_nOffset{1};
    std::atomic<int> m_nTemperature{20};
    std::atomic<int> m_nInvertAll{0};
    mutable std::mutex m_commandLock;  // the command and its pending flag
    adc4::Command m_command{};
    bool m_bPending = false;
};

// Registers kinds 2 and 3 (the list of DeviceDrivers.cpp).
void RegisterAdcBoxes(CDeviceKinds& kinds);
