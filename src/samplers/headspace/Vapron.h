// The headspace vial sampler "ДРП-Вапрон Талверо" (kind 9). It has no port
// and no recording channels: it works through its host gas chromatograph
// (CVapronHost). Connecting it starts a mode thread that runs one step of
// the work-mode machine per second: six vials are incubated on the shaking
// drum, the needle is purged, a vial is pierced, pumped up and dosed from,
// and the host's linked channels start recording at the moment of dosing.
//
// Threads: the mode thread runs the steps; the settings window calls the
// operator requests and reads copies. Mode, run kind, vials, chosen vials
// and pending motions are under the driver's lock. A request that changes
// the mode only records it and returns: the mode thread carries it out at
// its next step, and it is the only one that waits for the crane block
// (a mode change waits, step by step, until the block is idle; the steps
// do nothing else meanwhile). The host is called with the driver's lock
// held, except for the start of the linked channels and the driver's own
// disconnection.
//
// The sampler's line is its host's: when the host's link is lost (its own
// driver ends it after its silence, with its fault) or the host is
// disconnected, the next step stops the sampler's work, disconnects it and
// raises its fault ("Ошибка связи") naming the host and what was done: the
// vials dosed keep their mark, the rest stay in work.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "devices/ConnectFailure.h"
#include "devices/DeviceKind.h"
#include "devices/SerialADC.h"
#include "samplers/headspace/VapronHost.h"

class CDeviceKinds;

// The run kinds the operator chooses.
enum VapronRunKind : int { VapronLoading = 0, VapronWork = 1, VapronBlowing = 2 };

// The work modes.
enum VapronMode : int {
    VapronDM_Begin = 0,
    VapronDM_Error = 1,
    VapronDM_Init = 2,
    VapronDM_Init2 = 3,
    VapronDM_Standby = 4,
    VapronDM_Incubation = 5,
    VapronDM_WaitUpload = 6,
    VapronDM_Upload = 7,
    VapronDM_WaitExpulsion = 8,
    VapronDM_WaitToNeedle = 9,
    VapronDM_ToNeedle = 10,
    VapronDM_WaitPumping = 11,
    VapronDM_WaitAnalyseEnding_ForOneDoza = 12,
    VapronDM_Pumping = 13,
    VapronDM_Blowing = 14,
    VapronDM_SwitchBlowingVial = 15,
    VapronDM_Doze = 16,
    VapronDM_WaitRelease = 17,
    VapronDM_TakeOutNeedle = 18,
};

// Host status codes beyond the mechanism's states 0 to 15.
enum VapronHostStatus : int {
    VapronHS_CraneSettings = 90,
    VapronHS_HostSettings = 91,
    VapronHS_NoHost = 100,
    VapronHS_NotQuarlen = 101,
    VapronHS_NotConnected = 102,
    VapronHS_NoCraneBoard = 103,
    VapronHS_CraneErrors = 104,
    VapronHS_Kran4Off = 105,
    VapronHS_BadDosingCrane = 106,
    VapronHS_DosingCraneNotExternal = 107,
    VapronHS_Kran4Type = 108,
};

class Vapron : public CSerialADC {
public:
    static constexpr int kVials = 6;
    static constexpr int kConnectThreadFailed = 99;
    // Connect: the host gas chromatograph is missing or not connected.
    static constexpr int kConnectNoHost = 98;
    // Vial flag bits.
    static constexpr int kWorking = 1;
    static constexpr int kAnalysing = 2;
    static constexpr int kDone = 4;
    // Pending motion bits.
    static constexpr int kMoveNeedle = 1;
    static constexpr int kMoveShaking = 2;
    static constexpr int kMoveToNeedle = 4;
    static constexpr int kMoveToArm = 8;
    // The least time between two motion commands.
    static constexpr uint64_t kMotionGapMs = 2000;

    struct VapronVial {
        int flags = 0;
        wxString name;
        int index = 0;
        double time = 0.0;  // seconds of incubation
        bool operator==(const VapronVial&) const = default;
    };

    // What the registry keeps and the setup page edits.
    struct Config {
        int hostIndex = 0;
        int craneIndex = 0;
        int startChannelBits = 1;
        int showInfo = 0;
        int dosesPerVial = 1;
        int onlyOnePumping = 1;
        double incubationMin = 20.0;
        double pumpingMin = 20.0;
        double purgeSec = 30.0;
        double dosingSec = 15.0;
        double cycleMin = 100.0;
        bool operator==(const Config&) const = default;
    };

    // What the settings window shows, copied in one go under the driver's lock.
    struct View {
        bool connected = false;
        int mode = VapronDM_Begin;
        int runKind = VapronLoading;
        int hostStatus = 0;   // as the last step computed it
        int freshStatus = 0;  // computed now from the host
        int loadVial = -1, blowVial = -1, dosingVial = -1;
        bool motionSettled = true;  // the last motion command is kMotionGapMs old or more
        std::array<VapronVial, kVials> vials;
        wxString progress;
        bool operatorNeeded = false;
        Config config;
    };

    // Makes the host access for a sampler (the program's over the gas
    // chromatograph driver, or a test's).
    using HostMaker = std::function<std::unique_ptr<CVapronHost>(Vapron& sampler)>;

    Vapron();
    ~Vapron() override;

    int GetKind() const override { return DeviceVapron; }
    double GetChannelRate(int) const override { return 10.0; }
    // Starts the mode thread: 0, kConnectThreadFailed, or kConnectNoHost
    // when the host gas chromatograph is missing or not connected (its
    // first step would end the link at once).
    int Connect() override;
    // After kConnectNoHost: the host's fault text.
    wxString GetConnectFailureText(const CConnectAttempts& attempts = CConnectAttempts()) const override {
        return m_connectFailure.Text(attempts);
    }
    void OnReceive(const uint8_t*, int) override {}
    void SaveSettings(const CRegKey& key) override;
    void LoadSettings(const CRegKey& key) override;
    // The linked instrument moved in the device list or left it: the link follows.
    void OnDeviceListChanged(const CDeviceListChange& change) override;
    void TakeDefaultLink(int device) override;

    // Before Connect.
    void SetHost(std::unique_ptr<CVapronHost> host) { m_host = std::move(host); }
    CVapronHost* GetHost() const { return m_host.get(); }
    void SetStepMs(uint64_t ms) { m_stepMs = ms; }

    // ---- The machine (the mode thread; tests call it one step at a time) ----
    void InitState();
    void Step();

    // ---- Tables ----
    static wxString GetModeName(int mode);
    static const char* GetModeId(int mode);
    static wxString GetStatusCodeText(int code);
    static wxString GetRunKindName(int kind);
    // The status from the host's inputs, first match wins.
    static int ComputeHostStatus(const CVapronHostInputs& in);
    static bool IsStatusError(int code) { return code >= 100 && code <= 108; }
    static bool IsMechanismBusy(int code) { return code <= 0 || (code > 5 && code != 15); }
    // The status text of a code; "Дозатор не подключён: подключите его вручную" while not connected.
    static wxString StatusText(bool connected, int code);
    // The long fault text of a code (106 names the dosing crane 1-based); "Нет ошибок" for no fault.
    static wxString HostProblemText(int code, int craneIndex);
    // The vial travels: it is the load or blow vial and the status tells a motion.
    static bool IsVialMoving(int vial, int loadVial, int blowVial, int status);

    // ---- Operator requests (window thread; they never wait) ----
    void SetRunKind(int kind);
    void OnVialClicked(int vial);
    void ToggleVialWorking(int vial);
    void SetVialName(int vial, const wxString& name);
    // Run kind 1 from Incubation with the longest-incubated eligible vial;
    // false, after the warning box, when no vial is eligible.
    bool StartSeries();
    void StopSeries();

    // ---- Reading (copies) ----
    int GetMode() const;
    int GetRunKind() const;
    int GetHostStatus() const { return m_hostStatus; }
    // The status text; "Дозатор не подключён: подключите его вручную" while not connected.
    wxString GetStatusText() const;
    wxString GetHostProblemText() const;
    wxString GetProgressText() const;
    bool IsOperatorNeeded() const;
    bool IsVialMoving(int vial) const;
    std::array<VapronVial, kVials> GetVials() const;
    int GetDosingVial() const;
    // The dosing vial's sample name; "??" without one.
    wxString GetDosingVialName() const;
    int GetLoadVial() const;
    int GetBlowVial() const;
    int GetPendingMotions() const;
    int GetDoseCounter() const;
    Config GetConfig() const;
    View GetView() const;
    void SetConfig(const Config& config);
    // A mode change waits for the crane block.
    bool IsModeChanging() const { return m_modeChanging; }

private:
    void ThreadProc();
    void InitStateLocked(bool enter);
    // Records m as the mode to enter and tries to enter it now.
    void SwitchModeLocked(int m);
    // Enters the pending mode when the crane block is idle; false while it waits.
    bool TryEnterLocked();
    void EnterLocked(int m);
    void ActLocked(std::unique_lock<std::mutex>& lock);
    void AccumulateVialTimesLocked(uint64_t now);
    bool SelectNextVialLocked();
    bool IsEligible(const VapronVial& v) const {
        return (v.flags & kWorking) && !(v.flags & (kAnalysing | kDone));
    }
    bool AnyEligibleLocked() const;
    bool IsDoseAllowedLocked(uint64_t now);
    void MotionStepLocked(uint64_t now);
    void StartLinkedChannels(std::unique_lock<std::mutex>& lock);
    bool IsOperatorNeededLocked() const;
    void PlayInfoSoundLocked();
    bool IsCraneBlockReadyLocked();
    // The host status computed now from the host (no host: VapronHS_NoHost).
    int HostStatusLocked() const;
    // The host exists and is connected (no host access: not).
    bool IsHostConnectedLocked() const;
    void Trace(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    uint64_t Now() const;
    wxString DosingVialNameLocked() const;
    // A series in progress ends where it stood: what its vials came to, a
    // sentence for the fault; empty outside a series.
    wxString SeriesStoppedLocked() const;

    std::unique_ptr<CVapronHost> m_host;
    std::atomic<uint64_t> m_stepMs{1000};

    mutable std::mutex m_lock;
    Config m_config;
    std::array<VapronVial, kVials> m_vials;
    int m_runKind = VapronLoading;
    int m_mode = VapronDM_Begin;
    int m_previousMode = VapronDM_Begin;
    int m_enterMode = -1;    // the mode a change waits to enter
    int m_requestMode = -1;  // asked for by the window, for the next step
    int m_dosingVial = -1, m_loadVial = -1, m_blowVial = -1, m_pendingVial = -1;
    int m_needlePosition = 0;
    int m_motions = 0;
    uint64_t m_accumulateTick = 0, m_lastMotionTick = 0, m_modeEntryTick = 0, m_pumpingTick = 0,
             m_purgeTick = 0, m_doseTick = 0, m_recordingTick = 0;
    std::string m_progress;  // UTF-8
    CConnectFailure m_connectFailure;  // why the last Connect failed
    bool m_soundPlayed = false;
    bool m_startLinkedDue = false;  // mode 16 was entered: the linked channels start
    int m_doseCounter = 0;
    std::atomic<int> m_hostStatus{0};
    std::atomic<bool> m_modeChanging{false};
};

// Registers kind 9 with the host access the program gives its samplers.
void RegisterVapron(CDeviceKinds& kinds, Vapron::HostMaker maker);
