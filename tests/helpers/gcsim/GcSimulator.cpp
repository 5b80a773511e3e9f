/*
 * Plays a gas chromatograph on the master side of a pseudo-terminal. One thread runs in time
 * slots: each slot builds measurement packets from the simulated state, and between slots requests
 * are read, recorded and answered from a parameter store kept per module. Time is the real clock,
 * or, once SetFastTime gives a callback, a simulated clock that moves one interval per slot. Tests
 * change the state through the setters and wait on a condition variable for packets and requests.
 * One lock guards the shared state; the thread lets go of it while it polls and while the callback
 * runs.
 */
#include "helpers/gcsim/GcSimulator.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "helpers/Patience.h"
#include "helpers/gcsim/RawPty.h"

namespace gcsim {

namespace {

constexpr auto kPatience = kStuckLimit;
// How long a reader-paced slot waits at most for the other end to read:
// only a reader that is really stuck (or gone) runs out of it.
constexpr uint64_t kReaderPatienceMs = kStuckMs;
// Applies in real time only: Send drops a whole packet that would take the queue past this size.
constexpr size_t kLineBuffer = 4096;  // what an unread line holds before bytes are lost

uint64_t SteadyMs() {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

speed_t ToSpeed(uint32_t baud) {
    switch (baud) {
        case 9600: return B9600;
        case 19200: return B19200;
        case 38400: return B38400;
        // A rate outside the three listed is treated as 19200, both when the line is opened and
        // when LineAtOurRate compares.
        default: return B19200;
    }
}

void Put16(std::vector<uint8_t>& p, size_t at, uint32_t v) {
    p[at] = static_cast<uint8_t>(v);
    p[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(std::vector<uint8_t>& p, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutFloat(std::vector<uint8_t>& p, size_t at, float v) { Put32(p, at, FloatBits(v)); }
// Rounds to the nearest whole unit and goes through a signed integer, so a small negative value
// keeps its two's complement form. A flow of 30.04 in units of 0.1 gives 300; -0.3 gives -3, which
// Put16 stores as FD FF.
uint32_t Scaled(double value, double unit) {
    return static_cast<uint32_t>(static_cast<int32_t>(std::lround(value / unit)));
}

}  // namespace

uint32_t FloatBits(float value) {
    // The bytes are copied because reading a float through an integer pointer would break the
    // aliasing rules.
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

float BitsFloat(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

uint8_t Sum8(const uint8_t* data, size_t count) {
    uint8_t sum = 0;
    for (size_t i = 0; i < count; ++i) sum = static_cast<uint8_t>(sum + data[i]);
    return sum;
}

CGcSimulator::CGcSimulator() {
    m_path = OpenRawPty(&m_master, &m_slave, ToSpeed(m_baud));
    // The thread reads and writes the master while it holds the lock. On a blocking descriptor a
    // full line would stop it there, along with each test that needs the lock.
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
    m_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // The control board is module 0 and must stay there: the oven, the error parameters and the
    // stack list are reached through m_modules[0].
    m_modules.push_back(Module{ModuleIdentity{kBoardAddress, 31, 0x123456, 0x1500, 0}, {}, false});
    Fill(m_modules[0], true);
}

CGcSimulator::~CGcSimulator() {
    // The thread is stopped first since it uses these descriptors. The master may already have
    // been closed by a hangup.
    Stop();
    if (m_master >= 0) close(m_master);
    close(m_slave);
    close(m_wakeFd);
}

void CGcSimulator::Start() {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_thread.joinable()) return;
    m_bStop = false;
    // Shifting the real start by the time already simulated lets the clock go on from where it
    // stood after a Stop, instead of jumping over the pause or back to 0.
    m_realStart = SteadyMs() - m_nowMs;
    m_nextSlotMs = m_nowMs + IntervalMs();
    m_thread = std::thread([this] { Loop(); });
}

void CGcSimulator::Stop() {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_thread.joinable()) return;
        m_bStop = true;
    }
    // Ends a poll that could otherwise last up to a second. The lock is free by now, as Loop needs
    // it to notice the stop flag before the join can return.
    Wake();
    m_thread.join();
    m_thread = std::thread();
}

void CGcSimulator::Wake() {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(m_wakeFd, &one, sizeof one);
}

// ---- Composition and store
// ----------------------------------------------------------------

void CGcSimulator::Fill(Module& m, bool zoneNames) {
    auto& p = m.params;
    // Filling starts from nothing, so values and error codes set earlier on this module are lost.
    // The read-only marks are kept elsewhere and stay.
    p.clear();
    auto set = [&](uint16_t n, uint32_t v) { p[n] = Entry{v, 0}; };
    auto setf = [&](uint16_t n, float v) { set(n, FloatBits(v)); };
    // A module with an address takes its type from it: address 65 gives 65 / 4 = 16, a gas
    // regulator. The given type counts only for a module whose address is still 0.
    const uint8_t type = m.identity.address ? static_cast<uint8_t>(m.identity.address / 4) : m.identity.type;
    m.identity.type = type;
    set(16380, m.identity.modificator);
    set(16381, m.identity.firmware);
    set(16383, (static_cast<uint32_t>(m.identity.address) << 24) | (m.identity.serial & 0xFFFFFF));
    switch (type) {
        case 31: {  // the control board
            for (uint16_t n :
                 {80, 8200, 8240, 173, 200, 201, 218, 340, 169, 96, 97, 98, 8232, 8233, 198, 199, 64, 65, 170, 174})
                set(n, 0);
            set(201, 0);
            set(200, 255);
            for (uint16_t n = 300; n <= 314; ++n) set(n, 0x20202020);
            for (uint16_t n = 176; n <= 191; ++n) set(n, 0);
            // The column oven's programme: T1 100 °C, isothermal.
            setf(8, 100.0f);
            // Parameters 24 to 27 are the ramp rates that OvenSetPoint reads. A first rate of 0
            // ends the programme after the first hold, which leaves the oven at 100.
            for (uint16_t n : {9, 10, 11, 12, 24, 25, 26, 27, 160, 216, 217}) set(n, 0);
            for (uint16_t n = 16; n <= 20; ++n) setf(n, 1.0f);
            static const uint32_t roles[8] = {16, 32, 48, 33, 49, 64, 5, 6};  // oven, evaporators, detectors, others
            const float temps[8] = {0, 200, 250, 200, 250, 150, 0, 0};
            for (uint16_t z = 0; z < 8; ++z) {
                // Zone 0 has no set point in this row: ZoneTemp takes the oven's from
                // OvenSetPoint, which starts from parameter 8.
                if (z > 0) setf(z + 32, temps[z]);
                setf(z + 40, 350.0f);
                // Without zone names, parameters 320 to 327 do not exist at all, and a request for
                // one is answered with the error for an unknown parameter.
                if (zoneNames) set(z + 320, roles[z]);
                set(z < 5 ? z + 192 : z + 197, 0);
                for (uint16_t base : {104, 112, 120, 128, 136, 152, 208}) set(z + base, 0);
                setf(z + 328, 100.0f);
                setf(z + 500, 450.0f);
                set(z + 8216, 0);
                set(z + 8224, 0);
            }
            for (uint16_t n = 1; n <= 4; ++n) set(n + 1000, 0);  // the built-in valve block
            for (uint16_t v = 0; v < 16; ++v)
                for (uint16_t base : {1011, 1031, 1051, 1071}) set(base + v, base == 1011 ? 2 : 0);
            break;
        }
        case 1:  // flame electrometer
            for (uint16_t n : {3, 5, 6, 9, 15, 16, 17, 18, 21}) set(n, 0);
            setf(9, 300.0f);
            break;
        case 2:  // conductivity detector amplifier
            for (uint16_t n : {1, 3, 4, 5, 6, 7, 9, 10, 14, 15, 16, 17, 18}) set(n, 0);
            setf(4, 400.0f);
            break;
        case 16:
        case 17: {  // gas regulator: two channels
            set(33, 0);
            set(36, 0);
            // The second channel repeats the first one's parameters 0x2000 higher; GasAt counts on
            // this offset when it looks up a flow.
            for (uint16_t base : {0, 0x2000}) {
                for (uint16_t off : {1, 5, 6, 10, 11, 12, 13, 14, 15, 16, 17, 28, 30, 34, 35, 40, 43, 44, 45, 46, 50})
                    set(base + off, 0);
                const bool hydrogenAir = type == 17;
                // Parameter 1 is the value GasAt reports as the flow. On type 17 the first channel
                // starts at 30 and the second at 300; on type 16 both start at 30.
                setf(base + 1, hydrogenAir ? (base ? 300.0f : 30.0f) : 30.0f);
                setf(base + 5, hydrogenAir ? (base ? 4.0f : 3.0f) : 0.0f);
                setf(base + 35, 5.1f);
            }
            break;
        }
        case 18:
        case 19: {  // crane block
            for (uint16_t n : {1, 2, 3, 4, 21, 22, 23, 24, 25, 35}) set(n, 0);
            set(1, type == 18 ? 0x3 : 0xF);
            std::vector<uint16_t> bases{0, 0x2000};
            // Type 18 has two banks of parameters and type 19 has four, but type 19 gets only the
            // three parameters set below in each.
            if (type == 19) bases.insert(bases.end(), {0x1000, 0x3000});
            for (uint16_t base : bases) {
                set(base + 14, 1);
                set(base + 13, 0);
                set(base + 30, 0);
                if (type == 18)
                    for (uint16_t k : {10, 11, 12, 15, 16, 17, 18, 19, 20, 26, 27}) set(base + k, 0);
            }
            break;
        }
        case 20:  // ignition board
            set(8240, 0);
            break;
        case 22:  // valve board
            for (uint16_t n = 1; n <= 5; ++n) set(n, 0);
            for (uint16_t v = 0; v < 16; ++v)
                for (uint16_t base : {11, 31, 51, 71}) set(base + v, base == 11 ? 2 : 0);
            break;
        case 3:  // ADC module: time constant, calibration command
            for (uint16_t n : {10, 19}) set(n, 0);
            break;
        case 23:  // programmable evaporator
            for (uint16_t n : {20, 21, 22, 23, 24, 25, 26, 27, 28, 31}) set(n, 0);
            for (uint16_t n = 101; n <= 110; ++n) set(n, 0);
            for (uint16_t n = 202; n <= 210; ++n) set(n, 0);
            break;
        // A module of another type holds just the identity parameters set at the top, so a request
        // for anything else gets the error for an unknown parameter.
        default:  // the cooler answers its identity only
            break;
    }
}

void CGcSimulator::SetBoard(uint32_t serial, uint16_t firmware, uint32_t modificator, bool zoneNames) {
    std::lock_guard<std::mutex> lock(m_lock);
    Module& board = m_modules[0];
    board.identity.serial = serial;
    board.identity.firmware = firmware;
    board.identity.modificator = modificator;
    Fill(board, zoneNames);
    // Must follow Fill, which has just reset the board's list of stacked modules to zeros.
    UpdateStack();
}

void CGcSimulator::AddModule(const ModuleIdentity& identity) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_modules.push_back(Module{identity, {}, false});
    Fill(m_modules.back(), true);
    UpdateStack();
}

std::vector<ModuleIdentity> CGcSimulator::Modules() const {
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<ModuleIdentity> out;
    for (const Module& m : m_modules) out.push_back(m.identity);
    return out;
}

void CGcSimulator::UpdateStack() {
    Module& board = m_modules[0];
    // The board lists the addresses of the stacked modules in parameters 176 to 191, sixteen at
    // most, in the order the modules were added. Modules without an address or outside the stack
    // take no slot, and the slots left over become 0.
    uint16_t slot = 176;
    for (size_t i = 1; i < m_modules.size() && slot <= 191; ++i)
        if (m_modules[i].identity.address && m_modules[i].identity.inStack) board.params[slot++] = Entry{m_modules[i].identity.address, 0};
    for (; slot <= 191; ++slot) board.params[slot] = Entry{0, 0};
}

CGcSimulator::Module* CGcSimulator::Find(uint8_t address) {
    // Address 0 means that a module has none yet, and several modules may be in that state, so it
    // matches nothing. Such a module is reached by its serial number in OnPlugAndPlay.
    if (address == 0) return nullptr;
    for (Module& m : m_modules)
        if (m.identity.address == address) return &m;
    return nullptr;
}

const CGcSimulator::Module* CGcSimulator::Find(uint8_t address) const {
    return const_cast<CGcSimulator*>(this)->Find(address);
}

void CGcSimulator::SetParam(uint8_t address, uint16_t number, uint32_t value) {
    std::lock_guard<std::mutex> lock(m_lock);
    // Creates the parameter if the module lacks it and clears an error code set on it before. An
    // unknown address is ignored.
    if (Module* m = Find(address)) m->params[number] = Entry{value, 0};
}

std::optional<uint32_t> CGcSimulator::Param(uint8_t address, uint16_t number) const {
    std::lock_guard<std::mutex> lock(m_lock);
    const Module* m = Find(address);
    if (!m) return std::nullopt;
    auto it = m->params.find(number);
    if (it == m->params.end()) return std::nullopt;
    return it->second.value;
}

void CGcSimulator::SetParamError(uint8_t address, uint16_t number, int32_t code) {
    std::lock_guard<std::mutex> lock(m_lock);
    // The value stays in the store behind the error. OnRequest looks at the code first: one code
    // means silence, the others are sent back in place of the value.
    if (Module* m = Find(address)) m->params[number].error = code;
}

void CGcSimulator::SetParamReadOnly(uint8_t address, uint16_t number, bool readOnly) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (readOnly)
        m_readOnly.insert({address, number});
    else
        m_readOnly.erase({address, number});
}

void CGcSimulator::SetStand(uint8_t address, std::vector<uint32_t> words) {
    std::lock_guard<std::mutex> lock(m_lock);
    Module* m = Find(address);
    if (!m) return;
    // The count must be stored before the next line moves the words away.
    m->params[18] = Entry{static_cast<uint32_t>(words.size()), 0};
    m_stands[address] = Stand{std::move(words), false, 0};
}

void CGcSimulator::RemoveParam(uint8_t address, uint16_t number) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (Module* m = Find(address)) m->params.erase(number);
}

// ---- Setters
// ----------------------------------------------------------------------------------

void CGcSimulator::SetRate(int perSecond) {
    // The rate is kept within 1 to 100. Slot also uses it as the number of fast packets that go
    // with one slow packet.
    Change([&] { m_rate = std::max(1, std::min(perSecond, 100)); });
}
void CGcSimulator::SetFastData(bool on) {
    Change([&] { m_fastData = on; });
}
void CGcSimulator::SetStatusType(uint8_t type) {
    // The type goes straight into the packet's third byte, so anything but 1 becomes 0: there 2
    // marks a reply packet, 3 a fast packet and 4 a slow one.
    Change([&] { m_statusType = type == 1 ? 1 : 0; });
}
void CGcSimulator::SetReplyMode(ReplyMode mode) {
    Change([&] { m_replyMode = mode; });
}
void CGcSimulator::HoldReplies(uint64_t ms) {
    Change([&] { m_holdMs = ms; });
}
void CGcSimulator::SetFastTime(std::function<void(uint64_t)> advance, int realPauseMs) {
    Change([&] {
        m_advance = std::move(advance);
        m_fastPauseMs = std::max(0, realPauseMs);
        // Both time marks are set again from the present simulated time. When an empty callback
        // switches back to the real clock, time goes on from there without a jump.
        m_realStart = SteadyMs() - m_nowMs;
        m_nextSlotMs = m_nowMs + IntervalMs();
    });
}
void CGcSimulator::HoldSlots(bool hold) {
    Change([&] { m_slotsHeld = hold; });
}
void CGcSimulator::SetBaud(uint32_t baud) {
    Change([&] { m_baud = baud; });
}
void CGcSimulator::SetPhase(uint8_t phase) {
    Change([&] { m_idlePhase = phase; });
}
void CGcSimulator::SetRunPhases(std::vector<RunPhase> phases) {
    Change([&] { m_runPhases = std::move(phases); });
}
void CGcSimulator::SetInputs(uint8_t bits) {
    Change([&] { m_inputs = bits; });
}
void CGcSimulator::PressStart(uint8_t bits) {
    Change([&] {
        m_inputs = bits;
        // Only arms the press. The slot that sends a packet with these inputs then starts the run,
        // so the program has been sent the press by the time the run begins. The inputs stay set
        // until something changes them.
        m_pressStart = true;
    });
}
void CGcSimulator::SetKeypad(uint8_t index) {
    Change([&] { m_keypad = index; });
}
void CGcSimulator::SetErrorByte(uint8_t byte, uint32_t overheat, uint32_t shortCircuit, uint32_t openCircuit) {
    Change([&] {
        m_errorByte = byte;
        // The packet carries just the byte; the three details are parameters of the board that the
        // program has to request.
        m_modules[0].params[96] = Entry{overheat, 0};
        m_modules[0].params[97] = Entry{shortCircuit, 0};
        m_modules[0].params[98] = Entry{openCircuit, 0};
    });
}
void CGcSimulator::SetMains(double volts) {
    Change([&] { m_mains = volts; });
}
void CGcSimulator::SetZoneReading(int zone, std::optional<float> reading) {
    // A reading given here replaces the calculated temperature and carries no noise; an empty one
    // brings back the set point. Zones outside 0 to 7 are ignored.
    if (zone >= 0 && zone < 8) Change([&] { m_zoneReading[zone] = reading; });
}
void CGcSimulator::SetAtmosphere(double kgfcm2) {
    Change([&] { m_atmosphere = kgfcm2; });
}
void CGcSimulator::SetFlapPosition(double percent) {
    // One step is 0.4 percent, so 50 percent is sent as 125 and 100 percent as 250. The clamp
    // keeps larger values from wrapping round in the byte.
    Change([&] { m_flap = static_cast<uint8_t>(std::clamp(std::lround(percent / 0.4), 0L, 255L)); });
}
void CGcSimulator::SetStatusFloats(const std::array<float, 4>& fx) {
    Change([&] { m_fx = fx; });
}
void CGcSimulator::SetMessageBits(uint16_t bits) {
    Change([&] { m_messageBits = bits; });
}
void CGcSimulator::SetFlame(Flame flame) {
    Change([&] {
        m_flame = flame;
        // Any other mode puts the flame out at once. With AfterIgnition it lights again when a
        // write to parameter 8240 is accepted.
        m_lit = flame == Flame::Always;
    });
}
void CGcSimulator::SetBaseline(int channel, double value) {
    Change([&] {
        if (channel >= 0 && channel < 4) m_baseline[channel] = value;
    });
}
void CGcSimulator::AddPeak(const Peak& peak) {
    Change([&] { m_peaks.push_back(peak); });
}
void CGcSimulator::SkipSequence(int count) {
    Change([&] { m_skip += count; });
}
void CGcSimulator::CorruptPackets(int count) {
    Change([&] { m_corrupt += count; });
}
void CGcSimulator::CorruptPacketsWithInputs(int count, uint8_t bits) {
    Change([&] {
        m_corrupt += count;
        m_inputs = bits;
        // Send clears the inputs once the last packet of the count has been spoiled, so the next
        // good packet no longer shows them.
        m_releaseAfterCorrupt = true;
    });
}
void CGcSimulator::SetGasSupply(bool on) {
    Change([&] { m_gasSupply = on; });
}
void CGcSimulator::PressDuringRun(uint8_t bits, uint64_t fromMs, uint64_t toMs) {
    Change([&] { m_runPresses.push_back({bits, fromMs, toMs}); });
}
void CGcSimulator::Silence(uint64_t ms) {
    Change([&] {
        m_silent = true;
        m_silentUntil = m_nowMs + ms;
        // If the thread has already moved the clock for a slot and is still in the callback, that
        // slot's packet belongs before the silence and is let through.
        m_slotBeforeSilence = m_slotInFlight;
    });
}
void CGcSimulator::HangupOnNextRequest() {
    Change([&] { m_hangupOnRequest = true; });
}
void CGcSimulator::SetPlugAndPlay(bool on) {
    Change([&] { m_pnp = on; });
}
void CGcSimulator::HoldSlotsAtPoll(uint32_t k) {
    Change([&] { m_holdAtPoll = k; });
}

void CGcSimulator::Hangup() {
    std::unique_lock<std::mutex> lock(m_lock);
    // With no thread running the line is closed right here. Otherwise the thread has to do it, as
    // it may be polling this very descriptor; the caller wakes it and waits until it has.
    if (!m_thread.joinable()) {
        DoHangup();
        return;
    }
    m_hangupRequested = true;
    lock.unlock();
    Wake();
    lock.lock();
    m_changed.wait_for(lock, kPatience, [this] { return m_hungUp; });
}

bool CGcSimulator::HungUp() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_hungUp;
}
bool CGcSimulator::PlugAndPlay() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_pnp;
}
std::vector<ReceivedRequest> CGcSimulator::Requests() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_requests;
}
bool CGcSimulator::WaitForRequests(size_t count) const {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, kPatience, [&] { return m_requests.size() >= count; });
}
bool CGcSimulator::WaitForIgnoredBytes(size_t count) const {
    std::unique_lock<std::mutex> lock(m_lock);
    // Counts the bytes that came in while the line was set to another rate than the instrument's.
    // They are not parsed and appear in no request.
    return m_changed.wait_for(lock, kPatience, [&] { return m_ignored >= count; });
}
bool CGcSimulator::WaitForPackets(uint64_t count) const {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, kPatience, [&] { return m_packets >= count; });
}
uint64_t CGcSimulator::PacketsSent() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_packets;
}
uint64_t CGcSimulator::NowMs() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_nowMs;
}
bool CGcSimulator::Running() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_running;
}
int CGcSimulator::Ignitions() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_ignitions;
}

// ---- The thread
// ------------------------------------------------------------------------------

void CGcSimulator::DoHangup() {
    // With the master closed, the program's end of the pseudo-terminal sees a hangup. The value -1
    // tells the loop and the destructor that there is nothing left to poll or close, and output
    // still queued is thrown away.
    if (m_master >= 0) close(m_master);
    m_master = -1;
    m_hungUp = true;
    m_hangupRequested = false;
    m_out.clear();
    m_changed.notify_all();
}

bool CGcSimulator::LineAtOurRate() const {
    // Both ends of a pseudo-terminal share one set of line settings, so our own slave descriptor
    // shows the speed the program has chosen. If it cannot be read, the rates count as equal.
    termios t{};
    if (tcgetattr(m_slave, &t) != 0) return true;
    return cfgetospeed(&t) == ToSpeed(m_baud);
}

void CGcSimulator::SetReaderPaced(bool on) {
    Change([&] { m_readerPaced = on; });
}

bool CGcSimulator::ReaderCaughtUp() const {
    if (m_slave < 0) return true;
    // The pseudo-terminal hands what we wrote to the other side's input on a
    // kernel worker: until that has run, the bytes are in neither end's count
    // and the reader only seems to have caught up. A poll of the other side
    // finding no input pushes them through first.
    pollfd fd{m_slave, POLLIN, 0};
    if (poll(&fd, 1, 0) < 0) return true;
    int unread = 0;
    // FIONREAD on the slave tells how many bytes the program has not read yet. A failed call
    // counts as caught up, so an error cannot stall the slots.
    return ioctl(m_slave, FIONREAD, &unread) != 0 || unread == 0;
}

void CGcSimulator::Loop() {
    // The lock is held throughout, except around the poll and the fast-time callback. State looked
    // at before either of them may have changed afterwards.
    std::unique_lock<std::mutex> lock(m_lock);
    uint64_t lastSlotReal = SteadyMs();
    while (!m_bStop) {
        if (m_hangupRequested) DoHangup();
        const uint64_t real = SteadyMs();
        const bool fast = static_cast<bool>(m_advance);
        if (!fast) m_nowMs = real - m_realStart;
        int timeout = 1000;
        if (!m_hungUp) {
            bool due = false;
            if (fast) {
                // Paced by the reader: the next slot waits until the line took the last
                // packet; held slots wait for the wake that releases them.
                const uint64_t next = lastSlotReal + static_cast<uint64_t>(m_fastPauseMs);
                // When paced by the reader, a slot waits until the program has emptied its input.
                // Once the patience has run out the slot goes ahead anyway, so a reader that is
                // gone cannot stop simulated time for good.
                const bool caughtUp =
                    !m_readerPaced || ReaderCaughtUp() || real >= lastSlotReal + kReaderPatienceMs;
                if (m_out.empty() && !m_slotsHeld) {
                    if (real >= next && caughtUp)
                        due = true;
                    else
                        timeout = real >= next ? 1 : static_cast<int>(next - real);
                }
            } else if (m_nowMs >= m_nextSlotMs) {
                due = true;
            } else {
                timeout = static_cast<int>(std::min<uint64_t>(m_nextSlotMs - m_nowMs, 1000));
            }
            if (due) {
                lastSlotReal = real;
                if (fast) {
                    const uint64_t step = IntervalMs();
                    // A copy, because SetFastTime may replace the callback while it runs without
                    // the lock.
                    auto advance = m_advance;
                    m_nowMs += step;
                    m_slotInFlight = true;
                    // The callback runs unlocked so that it, and the tests it wakes, can call the
                    // simulator's locking methods without a deadlock.
                    lock.unlock();
                    advance(step);  // the shared clock moves before the packet of that
                                    // time leaves
                    lock.lock();
                    m_slotInFlight = false;
                    if (m_slotsHeld) {  // held meanwhile: this slot's packet stays
                        // The pass through a silence was meant for this slot's packet alone. As
                        // that packet is not sent, the pass must not go to a later slot.
                        m_slotBeforeSilence = false;
                        continue;
                    }
                } else {
                    m_nextSlotMs += IntervalMs();
                    // A short delay is made up by sending the missed slots one after another; more
                    // than ten intervals are skipped. With 100 ms slots and the next due at 1100,
                    // a clock at 2050 catches up, while one at 2150 moves the next slot to 2250.
                    if (m_nextSlotMs + 10 * IntervalMs() < m_nowMs) m_nextSlotMs = m_nowMs + IntervalMs();
                }
                Slot();
                // Skips the wait, so that the new packet is written in this same pass if the line
                // takes it.
                timeout = 0;
            }
            FlushDueReplies(false);
        }
        pollfd fds[2] = {{m_wakeFd, POLLIN, 0}, {m_master, 0, 0}};
        nfds_t count = 1;
        if (m_master >= 0) {
            // Room for output is asked about only when there is some: an idle line is nearly
            // always writable, and the poll would keep returning at once.
            fds[1].events = static_cast<short>(POLLIN | (m_out.empty() ? 0 : POLLOUT));
            count = 2;
        }
        lock.unlock();
        poll(fds, count, timeout);
        lock.lock();
        if (fds[0].revents & POLLIN) {
            uint64_t n;
            [[maybe_unused]] ssize_t r = read(m_wakeFd, &n, sizeof n);
        }
        if (m_master < 0 || count < 2) continue;
        if (fds[1].revents & POLLIN) {
            uint8_t buffer[512];
            const ssize_t n = read(m_master, buffer, sizeof buffer);
            if (n > 0) {
                // The poll may have waited a long time, and the requests are stamped and their
                // answers timed from this clock. Fast time moves by slots alone and is left as it
                // is.
                if (!static_cast<bool>(m_advance)) m_nowMs = SteadyMs() - m_realStart;
                if (LineAtOurRate()) {
                    OnBytes(buffer, static_cast<size_t>(n));
                } else {
                    m_ignored += static_cast<size_t>(n);
                    m_changed.notify_all();
                }
            }
        }
        if (m_master >= 0 && !m_out.empty() && (fds[1].revents & POLLOUT)) {
            uint8_t buffer[512];
            size_t n = 0;
            const bool noise = !LineAtOurRate();
            // Bytes leave the queue only as far as the write took them, so a partly written packet
            // goes on in the next pass. Bytes sent as noise are removed too and do not return once
            // the rates agree.
            while (n < sizeof buffer && n < m_out.size()) {
                buffer[n] = m_out[n];
                // At the other rate the far end sees framing noise: bytes, never a sync
                // pair.
                if (noise) buffer[n] = static_cast<uint8_t>(m_random() % 0xDE);
                ++n;
            }
            const ssize_t written = write(m_master, buffer, n);
            if (written > 0) m_out.erase(m_out.begin(), m_out.begin() + written);
        }
    }
}

bool CGcSimulator::Silent() {
    // Silence ends by itself the first time it is asked about after its last millisecond; at the
    // end time itself it still holds.
    if (m_silent && m_nowMs > m_silentUntil) m_silent = false;
    return m_silent;
}

double CGcSimulator::Noise(double amplitude) {
    std::uniform_real_distribution<double> d(-amplitude, amplitude);
    return d(m_random);
}

void CGcSimulator::Send(std::vector<uint8_t>& p) {
    p.back() = Sum8(p.data(), p.size() - 1);
    // Reply packets, type 2, are neither spoiled nor counted. The XOR with a nonzero value is
    // certain to change the checksum, so a spoiled packet cannot pass by chance.
    if (p[2] != 2 && m_corrupt > 0) {
        p.back() = static_cast<uint8_t>(p.back() ^ 0x5A);
        --m_corrupt;
        if (m_corrupt == 0 && m_releaseAfterCorrupt) {
            m_releaseAfterCorrupt = false;
            m_inputs = 0;
        }
    }
    // A packet is lost whole and never cut, so the queue stays a row of complete packets. In fast
    // time nothing is dropped here, since a slot waits until the queue is empty.
    if (!static_cast<bool>(m_advance) && m_out.size() + p.size() > kLineBuffer) return;  // nobody reads: lost
    m_out.insert(m_out.end(), p.begin(), p.end());
}

void CGcSimulator::Slot() {
    // The pass is used up by this slot whether or not the silence still lasts.
    if (m_slotBeforeSilence)
        m_slotBeforeSilence = false;
    else if (Silent())
        return;
    if (m_fastData) {
        std::vector<uint8_t> p(151, 0);
        BuildFast(p);
        Send(p);
        // The fast packets are counted up to the rate, and then a slow one follows in the same
        // slot. At a rate of 10 the tenth, twentieth and so on are followed by one.
        if (++m_slowCount >= m_rate) {
            m_slowCount = 0;
            std::vector<uint8_t> s(120, 0);
            BuildSlow(s);
            Send(s);
        }
    } else {
        std::vector<uint8_t> p(138, 0);
        BuildStatus(p);
        Send(p);
    }
    // The packet showing the press has been built by now with the instrument still idle, so the
    // run begins just after it. Slots are then held until HoldSlots(false), which lets a test
    // react before simulated time moves on. Loop looks at the hold in fast time only.
    if (m_pressStart && m_inputs != 0) {
        m_pressStart = false;
        if (!m_running) {
            m_running = true;
            m_runStartMs = m_nowMs;
        }
        m_slotsHeld = true;
    }
    // Counts slots, not packets on the line: a fast packet with its slow one counts once and reply
    // packets do not count. The wait for packets goes by this number.
    ++m_packets;
    m_changed.notify_all();
}

void CGcSimulator::FlushDueReplies(bool all) {
    if (Silent() || m_hungUp) return;
    // In this mode replies travel inside the status packets, where BuildStatus puts them. The fast
    // layout has no room for one, so with fast data they go out as packets of their own.
    if (m_replyMode == ReplyMode::StatusSlot && !m_fastData && !all) return;
    // Stops at the first reply not yet due, even if a later one is, so answers leave in the order
    // of the requests. During a silence they stay queued and go out after it.
    while (!m_pending.empty() && m_pending.front().dueMs <= m_nowMs) {
        std::vector<uint8_t> p(11, 0);
        p[0] = p[1] = 0xDE;
        p[2] = 2;
        std::memcpy(&p[3], m_pending.front().slot, 7);
        m_pending.pop_front();
        Send(p);
    }
}

bool CGcSimulator::TakeReply(uint8_t* slot) {
    // One status packet carries one reply at most. When none is due the slot keeps its zeros.
    if (m_pending.empty() || m_pending.front().dueMs > m_nowMs) return false;
    std::memcpy(slot, m_pending.front().slot, 7);
    m_pending.pop_front();
    return true;
}

// ---- Values
// ----------------------------------------------------------------------------------

float CGcSimulator::OvenSetPoint() const {
    const auto& p = m_modules[0].params;
    auto f = [&](uint16_t n) {
        auto it = p.find(n);
        return it == p.end() ? 0.0f : BitsFloat(it->second.value);
    };
    double t = f(8);
    if (!m_running) return static_cast<float>(t);
    // The programme: hold, ramp to the next step at its rate, hold, ...; a rate
    // of 0 ends it.
    double minutes = static_cast<double>(m_nowMs - m_runStartMs) / 60000.0;
    // Walks through the holds and ramps, taking each one's length off the elapsed minutes. With
    // 100 held for 1 minute, then a rate of 10 to 150, minute 3 leaves 2 minutes of ramp and gives
    // 100 + 10 * 2 = 120. A lower next temperature makes the ramp go down.
    for (int step = 0; step < 5; ++step) {
        const double hold = f(static_cast<uint16_t>(16 + step));
        if (minutes <= hold) return static_cast<float>(t);
        minutes -= hold;
        if (step == 4) break;
        const double rate = f(static_cast<uint16_t>(24 + step));
        const double next = f(static_cast<uint16_t>(9 + step));
        // Also keeps the division below from dividing by 0.
        if (rate <= 0) break;
        const double ramp = std::fabs(next - t) / rate;
        if (minutes <= ramp) return static_cast<float>(t + (next > t ? 1 : -1) * rate * minutes);
        minutes -= ramp;
        t = next;
    }
    return static_cast<float>(t);
}

float CGcSimulator::ZoneTemp(int zone) {
    if (zone >= 0 && zone < 8 && m_zoneReading[zone]) return *m_zoneReading[zone];
    double set = zone == 0 ? OvenSetPoint() : 0.0;
    if (zone > 0) {
        auto it = m_modules[0].params.find(static_cast<uint16_t>(zone + 32));
        if (it != m_modules[0].params.end()) set = BitsFloat(it->second.value);
    }
    // A zone with no set point, or with 0, reads as about 25 instead of falling to zero.
    if (set <= 0) set = 25.0;
    return static_cast<float>(set + Noise(0.05));
}

float CGcSimulator::Sample(int channel, double atMs) {
    double v = m_baseline[channel] + (m_lit ? 0.5 : 0.0) + Noise(0.0005);
    if (m_running) {
        const double sec = (atMs - static_cast<double>(m_runStartMs)) / 1000.0;
        for (const Peak& peak : m_peaks)
            if (peak.channel == channel) {
                // A peak is a Gaussian timed from the start of the run, so outside a run there are
                // no peaks. With height 10, centre 60 s and width 2 s, the sample at 62 s has z =
                // 1 and gains 10 * exp(-0.5), about 6.07.
                const double z = (sec - peak.atSec) / peak.sigmaSec;
                v += peak.height * std::exp(-0.5 * z * z);
            }
    }
    return static_cast<float>(v);
}

CGcSimulator::Gas CGcSimulator::GasAt(int slot) {
    Gas g;
    for (const Module& m : m_modules) {
        const int type = m.identity.address / 4;
        if (!m.identity.address || (type != 16 && type != 17)) continue;
        // Each regulator serves two neighbouring slots chosen by its address modulo 8. Address 65
        // gives 1 and serves slots 2 and 3, address 68 gives 4 and serves slots 8 and 9. The
        // difference, 0 or 1, is the channel.
        const int channel = slot - 2 * (m.identity.address % 8);
        if (channel != 0 && channel != 1) continue;
        auto it = m.params.find(static_cast<uint16_t>((channel ? 0x2000 : 0) + 1));
        g.flow = (it == m.params.end() ? 0.0 : BitsFloat(it->second.value)) + Noise(0.05);
        g.valve = 3.0;
        // With the supply off the flow is exactly 0, without noise, and the valve goes from 3 to
        // 10, while the set point in the store stays as it was.
        if (!m_gasSupply) {
            g.flow = 0.0;
            g.valve = 10.0;
        }
        g.inlet = 2.5;
        g.outlet = 1.0;
        break;
    }
    return g;
}

uint8_t CGcSimulator::Inputs() const {
    // Presses planned for a run are added to the fixed inputs while their time lasts. It counts
    // from the start of the run, with the first millisecond included and the end not.
    uint8_t bits = m_inputs;
    if (m_running)
        for (const Press& press : m_runPresses)
            if (m_nowMs - m_runStartMs >= press.fromMs && m_nowMs - m_runStartMs < press.toMs) bits |= press.bits;
    return bits;
}

uint8_t CGcSimulator::Phase() const {
    if (!m_running) return m_idlePhase;
    uint8_t phase = m_idlePhase;
    uint64_t elapsed = m_nowMs - m_runStartMs;
    for (const RunPhase& step : m_runPhases) {
        phase = step.phase;
        // A step of 0 ms lasts to the end of the run, and after the last step its phase stays.
        // With steps of 1000 ms and then 0, a run 1500 ms old is in the second.
        if (step.ms == 0 || elapsed < step.ms) break;
        elapsed -= step.ms;
    }
    return phase;
}

void CGcSimulator::BuildStatus(std::vector<uint8_t>& p) {
    p[0] = p[1] = 0xDE;
    p[2] = m_statusType;
    // Skipped numbers leave a gap, as if packets had been lost. The number is one byte and wraps
    // round: 250 with a skip of 10 becomes 4.
    m_sequence = static_cast<uint8_t>(m_sequence + m_skip);
    m_skip = 0;
    p[3] = m_sequence++;
    p[4] = Phase();
    p[5] = Inputs();
    p[6] = m_errorByte;
    // This layout has room for six gas channels, so it shows these slots of GasAt. Slots 8 and 9
    // belong to the regulator at address 68.
    static const int entries[6] = {0, 1, 2, 3, 8, 9};
    for (int e = 0; e < 6; ++e) {
        const Gas g = GasAt(entries[e]);
        Put16(p, 7 + 2 * e, Scaled(g.flow, 0.1));
        p[19 + e] = static_cast<uint8_t>(Scaled(g.valve, 0.1));
        Put16(p, 25 + 2 * e, Scaled(g.inlet, 0.001));
        Put16(p, 37 + 2 * e, Scaled(g.outlet, 0.001));
    }
    for (int z = 0; z < 5; ++z) {
        PutFloat(p, 49 + 4 * z, ZoneTemp(z));
        p[69 + z] = 30;
    }
    PutFloat(p, 74, OvenSetPoint());
    Put16(p, 78, Scaled(m_mains, 0.1));
    p[80] = m_flap;
    const double interval = static_cast<double>(IntervalMs());
    // The four samples of a channel are spread evenly over the interval that ends now: at 100 ms
    // they stand for 75, 50, 25 and 0 ms ago. Together the packets give an evenly spaced signal.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 4; ++i)
            PutFloat(p, 81 + 16 * ch + 4 * i,
                     Sample(ch, static_cast<double>(m_nowMs) - interval + (i + 1) * interval / 4));
    p[113] = m_keypad;
    if (m_replyMode == ReplyMode::StatusSlot) TakeReply(&p[114]);
    Put16(p, 121, m_messageBits);
    for (size_t i = 0; i < 3; ++i) PutFloat(p, 125 + 4 * i, m_fx[i]);
}

void CGcSimulator::BuildFast(std::vector<uint8_t>& p) {
    p[0] = p[1] = 0xDE;
    p[2] = 3;
    m_sequence = static_cast<uint8_t>(m_sequence + m_skip);
    m_skip = 0;
    p[3] = m_sequence++;
    // Carries the flow and inlet of all sixteen gas slots; the valves and outlets follow in the
    // slow packet.
    for (int s = 0; s < 16; ++s) {
        const Gas g = GasAt(s);
        Put16(p, 4 + 2 * s, Scaled(g.flow, 0.1));
        Put16(p, 36 + 2 * s, Scaled(g.inlet, 0.001));
    }
    const double interval = static_cast<double>(IntervalMs());
    for (int ch = 0; ch < 4; ++ch)
        for (int i = 0; i < 4; ++i)
            PutFloat(p, 68 + 16 * ch + 4 * i,
                     Sample(ch, static_cast<double>(m_nowMs) - interval + (i + 1) * interval / 4));
    Put16(p, 132, m_messageBits);
    for (size_t i = 0; i < 4; ++i) PutFloat(p, 134 + 4 * i, m_fx[i]);
}

void CGcSimulator::BuildSlow(std::vector<uint8_t>& p) {
    p[0] = p[1] = 0xDE;
    p[2] = 4;
    // Repeats the number of the fast packet just sent, which has already moved the counter on. The
    // slow packet takes no number of its own, so it leaves no gap in the fast ones.
    p[3] = static_cast<uint8_t>(m_sequence - 1);
    p[4] = Phase();
    p[5] = Inputs();
    p[6] = m_errorByte;
    for (int s = 0; s < 16; ++s) {
        const Gas g = GasAt(s);
        p[7 + s] = static_cast<uint8_t>(Scaled(g.valve, 0.1));
        Put16(p, 23 + 2 * s, Scaled(g.outlet, 0.001));
    }
    for (int z = 0; z < 8; ++z) {
        PutFloat(p, 55 + 4 * z, ZoneTemp(z));
        p[87 + z] = 30;
    }
    PutFloat(p, 95, OvenSetPoint());
    Put16(p, 99, Scaled(m_mains, 0.1));
    p[101] = m_flap;
    p[102] = m_keypad;
    Put16(p, 103, Scaled(15.0, 0.01));
    Put16(p, 105, Scaled(12.0, 0.01));
    Put16(p, 107, Scaled(m_atmosphere, 0.0001));
}

// ---- Requests
// ---------------------------------------------------------------------------------

void CGcSimulator::OnBytes(const uint8_t* data, size_t count) {
    m_in.insert(m_in.end(), data, data + count);
    for (;;) {
        // Resynchronise on a DE DE pair.
        size_t skip = 0;
        // Bytes before a DE DE pair are dropped. A single DE at the very end is kept, since its
        // partner may come with the next read: from 00 11 DE only the DE stays.
        while (skip < m_in.size() && !(m_in[skip] == 0xDE && (skip + 1 == m_in.size() || m_in[skip + 1] == 0xDE)))
            ++skip;
        m_in.erase(m_in.begin(), m_in.begin() + static_cast<long>(skip));
        // A request is ten bytes. A shorter rest waits in the buffer for more, so a request may
        // arrive in pieces.
        if (m_in.size() < 10) return;
        OnRequest(m_in.data(), Sum8(m_in.data(), 9) == m_in[9]);
        if (m_hungUp) return;
        // The ten bytes go even when the checksum was wrong; the search for the next pair starts
        // after them.
        m_in.erase(m_in.begin(), m_in.begin() + 10);
    }
}

void CGcSimulator::Answer(uint8_t address, uint16_t number, uint32_t value, bool error) {
    Pending reply;
    // The hold in force when the request arrives sets the time of its answer. A later change of
    // the hold does not move replies already queued.
    reply.dueMs = m_nowMs + m_holdMs;
    // The number takes the low 14 bits and bit 14 marks an error, with the error code in place of
    // the value. An error on parameter 16 gives 0x4010, sent as 10 40.
    const uint16_t word = static_cast<uint16_t>((number & 0x3FFF) | (error ? 0x4000 : 0));
    reply.slot[0] = address;
    reply.slot[1] = static_cast<uint8_t>(word);
    reply.slot[2] = static_cast<uint8_t>(word >> 8);
    for (int i = 0; i < 4; ++i) reply.slot[3 + i] = static_cast<uint8_t>(value >> (8 * i));
    m_pending.push_back(reply);
}

void CGcSimulator::OnRequest(const uint8_t* f, bool checksumOk) {
    ReceivedRequest r;
    r.atMs = m_nowMs;
    r.address = f[2] & 0x7F;
    // The low 15 bits are the number and the top bit marks a write. The bytes 08 A0 make 0xA008: a
    // write to 0x2008, which is parameter 8200.
    r.number = static_cast<uint16_t>((f[3] | (f[4] << 8)) & 0x7FFF);
    r.write = (f[4] & 0x80) != 0;
    r.value = static_cast<uint32_t>(f[5]) | (static_cast<uint32_t>(f[6]) << 8) | (static_cast<uint32_t>(f[7]) << 16) |
              (static_cast<uint32_t>(f[8]) << 24);
    r.checksumOk = checksumOk;
    // Recorded before any check, so tests also see requests with a bad checksum, to unknown
    // addresses, or cut off by a hangup.
    m_requests.push_back(r);
    m_changed.notify_all();
    if (m_hangupOnRequest) {
        m_hangupOnRequest = false;
        DoHangup();
        return;
    }
    // A bad request changes nothing, but it is answered with an error under the address and number
    // it carried.
    if (!checksumOk) {
        Answer(r.address, r.number, static_cast<uint32_t>(kBadChecksum), true);
        return;
    }
    // These addresses speak to the whole instrument. A write to 16352 switches plug and play on
    // and is then handled by it at once. What plug and play does not handle can still start the
    // run through 16368 or stop it through 16369, without an answer.
    if (r.address >= 40 && r.address <= 43) {
        if (r.write && r.number == 16352) m_pnp = true;
        if (m_pnp && OnPlugAndPlay(r)) return;
        if (r.write && r.number == 16368 && r.value != 0 && !m_running) {
            m_running = true;
            m_runStartMs = m_nowMs;
        }
        if (r.write && r.number == 16369 && r.value != 0) m_running = false;
        return;  // broadcasts get no answer
    }
    Module* m = Find(r.address);
    if (!m) return;  // nothing at that address answers
    auto it = m->params.find(r.number);
    if (it == m->params.end() || it->second.error == kNoSuchParameter) {
        Answer(r.address, r.number, static_cast<uint32_t>(kNoSuchParameter), true);
        return;
    }
    // This code plays a module that stays silent, unlike an unknown parameter, which is answered
    // with an error.
    if (it->second.error == kNoAnswer) return;
    if (it->second.error != 0) {
        Answer(r.address, r.number, static_cast<uint32_t>(it->second.error), true);
        return;
    }
    const auto stand = m_stands.find(r.address);
    // Writes to 16 and 17 on a module with a stand play back the words a test gave and leave the
    // store alone. Reads of these two parameters go on to the ordinary store below.
    if (r.write && stand != m_stands.end() && !stand->second.words.empty() && (r.number == 16 || r.number == 17)) {
        Stand& run = stand->second;
        uint32_t status = r.value;  // the run command comes back as written
        if (r.number == 16) {
            run.running = r.value == 1;
            run.at = 0;
        } else {
            // Each request takes the next word and the last one repeats: words 5 and 7 come back
            // as 5, 7, 7. A stopped run gives 0. The list is not empty here, so size - 1 is a
            // valid index.
            status = run.running ? run.words[std::min(run.at++, run.words.size() - 1)] : 0;
        }
        Answer(r.address, r.number, status, false);
        return;
    }
    // A write to a read-only parameter is no error: the answer carries the old value, from which
    // the program can tell that the write did not take.
    if (r.write && !m_readOnly.count({r.address, r.number})) {
        it->second.value = r.value;
        if (r.number == 8240) {
            ++m_ignitions;
            if (m_flame == Flame::AfterIgnition) m_lit = true;
        }
        if (m->identity.address == kBoardAddress && r.number == 8200) {
            // A second start during a run keeps the start time, so the oven programme and the
            // peaks are not set back.
            if (r.value && !m_running) m_runStartMs = m_nowMs;
            m_running = r.value != 0;
        }
    }
    Answer(r.address, r.number, it->second.value, false);
}

bool CGcSimulator::OnPlugAndPlay(const ReceivedRequest& r) {
    auto bySerial = [&](uint32_t serial) -> Module* {
        // Begins at 1 so that the board is not found. Only the low 24 bits are compared, as the
        // top byte of the word is the address.
        for (size_t i = 1; i < m_modules.size(); ++i)
            if ((m_modules[i].identity.serial & 0xFFFFFF) == (serial & 0xFFFFFF)) return &m_modules[i];
        return nullptr;
    };
    auto word = [](const Module& m) {
        return (static_cast<uint32_t>(m.identity.address) << 24) | (m.identity.serial & 0xFFFFFF);
    };
    switch (r.number) {
        case 16352:  // start: every module answers polls again
            // Makes modules assigned in an earlier search answer the polls once more.
            for (Module& m : m_modules) m.found = false;
            Answer(kBroadcastAddress, r.number, r.value, false);
            return true;
        case 16353: {  // poll k: the k-th module answers with its serial word
            // Works once: fast time stands still from this poll on until a test releases the
            // slots.
            if (m_holdAtPoll == r.value) {
                m_holdAtPoll.reset();
                m_slotsHeld = true;
            }
            // Poll 0 means the first module after the board. A number past the last module, or a
            // module already assigned, gets silence.
            const size_t k = static_cast<size_t>(r.value) + 1;
            if (k < m_modules.size() && !m_modules[k].found)
                Answer(m_modules[k].identity.address, r.number, word(m_modules[k]), false);
            return true;
        }
        case 16355: {  // check: the module takes the address of the word and answers
                       // with its own
            Module* m = bySerial(r.value);
            if (!m || !m->identity.answersCheck) return true;
            const uint8_t address = static_cast<uint8_t>(r.value >> 24);
            // An address unlike its own is either taken over or, if the module does not accept new
            // ones, met with silence. Taking it also changes the type, so 72 gives type 18, and
            // the identity word in parameter 16383 has to follow.
            if (address != m->identity.address) {
                if (!m->identity.takesNewAddress) return true;
                m->identity.address = address;
                m->identity.type = static_cast<uint8_t>(address / 4);
                m->params[16383].value = word(*m);
            }
            Answer(m->identity.address, r.number, word(*m), false);
            return true;
        }
        case 16354: {  // assign: the module stops answering polls
            if (Module* m = bySerial(r.value)) m->found = true;
            // The answer comes from the broadcast address even if no module has that serial
            // number.
            Answer(kBroadcastAddress, r.number, r.value, false);
            return true;
        }
        case 16356: {  // load modificator
            if (Module* m = bySerial(r.value)) Answer(m->identity.address, r.number, m->identity.modificator, false);
            return true;
        }
        // Tells OnRequest that this number is not part of plug and play, so that starting and
        // stopping a run still work while it is on.
        default: return false;
    }
}

}  // namespace gcsim
