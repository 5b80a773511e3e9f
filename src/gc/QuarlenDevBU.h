// The gas chromatograph's control board (bus address 124): it regulates the
// eight heated zones, reads the front-panel buttons, the discrete inputs and
// the door, shows the keypad's method choice on its display, closes the oven
// flap, reports thermostat faults in an error byte and remembers the bus
// addresses of the modules in its address stack.
//
// Threads: the status packets are stored and the per-packet work runs on the
// driver's receive thread; the registry, the texts and the settings pages'
// accessors run on the GUI thread. The values both sides touch are atomic;
// parameters go through the exchange queue and its lock.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include <wx/string.h>

#include "gc/ParamInDev.h"
#include "gc/ParamInDevStartStop.h"
#include "gc/QuarlenParts.h"
#include "gc/QuarlenTermostat.h"
#include "gc/QuarlenValves.h"

class CDeviceErrorList;
class CLogger;
class CRegKey;
class CSerialADC;

class CQuarlenParts::DevBU {
public:
    static constexpr uint8_t kAddress = 124;
    static constexpr int kButtons = 8;
    static constexpr int kStackSlots = 16;
    static constexpr int kDisplayBytes = 60;
    static constexpr uint8_t kNoKeypadChoice = 0xFF;
    // Parameter numbers the driver writes.
    enum : int {
        ParamLamps = 80,
        ParamRun = 8200,
        ParamStartCommand = 16368,
        ParamStopCommand = 16369,
        ParamIgnition = 8240,
        ParamKeypadMethod = 200,
        ParamMethodCount = 201,
        ParamDisplay = 300,
        ParamDiscreteModes = 340,
        ParamRelay = 169,
        ParamFlapPosition = 8232,
        ParamFlapFixed = 8233,
        ParamStream = 64,
        ParamStream2 = 65,
    };
    // Discrete input modes (two bits per input in parameter 340).
    enum : int { InputCrane = 0, InputCraneInverted = 1, InputButton = 2, InputDoor = 3 };
    // The display text while a channel records.
    static const char* const kRecordingWarning;

    // log: where the board's lines go (null: the program's work log). Shows
    // the first method file of the methods folder on the display.
    explicit DevBU(CLogger* log = nullptr);
    ~DevBU();
    DevBU(const DevBU&) = delete;
    DevBU& operator=(const DevBU&) = delete;

    // Before use: where the board's lines go.
    void SetLog(CLogger* log) { m_pLog = log; }

    // ---- Parameters ----
    void BindParams(ParamQueue* queue, int accessLevel);
    void DropUnsupportedParams(ParamQueue* queue);
    void LoadSettings(const CRegKey& key);
    void SaveSettings(const CRegKey& key);

    TermostatSet& GetZones() { return m_zones; }
    const TermostatSet& GetZones() const { return m_zones; }
    // The valve block built into the board.
    DevFlapBU& GetValveBlock() { return m_valves; }

    // ---- Values of the status packets (receive thread) ----
    void SetMains(double volts) { m_mains = volts; }
    double GetMains() const { return m_mains; }
    void SetFlapPosition(float percent) { m_flap = percent; }
    float GetFlapPosition() const { return m_flap; }
    void SetAtmosphericPressure(float kgfcm2) { m_atmosphere = kgfcm2; }
    float GetAtmosphericPressure() const { return m_atmosphere; }
    // The input byte of a status packet: button events from its changes;
    // slowStatus (type 4) takes all eight bits with the discrete inputs,
    // otherwise bits 0 and 1 only.
    void OnInputs(uint8_t bits, bool slowStatus);
    // The keypad's method index of a status packet.
    void OnKeypadIndex(uint8_t index, bool slowStatus);
    // The error byte: masks re-read, the change logged.
    void OnErrorByte(uint8_t byte, ParamQueue* queue);
    // After a type 4 packet: the column oven's fans by the firmware.
    void AfterSlowStatus();

    // ---- The per-packet work ----
    // Mains and error-byte faults.
    void ReportThermostatFaults(CDeviceErrorList& faults);
    // The keypad's method choice: display text, then the method applied to
    // the channels of the buttons pressed.
    void StepKeypad(CSerialADC& driver);
    // Holds the oven flap closed during analyses when asked; state: the
    // driver's operating state.
    void StepFlap(int state);

    // ---- Buttons and inputs ----
    bool IsButtonInMask(int button, int channel) const;
    int GetButtonMask(int button) const;
    void SetButtonMask(int button, int mask);
    bool AnyButtonEvent() const;
    int GetButtonEvent(int button) const;
    void ClearButtonEvents();
    // The discrete-input filter: 1 when input k's change makes an event.
    int InputEdge(int k, int oldBit, int newBit) const;
    // Input k's mode; 0 for every input once parameter 340 is dropped.
    int GetInputMode(int k) const;

    // ---- Board state ----
    void WriteLamps(int word) { m_lamps.SetInt(word); }
    // The zones' readiness; bit 0x8000 when not ready.
    bool AreZonesReady(uint32_t& bits) const;
    // Clears the error record, the lamps and the zones' frozen flags.
    void Clear();
    void RearmAddressStack();
    // Every parameter of the board's own table as it was bound: attempts 0,
    // pending unless a command, loaded again when it loads first.
    void ResetParams();
    int GetStackAddress(int slot) const;
    void SetStackAddress(int slot, int address);
    // 0 while the firmware version is unread, 5 below 0x701, else 8.
    int GetZoneCount() const;

    // ---- Identity ----
    int GetVersion() const { return m_version.GetInt(); }
    unsigned GetModificator() const { return static_cast<unsigned>(m_modificator.GetInt()); }
    bool IsVersionRead() const { return !m_version.IsPendingSet() && !m_version.IsFailed() && m_version.GetQueue(); }
    wxString GetVersionText() const;
    wxString GetSerialNumberText() const;
    wxString GetAddressText() const;
    wxString GetModificatorText() const;
    wxString GetInstrumentKindText() const;
    ParamInDev& GetVersionParam() { return m_version; }
    ParamInDev& GetModificatorParam() { return m_modificator; }
    ParamInDev& GetSerialParam() { return m_serial; }
    ParamInDev& GetZoneMaskParam(int i) { return m_zoneMasks[static_cast<size_t>(i)]; }
    ParamInDev& GetDiscreteModesParam() { return m_discreteModes; }
    // The cooling system's pump (198) and compressor (199) modes.
    ParamInDev& GetPumpForcedParam() { return m_pumpForced; }
    ParamInDev& GetCoolerForcedParam() { return m_coolerForced; }

    // ---- Parameters the driver writes ----
    ParamInDev& GetRunParam() { return m_run; }
    ParamInDev& GetIgnitionParam() { return m_ignition; }
    ParamInDev& GetRelayParam() { return m_relay; }
    ParamInDev& GetStreamParam(int i) { return i == 0 ? m_stream : m_stream2; }
    ParamInDevStartStop& GetStartCommand() { return m_startCommand; }
    ParamInDevStartStop& GetStopCommand() { return m_stopCommand; }
    ParamInDev& GetFlapPositionParam() { return m_flapPosition; }
    ParamInDev& GetFlapFixedParam() { return m_flapFixed; }
    ParamInDev& GetDisplayParam(int i) { return m_display[static_cast<size_t>(i)]; }
    ParamInDev& GetKeypadMethodParam() { return m_keypadMethod; }
    // The instrument-type word (parameter 170): not 0 for an instrument without flames.
    ParamInDev& GetInstrumentTypeParam() { return m_instrumentType; }
    const ParamInDev& GetInstrumentTypeParam() const { return m_instrumentType; }
    // The keypad's method choice under way; kNoKeypadChoice when none.
    int GetKeypadChoice() const { return m_keypadChosen; }
    // The last error byte of the status packets.
    int GetLastErrorByte() const { return m_errorByte; }
    // Lamps of their own for the analyses of channels 1-3.
    bool HasAnalysisLamps() const { return (GetModificator() & 0x400) != 0 && GetVersion() >= 0x1303; }
    ParamInDev& GetMethodCountParam() { return m_methodCount; }
    // The option "Tкол < Tдет" (parameter 174): the column oven stays below
    // the detectors.
    ParamInDev& GetColumnBelowDetectorParam() { return m_columnBelowDetector; }
    // The board of the start sources "Кнопка 1" to "Кнопка 3".
    bool SupportsFeature() const { return HasAnalysisLamps(); }

    // ---- Registry values ----
    int GetIgnitionAttempts() const { return m_popytPodzh; }
    void SetIgnitionAttempts(int n) { m_popytPodzh = n; }
    int GetCloseDoorFlag() const { return m_closeDoor; }
    void SetCloseDoorFlag(int on) { m_closeDoor = on; }
    // The ignition attempt under way (0-based), for the state text.
    int GetIgnitionAttempt() const { return m_ignitionAttempt; }
    void SetIgnitionAttempt(int n) { m_ignitionAttempt = n; }

    // Writes the text, as code page 1251 cut or padded with blanks to 60
    // bytes, into parameters 300-314.
    void SetDisplayText(const wxString& text);

private:
    // The n-th method file's title (0-based); empty when there are fewer.
    static wxString MethodTitle(int n, int* count = nullptr);
    void ReportErrorByte(CDeviceErrorList& faults, uint64_t now);
    // The parameters of the board's own table.
    std::vector<ParamInDev*> OwnParams();
    CLogger& Log() const;

    std::atomic<CLogger*> m_pLog;
    TermostatSet m_zones;
    DevFlapBU m_valves;

    std::atomic<double> m_mains{220.0};
    std::atomic<bool> m_bMainsFault{false};
    std::atomic<uint64_t> m_lastMainsFault{0};
    std::atomic<float> m_flap{0.0f};
    std::atomic<float> m_atmosphere{0.0f};

    // The error record.
    std::atomic<int> m_errorByte{0};
    std::atomic<uint64_t> m_errorTime{0};
    std::atomic<bool> m_errorChanged{false};

    std::atomic<int> m_lastInputs{0};
    std::array<std::atomic<int>, kButtons> m_buttons{};
    std::array<std::atomic<int>, kButtons> m_buttonMasks{};

    // The keypad's method choice.
    std::atomic<int> m_keypadChosen{kNoKeypadChoice};
    std::atomic<int> m_keypadLast{kNoKeypadChoice};
    std::atomic<bool> m_choiceChanged{false};
    std::atomic<bool> m_choiceFinished{false};

    std::atomic<int> m_initDiskret{0};
    std::atomic<int> m_popytPodzh{5};
    std::atomic<int> m_closeDoor{0};
    std::atomic<int> m_ignitionAttempt{0};

    // The flap closing (receive thread).
    bool m_flapRunning = false;
    int m_flapCommand = 0;

    ParamInDev m_lamps;
    ParamInDev m_run;
    ParamInDevStartStop m_stopCommand;
    ParamInDevStartStop m_startCommand;
    ParamInDev m_ignition;
    ParamInDev m_operatingTime;
    std::array<ParamInDev, kStackSlots> m_stack;
    ParamInDev m_keypadMethod;
    ParamInDev m_methodCount;
    std::array<ParamInDev, kDisplayBytes / 4> m_display;
    ParamInDev m_instrumentType;
    ParamInDev m_hardware;
    ParamInDev m_discreteModes;
    ParamInDev m_relay;
    ParamInDev m_modificator;
    ParamInDev m_version;
    ParamInDev m_serial;
    std::array<ParamInDev, 3> m_zoneMasks;
    ParamInDev m_flapPosition;
    ParamInDev m_flapFixed;
    ParamInDev m_pumpForced;
    ParamInDev m_coolerForced;
    ParamInDev m_stream;
    ParamInDev m_stream2;
    ParamInDev m_columnBelowDetector;
};
