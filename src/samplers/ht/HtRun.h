// The run of the HT liquid autosamplers (HT300, HT310L and HT3100A): their
// sample list, the status their replies tell, and the walk of a series
// through it. Start chooses the first vial in work; each injection then goes
// through the steps the driver gives (in which run state the run waits for
// what, what it does then and where it goes); the last step starts the
// linked channels and chooses the next injection (the far injector, the
// repeats, the next vial in work). Also the data of the commands, the
// status poll, the decoding of the replies to 3 and 17 and of the
// sampler's complaints, and the list's registry values.
//
// What differs between the samplers is what each driver says: its line,
// the order its pending commands go out in, its status poll, its steps and
// the names of its states, how it logs, and whether it walks its list once
// or cyclically (each injected vial unmarked), keeps a method and a number
// of injections per vial and names the vials a larger tray adds.
//
// The parameters of a run are answered before its sample is taken: the
// step that waits for the sampler to be idle also waits until its start's
// selection, stop and parameters (7, 10, 19) have their replies.
//
// A request the sampler refuses goes again (unless its complaint drops the
// pending commands) at most kMaxRefusals times in all. Where the driver
// says so, a request given up or dropped that way is a fault of the device
// that names it, and when it is one of the run's the run stops.
//
// A series starts only with its linked instrument there to record: Start
// refuses, with a message that names what is missing and where to choose
// it, a link to no device, to one not connected, or to one without the
// channels the injectors start (in use, where the run waits for that). An instrument that goes (disconnected,
// or gone from the list) during the series stops it at the next reply: the
// sampler is told to stop, and a line and a fault of the device ("Ошибка
// связи") say what happened and where the series stood. A series whose
// sampler falls silent ends the same way with the link (OnLinkLost). Either
// keeps what was done: the vials' marks stay as they are (a cyclic list has
// unmarked each vial as it was injected), and the current vial with its
// injection is told. A new series clears the faults of the last.
//
// Threads: the driver's reading thread sends every request, decodes the
// replies and steps the run. The window thread calls Start, Stop,
// QueueCommand, edits the sample list and the configuration and reads
// copies of the status. Run state, status, sample list and the
// configuration the reading thread reads are under the driver's lock
// (WithConfig); the pending-command set is atomic. The driver's lock is
// never held while the device manager's is taken or a command goes to the
// main window.
#pragma once
#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "samplers/ht/HtSampler.h"
#include "samplers/ht/HtConfig.h"

class CHtRun : public CHtSampler {
public:
    // One vial of the sample list.
    struct Vial {
        bool inWork = false;
        int repeat = 1;   // its own number of injections
        wxString name;
        wxString method;  // its own method, a method file's title
        bool operator==(const Vial&) const = default;
    };

    // The status block: the header of the last good reply and what the
    // replies to 3 and 17 told.
    struct Status : CHtHeader {
        uint8_t info17 = 0;
        double syringeVolume = 5.0;
        int capacity = 10;
        uint8_t ident[2] = {5, 1};
        wxString identText;
    };

    // The most vials a tray holds.
    static constexpr int kMaxSamples = 110;
    // The tries of a request the sampler refuses.
    static constexpr int kMaxRefusals = 3;
    // The device fault of a request the sampler would not take ("Ошибка ДАЖ").
    static constexpr int kFaultRefused = 45;

    // ---- CSerialADC ----------------------------------------------------------------
    // The configuration, every vial kept (also those a smaller tray hides
    // now), then the base values.
    void SaveSettings(const CRegKey& key) override;
    void LoadSettings(const CRegKey& key) override;
    double GetChannelRate(int) const override { return 10.0; }
    // The linked instrument moved in the device list or left it: the link follows.
    void OnDeviceListChanged(const CDeviceListChange& change) override;
    void TakeDefaultLink(int device) override;
    // The link is lost: a series in progress stops where it stood.
    wxString OnLinkLost() override;

    // ---- Window thread ----------------------------------------------------------
    // "Старт": from the first vial in work; a message and nothing else when
    // there is none, or when the linked instrument cannot record the series.
    void Start();
    // "Стоп".
    void Stop();
    void QueueCommand(int code) { m_pending.Add(code); }
    // The configuration itself: read on the window thread, which alone
    // changes it, or written before the reading thread runs.
    HT300UserConfig* GetUserConfig() { return m_config.get(); }
    // The configuration under the driver's lock, which the reading thread
    // holds while it reads it: the window thread's way to change it while
    // connected. f must not call the driver.
    template <class F>
    decltype(auto) WithConfig(F&& f) {
        std::lock_guard<std::mutex> lock(m_lock);
        return f(*m_config);
    }
    // The visible list (its size is the tray's, once the sampler told it).
    int GetSampleCount() const;
    Vial GetSample(int index) const;
    wxString GetSampleName(int index) const;
    void SetSampleName(int index, const wxString& name);
    void SetSampleMethod(int index, const wxString& method);
    void SetSampleRepeat(int index, int repeat);
    // In injector mode 3 an index of the second half stands for its first-half twin.
    bool IsSampleInWork(int index) const;
    void ToggleSampleInWork(int index);
    void SetSampleInWork(int index, bool inWork);
    Status GetStatus() const;
    int GetRunState() const;
    wxString GetRunStateName() const { return RunStateName(GetRunState()); }
    // The name of the device mode (status byte 1).
    virtual wxString GetModeName() const = 0;
    int GetInjector() const;
    int GetSamplePosition() const;
    // The injection of the current vial, from 1.
    int GetInjectionNumber() const;
    // The injections of the current vial.
    int GetRepeatCount() const;
    wxString GetCurrentSampleName() const;
    int GetCurrentIndex() const;
    bool IsIdle() const { return GetRunState() == 1; }
    // The number the window shows for the list's first vial.
    int FirstVialNumber() const { return m_traits.firstVialNumber; }

protected:
    // What a driver says of its list, its commands and its complaints.
    struct Traits {
        int listAfterReset = 10;           // the vials shown until the tray tells its size
        bool namedNewVials = false;        // vials the tray adds are named "Проба %i" (else unnamed)
        bool vialSettings = false;         // a vial's method and injections kept ("Method_%d", "Repeat_%d")
        bool cyclic = false;               // the list walked cyclically, each injected vial unmarked
        bool clearAllOnComplaint = true;   // any complaint drops the pending commands, else "cannot be done" alone
        bool paramsWhileIdle = false;      // 19, 7 and 6 go out only while the device mode is 0
        bool refusalIsFault = false;       // a request refused for good is a fault, and stops the run when the run's
        bool channelsInUse = true;         // the run waits for the injector's channels to be in use
        int firstVialNumber = 0;           // the number the window shows for the list's first vial
        std::vector<int> scanOrder;        // the order pending commands go out in
    };
    // The run as a step found it.
    struct Moment {
        int state = 0;
        int injector = 0;
        int mode = 0;          // the device mode of the last reply
        uint64_t since = 0;    // host time the state was entered
    };
    // In run state from, once when holds (asked outside the driver's lock),
    // act runs and then, unless the window thread changed the state
    // meanwhile, the run goes to `to` and the commands of queue are added.
    // To kNextInjection: the next injection's start (2), or idle (1) when
    // no injection is left.
    struct Step {
        int from;
        std::function<bool(const Moment&)> when;
        std::function<void(const Moment&)> act;
        int to;
        std::vector<int> queue;
    };
    static constexpr int kNextInjection = -1;

    CHtRun(std::unique_ptr<HT300UserConfig> config, Traits traits);
    // The driver's steps (its constructor gives them).
    void SetSteps(std::vector<Step> steps) { m_steps = std::move(steps); }

    // ---- What a driver says ---------------------------------------------------------
    virtual wxString RunStateName(int state) const = 0;
    // One line of the work log per flag of a complaint, with its text.
    virtual void LogComplaint(const char* text) = 0;
    // The driver's lock held: the run state changed.
    virtual void OnRunStateChanged(int state) { (void)state; }
    // A good reply, before it is decoded.
    virtual void OnReply(const ht::Reply& reply) { (void)reply; }
    // After the run's step on a good reply.
    virtual void AfterStep() {}
    // The driver's lock held: the injections of the current vial.
    virtual int RepeatCountLocked() const { return m_config->Repeat; }
    // The driver's lock held: a status poll is due now (it then counts as
    // sent): while the injection is awaited at once, else after the poll time.
    virtual bool PollDueLocked(uint64_t now);
    // The run state in which the injection is awaited (the last step's).
    int InjectionStateLocked() const;
    virtual void PollStatus() = 0;
    // Command 11 (manual wash) and 19 (run parameters), as the HT300 sends them.
    virtual void SendUserConfig();
    virtual void SendMethodParams();

    // ---- The parts the steps use ----------------------------------------------------
    // Device mode 0, and the start's selection, stop and parameters answered.
    bool IsIdleWithParameters(const Moment& m) const;
    // The linked device and the injector's channels, read under the driver's lock.
    samplers::LinkedChannels LinkOf(int injector) const;
    // The linked device is up and the injector's channels in use and free.
    bool AreLinkedChannelsFree(int injector) const;
    // The sample's data to the injector's channels.
    void PrepareLinkedChannels(int injector);
    // Their start commands.
    void StartLinkedChannels(int injector);
    uint8_t Mode() const;
    // The driver's lock held: the current vial, in the list's second half
    // for the far injector in injector mode 3.
    int SamplePositionLocked() const;

    // A new link: no line, a fresh status, the list at its size after a
    // reset, run state 0; then the link is started.
    void BeginLink();
    // The driver's lock held, as BeginLink starts the link: what the driver
    // resets beyond.
    virtual void OnLinkBegunLocked() {}
    // Driver's lock held: the pending set, the current vial, injection and
    // injector cleared; 3, 17 and 2 queued.
    void StartLinkLocked();
    void SetRunStateLocked(int state);

    mutable std::mutex m_lock;  // run state, status, sample list, current vial, the configuration
    std::unique_ptr<HT300UserConfig> m_config;
    Status m_status;
    std::vector<Vial> m_samples;  // every kept vial; the first m_nListSize are shown
    int m_nListSize = 0;
    int m_nRunState = 0;
    uint64_t m_nStateSince = 0;
    int m_nCurrent = 0;
    int m_nInjection = 0;
    int m_nInjector = 0;
    uint64_t m_nLastPoll = 0;

private:
    // A request the sampler would not take for good.
    struct Refusal {
        int command = 0;  // 0: none
        int errors = 0;   // error byte 1 of its last refusal
        int tries = 0;
        bool dropped = false;     // by the complaint itself, with the pending set
        bool runStopped = false;  // it was the run's: the run stopped
    };

    bool SendNextCommand() override;
    void OnFrame(const ht::Reply& reply) override;
    void OnPowerOn() override;
    // False: the reply holds fewer data bytes than its decoding reads.
    bool DecodeReply(const ht::Reply& reply, Refusal& refusal);
    // The driver's lock held: counts a refusal of a pending request; the
    // request given up (or dropped) for good when it is to be told.
    Refusal NoteRefusalLocked(int command, int errors, bool dropped);
    // Its line in the work log and the device's fault.
    void ReportRefusal(const Refusal& refusal);
    // The driver's lock held: a step of the run queues the command.
    bool IsRunCommandLocked(int command) const;
    // The channels the injector mode starts (both injectors' in modes 2 and 3).
    int InjectorsMaskLocked() const;
    // The driver's lock held: a series in progress goes idle; where it stood
    // and what became of the marks, a sentence for the fault. Empty when no
    // series was in progress.
    wxString StopSeriesLocked();
    // On a reply during the series (run state from): the linked instrument
    // has gone (gone: what happened); the series stops, the sampler is told
    // to, and the fault is raised.
    void StopForGoneInstrument(int from, const wxString& gone);
    void ResetLink();
    void RunStep();
    bool SelectNextSampleLocked();
    int HalfLocked() const;
    // The index a window's row stands for in injector mode 3.
    int MarkIndexLocked(int index) const;
    void ResizeLocked(int size);

    const Traits m_traits;
    std::vector<Step> m_steps;
    std::array<uint8_t, 32> m_refusals{};  // refusals in a row per pending command (driver's lock)
};
