// The electrochemical detector with its detector and column thermostats
// (kind 8, "ЭХД+КД") on a serial port at 9600 baud. The detector streams
// 11-byte frames with a 24-bit signal, a measured temperature and, page by
// page, its own copy of every setting. The driver keeps the settings as
// detector codes; its control thread compares them with what the detector
// reports and writes each difference as 2-byte register writes. A small state
// machine, stepped after every frame, follows the detector from setting its
// parameters through heating to readiness; the detector's start button starts
// or stops runs. One recording channel.
//
// Threads: frames, the readbacks and the state machine run on the reader
// thread, the comparison and the writes on the control thread, the dialog's
// SetParam and the run's start and stop on the GUI thread. Settings,
// readbacks, state and the pending mask are atomics; the pending mask's bits
// are set and cleared atomically; a state and its tick change together under
// a lock, so that a step never undoes a state set meanwhile.
#pragma once
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>

#include "devices/DeviceKind.h"
#include "devices/SerialADC.h"

class CDeviceKinds;

class CEHD : public CSerialADC {
public:
    // The parameter numbers, which are also the bits of the pending mask.
    enum Param : int {
        ParWorkingVoltage = 1,
        ParCleaningVoltage = 2,
        ParRestorationVoltage = 4,
        ParDetectorTemp = 8,
        ParCleaningTime = 16,
        ParRestorationTime = 32,
        ParDelayTime = 64,
        ParMode = 128,
        ParRange = 256,
        ParAnalysis = 512,
        ParDetectorThermostat = 1024,
        ParColumnThermostat = 2048,
        ParColumnTemp = 4096,
    };
    static constexpr int kFrameSize = 11;
    static constexpr double kRate = 14.06;
    static constexpr double kTemperatureTolerance = 0.3;  // deg C
    // The raw-byte log is not written past this size.
    static constexpr long kRawLogLimit = 10000000;

    CEHD();
    // Disconnects first, then closes the raw-byte log.
    ~CEHD() override;

    int GetState() const override { return m_nState; }
    wxString GetStateText() const override;
    void SaveSettings(const CRegKey& key) override;
    void LoadSettings(const CRegKey& key) override;
    double GetChannelRate(int channelIndex) const override;
    int GetKind() const override { return DeviceEHD; }
    bool Init(int deviceIndex) override;
    void SetState(int state) override;
    void StartChannel(CADCChannel* channel) override;
    void StopChannel(CADCChannel* channel) override;
    void ApplyMethod(CADCChannel* channel) override;
    void OnStartDeferred(CADCChannel* channel) override { (void)channel; }
    void OnReceive(const uint8_t* data, int count) override;
    // State 0, the base reader and the control thread, channel 0 enabled.
    bool StartReader() override;

    // Any thread: a setting by its parameter number, clamped and coded as
    // the detector takes it (voltages +-2.5 V, temperatures 0 to 50 deg C,
    // times 0 to 800 ms in steps of 40 ms, the rest as integers).
    void SetParam(int param, double value);
    // The setting's value from its code; 0 for a number not known.
    double GetParam(int param) const;
    // The setting's detector code, and the detector's last readback of it
    // (-1 before the detector reported it).
    int GetCode(int param) const;
    int GetReadback(int param) const;
    // False while anything is pending; else whether the thermostats that
    // are on hold their setpoints within 0.3 deg C: which = 0 both, 8 the
    // detector's, 4096 the column's, any other number true.
    bool IsTemperatureReached(int which = 0) const;
    // The last signal value (mV) and the measured temperatures (deg C).
    double GetLastSignal() const { return m_lastSignal; }
    double GetDetectorTemperature() const { return m_measuredDetector * 100.0 / 4095.0; }
    double GetColumnTemperature() const { return m_measuredColumn * 100.0 / 4095.0; }
    bool GetDetectorThermostat() const { return GetCode(ParDetectorThermostat) != 0; }
    void SetDetectorThermostat(bool on) { SetParam(ParDetectorThermostat, on ? 1 : 0); }
    bool GetColumnThermostat() const { return GetCode(ParColumnThermostat) != 0; }
    void SetColumnThermostat(bool on) { SetParam(ParColumnThermostat, on ? 1 : 0); }
    bool GetInvert() const { return m_bInvert; }
    void SetInvert(bool invert) { m_bInvert = invert; }
    // The bits still to be written.
    int GetPending() const { return m_nPending; }
    // The register writes handed to the port so far: a write counts from
    // before its bytes go, one the port refused is taken back.
    int GetRegisterWrites() const { return m_nRegisterWrites; }

    // The signal's full scale (mV) for a mode and range.
    static double FullScale(int mode, int range);
    // The millivolts of a 24-bit reading at that full scale.
    static double SignalOf(uint32_t reading, double fullScale);
    // The bytes of a register write.
    static void RegisterBytes(int reg, int value, uint8_t out[2]);


private:
    static int IndexOf(int param);
    void DecodeFrame();
    // The state and its tick, with the state lock held.
    void EnterState(int state);
    void Step();
    bool StartButton();  // true when the press did something
    void ControlThread();
    void CompareReadbacks();
    // True when something was written.
    bool SendPendingChanges();
    void WriteRegister(int reg, int value);
    // Waits on the host's clock; false when the device disconnects.
    bool Pause(uint64_t ms);
    void WriteWord(int lowReg, int highReg, int code);
    void RawLog(uint8_t byte);
    void OpenRawLog();
    void CloseRawLog();

    static constexpr int kParams = 13;
    std::atomic<int> m_codes[kParams];
    std::atomic<int> m_readbacks[kParams];
    std::atomic<bool> m_bInvert{false};
    std::atomic<int> m_measuredDetector{819};
    std::atomic<int> m_measuredColumn{819};
    std::atomic<double> m_smoothedDetector{0};
    std::atomic<double> m_smoothedColumn{0};
    std::atomic<double> m_lastSignal{0};
    // The state and the tick it was entered at change together under the
    // state lock (set by the GUI and control threads, stepped by the reader).
    std::mutex m_stateLock;
    std::atomic<int> m_nState{0};
    std::atomic<uint64_t> m_nStateTick{0};
    std::atomic<int> m_nPending{0};
    std::atomic<int> m_nRegisterWrites{0};
    std::atomic<bool> m_bButton{false};
    // The reader thread has acted on the button held now: a press acts
    // once, however many frames report it held.
    bool m_bButtonTaken = false;
    std::atomic<uint64_t> m_nStopTick{0};
    uint8_t m_frame[kFrameSize] = {};
    int m_nPos = 0;
    // The raw-byte log: the reader thread writes it; it is opened before the
    // reader starts and closed after it ended.
    FILE* m_rawLog = nullptr;
    long m_nRawBytes = 0;
    uint64_t m_nLastFrameTick = 0;
};

// Registers the detector's kind (the list of DeviceDrivers.cpp).
void RegisterEHD(CDeviceKinds& kinds);
