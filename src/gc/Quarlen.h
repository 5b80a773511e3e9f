// The gas chromatograph driver: one serial line to the instrument's control
// board, which relays a bus of modules. The driver owns the whole model of
// the instrument (the control board with its zones, the module list, the
// mirrored parameters and their exchange queue, the autosampler attachment)
// and its eight recording channels:
// - channels 0-3 record detector modules 1-4 (module-list order), 20 points
//   a second, 80 on channel 0 in the fast single-channel mode; without a
//   module of that number a channel records the samples unscaled;
// - channels 4-7 record, once per status packet, the monitored value chosen
//   for each ("DopCHOut%d"), 5 points a second.
//
// Every packet the link hands over (OnReceive) is cut, checked and stored
// into the model: zones, mains, flap, inputs into button events, keypad,
// samples into the channels, monitored values, the reply to the exchange
// queue. Then the per-packet step runs (board faults, keypad, flap, the
// attachment's state) and the periodic status line.
//
// Threads: the device operations run on the GUI thread; packets are decoded
// on the receive thread. What the receive thread stores and others read
// (phase, state, fast mode, message bits, FX values, the board's values) is
// atomic; samples enter the channels through their own locked operations;
// parameters go through the exchange queue and its lock.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include <wx/string.h>

#include "devices/SerialADC.h"
#include "gc/PacketAssembler.h"
#include "gc/ParamQueue.h"
#include "gc/QuarlenDevBU.h"
#include "gc/QuarlenModulHost.h"
#include "gc/QuarlenModulList.h"
#include "gc/QuarlenParts.h"
#include "gc/QuarlenPlugAndPlay.h"
#include "gc/QuarlenRovel.h"

class CDeviceKinds;

class CQuarlen : public CSerialADC, public CQuarlenParts, public CQuarlenParts::ModulHost {
public:
    static constexpr int kChannels = 8;
    static constexpr int kDetectorChannels = 4;
    static constexpr int kMonitoredValues = 114;
    // The ignition time's bounds and the voltage up to which the shortest holds.
    static constexpr float kIgnitionMin = 0.4f;
    static constexpr float kIgnitionMax = 0.9f;
    static constexpr double kIgnitionLowVolts = 160.0;
    // The periodic status line, at most once per this many ms.
    static constexpr uint64_t kStatusLineSlowMs = 15 * 60 * 1000;
    static constexpr uint64_t kStatusLineFastMs = 30 * 1000;
    // kgf/cm2 into kPa.
    static constexpr double kKpaPerKgf = 98.0665;

    CQuarlen();
    ~CQuarlen() override;

    // ---- Device operations ----
    wxString GetTemperatureInfo() const override;
    wxString GetGasInfo() const override;
    wxString GetPressureInfo() const override;
    int GetState() const override { return m_state; }
    wxString GetStateText() const override;
    // The driver's values, then every module's in list order (once the
    // modules have their settings: see AreSettingsLoaded).
    void SaveSettings(const CRegKey& key) override;
    void LoadSettings(const CRegKey& key) override;
    double GetChannelRate(int channelIndex) const override;
    bool BeforeStart() override;
    int GetSyncChannels(int channelIndex) const override;
    int GetKind() const override { return m_kind; }
    void SetKind(int kind) override { m_kind = kind; }
    bool Init(int deviceIndex) override;
    void StartPreparation() override { m_board.GetRunParam().SetInt(0); }
    void OnChannelsChanged() override;
    int SwitchStream(int stream) override;
    bool CanViewChannel() const override { return m_bSettingsLoaded; }
    bool IsReadyDuringAnalysis() const override;
    wxString GetChannelName(int channelIndex) const override;
    void OnReceive(const uint8_t* data, int count) override;
    void Prepare() override;
    void SendSignal(int valueNumber) override;
    void SendAtmospherePressure() override;
    bool ClearKeyOnSave() const override { return false; }
    bool OnReadTimeout() override;
    int GetInQueueSize() const override { return 138; }
    int GetOutQueueSize() const override { return 10; }

    // ---- The link ----
    // The baud-rate probe: 19200, then 9600; the rate asked for is ignored.
    bool ConfigurePort(int baudRate) override;
    bool Probe() override { return true; }
    // The receive thread, the send thread, then the start of the exchange.
    bool StartReader() override;
    void Disconnect() override;
    // The start of the exchange (StartReader; the tests call it on a driver
    // fed by hand).
    void StartExchange();

    // ---- Operation ----
    void SetState(int state) override;
    void StartChannel(CADCChannel* channel) override;
    void StopChannel(CADCChannel* channel) override;
    wxString GetReadinessText() const override;
    // One step of the operating state machine (receive thread, after every
    // good packet).
    void StepStateMachine();
    // The readiness test; adds the not-ready bits it finds.
    bool CheckReady(uint32_t& notReady, bool checkFlame);
    bool IsFlameOk();
    // The not-ready bits of the last step.
    uint32_t GetNotReadyBits() const { return m_notReady; }
    // The word of the front-panel lamps as the state and the channels make it.
    int ComputeIndicatorWord() const;
    // The word last written into the lamps.
    int GetIndicatorWord() const { return m_lamps; }
    bool IsEconomyOn() const { return m_bEconomy; }
    // Where Disconnect files the instrument's composition once it is read
    // (none set: the module configuration store).
    void SetCompositionStore(std::function<void(const wxString&)> store) { m_compositionStore = std::move(store); }

    // ---- Methods (QuarlenApplyMethod.cpp) ----
    // Logs the method's start; with the channel's device-settings switch on
    // and a method name, keeps the name and applies the method's instrument
    // block; then state 1 in every case.
    void ApplyMethod(CADCChannel* channel) override;
    // Loads the method (a name that could leave the methods folder is
    // refused) and writes its instrument block into the instrument, without
    // the service page; then calls the reload hook. 1, or 0 when the method
    // cannot be read or holds no instrument block. Any thread.
    int ApplyMethodByName(const wxString& name);
    // The open settings sheet's reload, called after a method was applied,
    // on the thread that applied it (the hook must only post to its window);
    // an empty hook clears it. Set, cleared and called under one lock: once
    // the hook is cleared it is not running and is never called again.
    void SetReloadHook(std::function<void()> hook);

    // ---- The model ----
    DevBU& GetBoard() { return m_board; }
    const DevBU& GetBoard() const { return m_board; }
    ModulList& GetModules() { return m_modules; }
    const ModulList& GetModules() const { return m_modules; }
    ParamQueue& GetQueue() { return m_queue; }
    DopDevRovel& GetRovel() { return m_rovel; }
    DevFlap& GetBoardValveBlock() { return m_board.GetValveBlock(); }
    CGcPacketAssembler& GetAssembler() { return m_assembler; }

    // ---- What the modules read of the driver ----
    uint64_t GetAnalysisStartMs() const override { return m_analysisStartMs; }
    void SetAnalysisStartMs(uint64_t ms) { m_analysisStartMs = ms; }
    TermostatSet* GetTermostatSet() override { return &m_board.GetZones(); }
    ModulList* GetModulList() override { return &m_modules; }

    // ---- Monitored values (channels 4-7 and the monitoring page) ----
    wxString GetMonitorValueName(int index) const;
    // 0 for an index outside the table or a module that is absent.
    double GetMonitorValue(int index) const;
    // The monitored value of channel 4 + n (n 0-3).
    int GetMonitorSelection(int n) const;
    void SetMonitorSelection(int n, int index);

    // ---- Texts and commands ----
    // The periodic status line's text; notReady -1 leaves the bits out.
    wxString GetStatusLine(int64_t notReady) const;
    // Writes the status line now when its time has come (force: at once).
    void WriteStatusLine(bool force = false);
    wxString GetNotRespondingText() const;
    wxString GetDetectorValuesText() const;
    void SetDetectorSetting(int n, float value);
    float GetDetectorSetting(int n) const;
    // The ignition time from the mains voltage into every ignition board and
    // the board's ignition command; returns it (seconds).
    float UpdateIgnitionTime();
    // For the headspace sampler: the fourth crane of the first four-crane
    // block: its position, or 103 no block, 90 no fourth crane, 105 no
    // drive, 108 a drive that does not report positions, 104 moving.
    int GetKran4PositionCode() const;
    void SendBoardCommand() { m_board.GetRelayParam().SetInt(1); }
    void RestartExchange();
    // Plug-and-play as its callers run it (the settings command, the service
    // pages): the start line, the procedure with its window, then every
    // parameter exchanged again. 1 done, 0 aborted or failed.
    int RunPlugAndPlay(const wxString& startLine, const PlugAndPlayWindowFactory& createWindow);
    int RunPlugAndPlay(const wxString& startLine) { return RunPlugAndPlay(startLine, GetPlugAndPlayWindowFactory()); }
    PlugAndPlay& GetPlugAndPlay() { return m_pnp; }
    bool IsBoardVersionAbove2305() const { return m_board.GetVersion() > 2305; }
    // The fault list's report, as the device's text.
    wxString GetDeviceText() const { return GetErrorList().GetReport(); }
    // For the headspace sampler: the block of crane n has read its error
    // word and it is 0.
    bool IsKranBlockOk(int n) const;
    // For the settings sheet's checks: zone z's service maximum; 0 without the zone.
    float GetZoneServiceMaxTemp(int z) const;

    // ---- State of the instrument ----
    int GetPhase() const { return m_phase; }
    bool IsFastMode() const { return m_bFast; }
    void SetFastMode(bool fast) { m_bFast = fast; }
    uint16_t GetMessageBits() const { return m_messageBits; }
    float GetFx(int i) const { return i >= 0 && i < 4 ? m_fx[static_cast<size_t>(i)].load() : 0.0f; }
    int GetReadinessDelay() const { return m_readinessDelay; }
    void SetReadinessDelay(int seconds) { m_readinessDelay = seconds; }
    // What the driver has read of the instrument on this link: its status
    // (the measured temperatures, gas readings, detector signals, mains and
    // shutters are the instrument's own once a status packet has come), and
    // its composition (the modules of its bus, once the address stack has
    // been read). Neither is known before the link, nor after it has ended:
    // what the windows show of them until then is that nothing is known.
    bool IsStatusKnown() const { return m_bStatusKnown; }
    bool IsCompositionKnown() const { return m_bLinkUp && m_bFirstPassDone; }
    // The two flags of the start-up sequence.
    bool IsFirstPassDone() const { return m_bFirstPassDone; }
    void SetFirstPassDone(bool done) { m_bFirstPassDone = done; }
    bool AreSettingsLoaded() const { return m_bSettingsLoaded; }
    void SetSettingsLoaded(bool loaded) { m_bSettingsLoaded = loaded; }

protected:
    // The operating state (DeviceState) as the driver moves it.
    void SetOperatingState(int state) { m_state = state; }
    // The work after every good packet (receive thread): the state machine.
    virtual void StepAfterPacket();
    void StopDeviceThreads() override;
    // Where the start-up warnings go: posted to the GUI thread and shown
    // through the prompt service; the receive thread does not wait.
    virtual void ShowWarning(const wxString& text);

private:
    // ---- The link ----
    bool ApplyLine(uint32_t baud);
    // heard: the bytes received at the rate are added to it.
    bool ProbeAt(uint32_t baud, int& heard);
    void ReceiveLoop();
    void SendLoop();
    // Waits ms on the host's clock; false when the link ends first.
    bool SendPause(uint64_t ms);
    // Send thread: where the received byte stream ends now, the bytes still
    // waiting on the port included.
    uint64_t ReceivedStreamEnd();
    void RebuildModules(const std::array<int, 16>& stack);
    void ClearAllFaults();
    void StepStartUp();
    void DecideFastMode();
    void StoreComposition();
    // Every module's values under the device's key, in list order, once
    // the modules have their settings.
    void SaveModuleSettings(const CRegKey& key);
    // The same under the device's key in the device list's store (the link's end).
    void SaveModuleSettings();
    void SwitchFastMode(bool on);

    // ---- Operation ----
    void EnterState(int state, int old);
    void StepState(uint32_t& notReady);
    void StepIgnition(uint32_t& notReady);
    void StepConductivityDetectors(uint32_t& notReady);
    void StepZoneNames();
    void ReportFrozenZones();
    void StartButtons();
    bool AnyGasEconomyMode() const;
    void SetEconomy(bool on);
    void SetIgnitionMode(bool on, int step);
    bool FlameLost();
    int CountRecordingDetectorChannels(int first, int last) const;

    void OnPacket(const CGcPacket& packet);
    void StoreStatus(const CGcPacket& p, bool slowStatus);
    void StoreZones(const CGcPacket& p);
    // Samples of detector group g (4 samples, or 16 in the fast mode) into
    // channel g and detector module g + 1.
    void StoreSamples(const CGcPacket& p, int group, int count);
    void StoreMonitoredPoints();
    // Gas channels 0 to last - 1: the slots the packet carries.
    void StoreGas(const CGcPacket& p, int channels);
    wxString GetGasProgrammText(const GasChannel& channel) const;
    double GetZoneValue(int zone, bool power) const;

    DevBU m_board;
    ModulList m_modules;
    ParamQueue m_queue;
    DopDevRovel m_rovel;
    CGcPacketAssembler m_assembler;
    PlugAndPlay m_pnp;
    // The received byte stream: how many bytes the receive thread has taken
    // from the port, and how many of them it has fed to the assembler (at a
    // packet: where it ended).
    std::atomic<uint64_t> m_streamTaken{0};
    uint64_t m_streamFed = 0;

    std::atomic<int> m_kind{1};
    std::atomic<int> m_phase{0};
    std::atomic<int> m_state{StateStopped};
    std::atomic<bool> m_bFast{false};
    std::atomic<uint16_t> m_messageBits{0};
    std::atomic<bool> m_bFirstPassDone{false};
    std::atomic<bool> m_bSettingsLoaded{false};
    std::atomic<bool> m_bStatusKnown{false};
    std::array<std::atomic<int>, 4> m_monitor{};
    std::atomic<int> m_readinessDelay{10};
    std::array<std::atomic<float>, 4> m_fx{};
    std::atomic<uint64_t> m_exchangeStart{0};
    std::atomic<uint64_t> m_analysisStartMs{0};
    // The status line: written once at least, and when.
    std::atomic<bool> m_bStatusLineWritten{false};
    std::atomic<uint64_t> m_lastStatusLine{0};

    // The link: the receive and send threads start working once the
    // exchange has started; the send thread leaves when the link ends.
    std::atomic<bool> m_bExchangeStarted{false};
    std::atomic<bool> m_bStopSending{false};
    std::atomic<uint64_t> m_threadsStartMs{0};
    std::atomic<bool> m_bCompositionWarned{false};
    std::atomic<bool> m_bLinkUp{false};
    std::atomic<int> m_readerState{0};  // 0 not started, 1 running, 2 failed
    std::array<int, 16> m_storedStack{};  // the address stack the module list was built from
    std::function<void(const wxString&)> m_compositionStore;

    // Operation. A state change comes from the GUI thread and the receive
    // thread: one at a time.
    std::recursive_mutex m_stateLock;
    std::atomic<uint64_t> m_stateChangeMs{0};
    std::atomic<uint64_t> m_lastBreakMs{0};
    std::atomic<uint64_t> m_lastEconomyBreakMs{0};
    std::atomic<uint64_t> m_ignitionWindowMs{0};
    std::atomic<int> m_ignitionCounter{0};
    std::atomic<int> m_ignitionPhase{0};
    std::optional<uint64_t> m_recoveryDeadline;  // receive thread
    std::atomic<bool> m_bEconomy{false};
    std::atomic<bool> m_bEconomyAfterStart{false};
    // The channels whose bit in the pending stop command is still the one
    // the start of the exchange wrote for every channel. A run that starts
    // before that stop has gone out takes its bit back: the stop meant the
    // instrument's runs from before the link, not the one just begun.
    std::atomic<uint32_t> m_exchangeStopBits{0};
    std::atomic<uint32_t> m_notReady{0};
    std::atomic<uint32_t> m_lastLoggedNotReady{0};
    std::atomic<int> m_zoneCheck{-2};
    std::atomic<int> m_lamps{0};
    std::atomic<bool> m_lastEconomyReady{false};

    std::mutex m_reloadLock;
    std::function<void()> m_reloadHook;
};

// Registers kinds 0 and 1 (both this driver, told their kind).
void RegisterQuarlen(CDeviceKinds& kinds);
