// A gas chromatograph for the tests: the instrument's side of its serial bus
// on a pseudo-terminal. The test gives the slave's path to a port (as a
// "COM<n+1>" value under the port names' key); the instrument runs on a
// thread of its own behind the master end:
// - a control board (address 124) and a configurable set of modules, each
//   with its parameter store, prefilled per module type;
// - a stream of status packets (types 0/1, or 3 and 4 in the fast data
//   mode) with running sequence numbers and healthy values;
// - 10-byte requests, each answered exactly once, at once in a type 2
//   packet or in the next status packet's reply slot;
// - scripts: run phases after a start, inputs, keypad, error byte, mains,
//   sequence gaps, damaged packets, silence, a hang-up, noise while the
//   line is at the other rate, plug-and-play, answers held back.
// Time: in the real-time mode packets go out at their rate on the steady
// clock; in the fast-time mode every packet slot moves the instrument's
// clock by the packet interval and calls the test's callback with the step
// (a test ties it to CTestHost::Advance), pausing only briefly in real time.
// Every setter may be called while the instrument runs.
#pragma once
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace gcsim {

constexpr uint8_t kBoardAddress = 124;
constexpr uint8_t kBroadcastAddress = 40;

// Error codes of a reply.
enum ReplyError : int32_t {
    kNoExtraDevice = -1,
    kNoSuchParameter = -2,
    kBadChecksum = -4,
    kOutOfRange = -5,
    kNoAnswer = 1,  // the request goes unanswered
};

uint32_t FloatBits(float value);
float BitsFloat(uint32_t bits);
// The 8-bit sum of the bytes.
uint8_t Sum8(const uint8_t* data, size_t count);

// One module on the bus (the board included).
struct ModuleIdentity {
    uint8_t address = 0;  // type code * 4 + index; 0 for a module without an address yet
    uint8_t type = 0;     // type code (kept when the address is 0)
    uint32_t serial = 0;  // 24-bit serial number
    uint16_t firmware = 0x1500;
    uint32_t modificator = 0;
    // Plug-and-play: an addressed module enters the board's address stack
    // unless told not to (a new module at its factory address, type * 4); a
    // virtual module answers polls but no check; a stubborn one ignores a
    // check that carries another address.
    bool inStack = true;
    bool answersCheck = true;
    bool takesNewAddress = true;
};

// A request as the instrument received it.
struct ReceivedRequest {
    uint64_t atMs = 0;    // the instrument's clock
    uint8_t address = 0;  // bit 7 cleared
    uint16_t number = 0;  // bits 0-14
    bool write = false;
    uint32_t value = 0;
    bool checksumOk = true;
};

class CGcSimulator {
public:
    enum class ReplyMode { TypeTwo, StatusSlot };
    enum class Flame { Always, Never, AfterIgnition };
    struct RunPhase {
        uint8_t phase = 7;
        uint64_t ms = 0;  // 0: until the run stops
    };
    struct Peak {
        int channel = 0;   // detector channel 0-3
        double atSec = 0;  // from the start of the run
        double height = 0;
        double sigmaSec = 1.0;
    };

    // A board with firmware 0x1500 and no modules; the line at 19200 baud.
    CGcSimulator();
    ~CGcSimulator();
    CGcSimulator(const CGcSimulator&) = delete;
    CGcSimulator& operator=(const CGcSimulator&) = delete;

    const std::string& Path() const { return m_path; }
    void Start();
    // Ends the thread; the pseudo-terminal stays until the object goes.
    void Stop();

    // ---- Composition
    // ----------------------------------------------------------------- Sets the
    // board's identity and refills its store (before Start).
    void SetBoard(uint32_t serial, uint16_t firmware, uint32_t modificator, bool zoneNames = true);
    // Adds a module with a store prefilled for its type; an addressed module
    // enters the board's address stack (parameters 176-191).
    void AddModule(const ModuleIdentity& module);
    std::vector<ModuleIdentity> Modules() const;  // the board first

    // ---- Parameter store
    // ---------------------------------------------------------------
    void SetParam(uint8_t address, uint16_t number, uint32_t value);
    void SetParamFloat(uint8_t address, uint16_t number, float value) { SetParam(address, number, FloatBits(value)); }
    std::optional<uint32_t> Param(uint8_t address, uint16_t number) const;
    // The number answers with the error code from now on (-1, -2 or -5), or
    // not at all (kNoAnswer); 0 answers normally again.
    void SetParamError(uint8_t address, uint16_t number, int32_t code);
    void RemoveParam(uint8_t address, uint16_t number);
    // The parameter keeps its value whatever is written: a write is answered
    // with the value it holds (a board that does not take an entry).
    void SetParamReadOnly(uint8_t address, uint16_t number, bool readOnly);

    // ---- Stream
    // -------------------------------------------------------------------------
    void SetRate(int packetsPerSecond);  // status packets per second, 5 by default
    void SetFastData(bool on);           // types 3 and 4 instead of 0/1
    void SetStatusType(uint8_t type);    // 0 or 1
    void SetReplyMode(ReplyMode mode);
    // Replies leave no earlier than this long (instrument time) after their
    // request.
    void HoldReplies(uint64_t ms);
    // Fast time: each packet slot moves the instrument's clock by the packet
    // interval and calls advance with it; realPauseMs of real time pass
    // between slots. A null callback returns to real time.
    void SetFastTime(std::function<void(uint64_t)> advance, int realPauseMs = 5);
    // Fast time: the next slot also waits until the other end has read what
    // went out (up to the stuck limit), so that the reader never falls
    // behind by more than a packet however slow its thread runs. Only for a
    // reader that reads all the time: nobody reading stalls the stream.
    void SetReaderPaced(bool on);
    // In fast time, no packet slot comes while held: both clocks stand and
    // no status packet leaves, while requests are still read and answered.
    void HoldSlots(bool hold);
    void SetBaud(uint32_t baud);  // the instrument's line rate, 19200 or 9600

    // ---- Values and scripts
    // -------------------------------------------------------------------
    void SetPhase(uint8_t phase);                     // the phase outside a run
    void SetRunPhases(std::vector<RunPhase> phases);  // after a start: 7 until the stop by default
    void SetInputs(uint8_t bits);
    // The instrument's own start button: the inputs get the bits, and the
    // slot whose packet first carries them starts the instrument's run (its
    // peaks are timed from there) and holds the slots (HoldSlots) until the
    // test lets them go again, so that no instrument time passes before the
    // driver has taken the press in, however long a loaded machine takes.
    void PressStart(uint8_t bits);
    // Adds bits to the inputs while a run is between fromMs and toMs of its
    // instrument time: a press at a known moment of the run.
    void PressDuringRun(uint8_t bits, uint64_t fromMs, uint64_t toMs);
    void SetKeypad(uint8_t index);
    // The error byte with the zone masks of parameters 96, 97, 98.
    void SetErrorByte(uint8_t byte, uint32_t overheat = 0, uint32_t shortCircuit = 0, uint32_t openCircuit = 0);
    void SetMains(double volts);
    // Zone z (0-7) reports exactly this temperature from now on (a sensor's
    // reading the set point does not move); nullopt: its set point again.
    void SetZoneReading(int zone, std::optional<float> reading);
    void SetAtmosphere(double kgfcm2);
    // The oven flap (the shutters), percent in steps of 0.4: 0 closed, 100
    // open, 102 closing.
    void SetFlapPosition(double percent);
    // The extra values FX0-FX3 of the status packets (types 0 and 1 carry
    // the first three).
    void SetStatusFloats(const std::array<float, 4>& fx);
    void SetMessageBits(uint16_t bits);
    void SetFlame(Flame flame);
    // Without supply the gas regulators measure no flow with their valves wide open.
    void SetGasSupply(bool on);
    void SetBaseline(int channel, double value);
    void AddPeak(const Peak& peak);
    void SkipSequence(int count);    // the next packet's sequence number jumps by count
    void CorruptPackets(int count);  // the next count packets carry a wrong checksum
    // The same, the inputs set to bits in those packets alone (0 after them).
    void CorruptPacketsWithInputs(int count, uint8_t bits);
    void Silence(uint64_t ms);       // no packet and no reply for the slots of the next
                                     // ms (instrument time)
    void Hangup();                   // the master end closes as a pulled cable
    void HangupOnNextRequest();      // closes the master instead of answering the next
                                     // request
    bool HungUp() const;

    // ---- The electrometer's calibration stand
    // The electrometer at the address runs its stand once 1 is written into
    // its parameter 16 (0 stops it): each request of the status word (the
    // command 17) is answered with the next of the words, the last one
    // repeated; 0 while no run goes. Parameter 18 holds the number of words.
    void SetStand(uint8_t address, std::vector<uint32_t> words);

    // ---- Plug-and-play
    // ----------------------------------------------------------------------
    // Entered by a write of 16352 to the broadcast address, or here.
    void SetPlugAndPlay(bool on);
    bool PlugAndPlay() const;
    // The poll for number k holds the slots (HoldSlots) when it comes: the
    // procedure stays at its polling, every module before k found, until
    // the test lets the slots go.
    void HoldSlotsAtPoll(uint32_t k);

    // ---- What happened
    // ----------------------------------------------------------------------
    std::vector<ReceivedRequest> Requests() const;
    // Waits (within the peers' patience) until count requests came in; false when
    // they did not.
    bool WaitForRequests(size_t count) const;
    // Waits until count bytes came in while the line was at the other rate (and
    // were lost).
    bool WaitForIgnoredBytes(size_t count) const;
    // Waits until count status packets (types 0, 1, 3) have gone out.
    bool WaitForPackets(uint64_t count) const;
    uint64_t PacketsSent() const;
    uint64_t NowMs() const;
    bool Running() const;  // a run was started and not stopped
    int Ignitions() const;

private:
    struct Entry {
        uint32_t value = 0;
        int32_t error = 0;
    };
    struct Module {
        ModuleIdentity identity;
        std::map<uint16_t, Entry> params;
        bool found = false;  // assigned by plug-and-play: no longer answers polls
    };
    // An electrometer's calibration stand: its status words, whether it
    // runs, and the next word's place.
    struct Stand {
        std::vector<uint32_t> words;
        bool running = false;
        size_t at = 0;
    };
    struct Pending {
        uint64_t dueMs = 0;
        uint8_t slot[7] = {};
    };

    void Loop();
    void Fill(Module& module, bool zoneNames);
    Module* Find(uint8_t address);
    const Module* Find(uint8_t address) const;
    void UpdateStack();
    void OnBytes(const uint8_t* data, size_t count);
    void OnRequest(const uint8_t* frame, bool checksumOk);
    bool OnPlugAndPlay(const ReceivedRequest& r);
    void Answer(uint8_t address, uint16_t number, uint32_t value, bool error);
    void Slot();
    void BuildStatus(std::vector<uint8_t>& p);
    void BuildFast(std::vector<uint8_t>& p);
    void BuildSlow(std::vector<uint8_t>& p);
    void Send(std::vector<uint8_t>& packet);
    void FlushDueReplies(bool all);
    bool TakeReply(uint8_t* slot);
    void DoHangup();
    bool LineAtOurRate() const;
    // The other end has read everything written to it.
    bool ReaderCaughtUp() const;
    bool Silent();
    double Noise(double amplitude);
    float ZoneTemp(int zone);
    float OvenSetPoint() const;
    float Sample(int channel, double atMs);
    struct Gas {
        double flow = 0, valve = 0, inlet = 0, outlet = 0;
    };
    Gas GasAt(int slot);  // zeros for a slot no gas module owns
    uint8_t Phase() const;
    uint8_t Inputs() const;
    uint64_t IntervalMs() const { return 1000 / static_cast<uint64_t>(m_rate); }
    void Wake();
    // Runs the change under the lock and wakes the thread.
    template <class F>
    void Change(F change) {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            change();
        }
        Wake();
    }

    std::string m_path;
    int m_master = -1;
    int m_slave = -1;
    int m_wakeFd = -1;
    std::thread m_thread;
    bool m_bStop = false;

    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    std::vector<Module> m_modules;  // the board first
    std::vector<ReceivedRequest> m_requests;
    std::map<uint8_t, Stand> m_stands;                     // by address
    std::set<std::pair<uint8_t, uint16_t>> m_readOnly;  // address, number
    std::deque<Pending> m_pending;
    std::vector<uint8_t> m_in;
    std::deque<uint8_t> m_out;
    std::vector<Peak> m_peaks;
    double m_baseline[4] = {0, 0, 0, 0};
    std::mt19937 m_random{12345};

    int m_rate = 5;
    bool m_fastData = false;
    uint8_t m_statusType = 0;
    ReplyMode m_replyMode = ReplyMode::TypeTwo;
    uint64_t m_holdMs = 0;
    std::function<void(uint64_t)> m_advance;
    int m_fastPauseMs = 5;
    bool m_readerPaced = false;
    bool m_slotsHeld = false;
    uint32_t m_baud = 19200;

    uint8_t m_idlePhase = 0;
    std::vector<RunPhase> m_runPhases{{7, 0}};
    uint8_t m_inputs = 0;
    bool m_pressStart = false;
    struct Press {
        uint8_t bits = 0;
        uint64_t fromMs = 0, toMs = 0;
    };
    std::vector<Press> m_runPresses;
    bool m_releaseAfterCorrupt = false;
    uint8_t m_keypad = 0xFF;
    uint8_t m_errorByte = 0;
    double m_mains = 220.0;
    std::optional<float> m_zoneReading[8];
    double m_atmosphere = 1.033;
    uint8_t m_flap = 0;
    std::array<float, 4> m_fx{};
    uint16_t m_messageBits = 0;
    Flame m_flame = Flame::Always;
    bool m_gasSupply = true;
    bool m_lit = true;
    int m_ignitions = 0;
    int m_skip = 0;
    int m_corrupt = 0;
    bool m_silent = false;
    uint64_t m_silentUntil = 0;  // the last instrument time of the silence
    // A slot whose time the shared clock already shows but whose packet has not left:
    // a silence asked for meanwhile begins after it.
    bool m_slotInFlight = false;
    bool m_slotBeforeSilence = false;
    size_t m_ignored = 0;
    bool m_hangupRequested = false;
    bool m_hangupOnRequest = false;
    bool m_hungUp = false;
    bool m_pnp = false;
    std::optional<uint32_t> m_holdAtPoll;

    uint64_t m_nowMs = 0;      // the instrument's clock
    uint64_t m_realStart = 0;  // steady ms at Start, for the real-time mode
    uint64_t m_nextSlotMs = 0;
    uint64_t m_packets = 0;
    uint8_t m_sequence = 0;
    int m_slowCount = 0;
    bool m_running = false;
    uint64_t m_runStartMs = 0;
};

}  // namespace gcsim
