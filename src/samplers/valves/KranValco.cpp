/*
 * Drives the valves by comparing where each one should stand with where it last reported standing.
 * The auto-work thread's pass sets targets from the start positions and the cycle times, then
 * SwitchValve sends a command to the first valve whose reported position differs. The reader
 * thread feeds the received bytes to a line assembler, and DecodeLine records the position when
 * the line matches the expected valve and position. Commands in flight, failures and silence are
 * shared between the two threads under the valve-state lock. SetDopParam must size the lists
 * before a configuration can be loaded, and StartReader must clear the last link's state before
 * the threads run.
 */
#include "samplers/valves/KranValco.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "base/Logger.h"
#include "base/NumberFormat.h"
#include "base/SettingsStore.h"
#include "devices/ADCManager.h"
#include "devices/AcquisitionHost.h"
#include "devices/DeviceKind.h"
#include "devices/DeviceKinds.h"
#include "devices/DeviceListChange.h"
#include "devices/LinkTrouble.h"
#include "samplers/common/LinkedInstrument.h"

namespace {

// The port as every text of the program names it ("COM10"), for the log.
std::string PortName(const CSerialADC& device) { return device.GetLinkText().utf8_string(); }

// The bytes as "0x%02x " each, for the log.
std::string HexDump(const uint8_t* data, size_t count) {
    // One part takes five characters and the terminator ("0x0d " is six bytes), so the buffer of
    // eight holds it. The text ends with a space.
    std::string text;
    char part[8];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(part, sizeof part, "0x%02x ", data[i]);
        text += part;
    }
    return text;
}

// The bytes as text for the log: what is not printable ASCII (control
// characters, CR, bytes that would not be valid text) shows as '.'.
std::string LogText(const uint8_t* data, size_t count) {
    std::string text;
    // One character per byte, so a position in this text is the same index in the raw line.
    for (size_t i = 0; i < count; ++i) text += data[i] >= 0x20 && data[i] < 0x7F ? static_cast<char>(data[i]) : '.';
    return text;
}

std::string LogText(const std::string& bytes) {
    return LogText(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace

// ---- The configuration record --------------------------------------------------------

int KranValco::KranValcoConfig::ChannelMask() const {
    // Any nonzero entry counts as linked: Channels {1, 0, 1, 0} gives 1 | 4 = 5.
    int mask = 0;
    for (int j = 0; j < kLinkedChannels; ++j)
        if (Channels[j] != 0) mask |= 1 << j;
    return mask;
}

// The channel number stands before the valve's in the names: channel 2 of valve 3 is "Channels23".
// Both stay single digits (at most 4 channels and 10 valves), so no two names collide. The state
// of the cycle is not stored.
void KranValco::KranValcoConfig::Save(const CRegKey& key, int valve) const {
    RegWriteDword(key, wxString::Format("DeviceIndex%d", valve), static_cast<uint32_t>(DeviceIndex));
    for (int j = 0; j < kLinkedChannels; ++j)
        RegWriteDword(key, wxString::Format("Channels%d%d", j, valve), static_cast<uint32_t>(Channels[j]));
    RegWriteDword(key, wxString::Format("Position%d", valve), static_cast<uint32_t>(Position));
    RegWriteDouble(key, wxString::Format("Time1%d", valve), Time1);
    RegWriteDouble(key, wxString::Format("Time2%d", valve), Time2);
}

// A value absent from the key reads as 0, which gives device 0, no linked channels, position 0 and
// zero times. The cycle flags keep what they had.
void KranValco::KranValcoConfig::Load(const CRegKey& key, int valve) {
    DeviceIndex = static_cast<int>(RegReadDword(key, wxString::Format("DeviceIndex%d", valve), 0));
    for (int j = 0; j < kLinkedChannels; ++j)
        Channels[j] = static_cast<int>(RegReadDword(key, wxString::Format("Channels%d%d", j, valve), 0));
    // A valve has two positions: anything but 0 is the second one.
    Position = RegReadDword(key, wxString::Format("Position%d", valve), 0) != 0 ? 1 : 0;
    Time1 = RegReadDouble(key, wxString::Format("Time1%d", valve), 0.0);
    Time2 = RegReadDouble(key, wxString::Format("Time2%d", valve), 0.0);
}

// ---- Construction and settings ---------------------------------------------------------

KranValco::KranValco() : CSerialADC(0) {}

// The device threads run on this object's members, so they have to be joined before the members
// are destroyed.
KranValco::~KranValco() { Disconnect(); }

// Text without a leading number reads as 0 and becomes 1; "12" becomes 10. The device manager is
// asked before the configuration lock is taken, to keep the lock order.
void KranValco::SetDopParam(const wxString& text) {
    const int count = std::clamp(std::atoi(text.utf8_string().c_str()), 1, kMaxValves);
    // A valve added to the controller in a list starts the first device that records.
    const CADCManager* manager = GetManager();
    const int link = manager ? manager->FirstRecordingDevice() : 0;
    {
        std::lock_guard<std::mutex> lock(m_configLock);
        const int old = m_nCount;
        m_nCount = count;
        Resize(old, count, link);
    }
    // The base class gets the count actually used, not the text as typed.
    CSerialADC::SetDopParam(wxString::Format("%d", count));
}

// The configurations and the valve states must keep the same length, since both are indexed by the
// valve number. Shrinking drops the last valves with their settings; growing again gives them
// defaults.
void KranValco::Resize(int oldCount, int newCount, int link) {
    if (oldCount == newCount) return;
    const size_t configured = m_config.size();
    m_config.resize(static_cast<size_t>(newCount));
    // Only the entries just added get the link; the existing valves keep theirs.
    for (size_t i = configured; i < m_config.size(); ++i) m_config[i].DeviceIndex = link;
    std::lock_guard<std::mutex> lock(m_stateLock);
    const size_t from = m_valves.size();
    m_valves.resize(static_cast<size_t>(newCount));
    // Only the address is given, so a new valve has target 0 and an unknown position (-1), and is
    // due for a command as soon as a pass runs.
    for (size_t i = from; i < m_valves.size(); ++i) m_valves[i] = COneKranAndChannel{static_cast<int>(i)};
}

void KranValco::SaveSettings(const CRegKey& key) {
    CSerialADC::SaveSettings(key);
    std::lock_guard<std::mutex> lock(m_configLock);
    RegWriteDword(key, "KranValcoAutoWork", m_bAutoWork ? 1 : 0);
    for (size_t i = 0; i < m_config.size(); ++i) m_config[i].Save(key, static_cast<int>(i));
}

// The order matters: the base values come first because GetDopParam supplies the count, and the
// lists must have their size before the entries are filled. SetAutoWork and SetDopParam lock the
// configuration themselves, so the lock is taken here only after them; the mutex is not recursive.
void KranValco::LoadSettings(const CRegKey& key) {
    CSerialADC::LoadSettings(key);
    SetAutoWork(RegReadDword(key, "KranValcoAutoWork", 0) != 0);
    SetDopParam(GetDopParam());  // sizes the lists
    std::lock_guard<std::mutex> lock(m_configLock);
    for (size_t i = 0; i < m_config.size(); ++i) m_config[i].Load(key, static_cast<int>(i));
}

// The prefix numbers the valves from 1, as the fault texts do. The reply lines in the log show the
// address itself, which counts from 0.
void KranValco::OnDeviceListChanged(const CDeviceListChange& change) {
    std::lock_guard<std::mutex> lock(m_configLock);
    for (size_t i = 0; i < m_config.size(); ++i)
        samplers::FollowLinkedDevice(m_config[i].DeviceIndex, change, *this,
                                     wxString::Format(wxString::FromUTF8("кран %d: "), static_cast<int>(i) + 1));
}

int KranValco::GetValveCount() const {
    std::lock_guard<std::mutex> lock(m_configLock);
    return m_nCount;
}

bool KranValco::GetAutoWork() const {
    std::lock_guard<std::mutex> lock(m_configLock);
    return m_bAutoWork;
}

void KranValco::SetAutoWork(bool on) {
    std::lock_guard<std::mutex> lock(m_configLock);
    m_bAutoWork = on;
}

// Since the lock is held while f runs, f must not call GetValveCount, SetAutoWork or another
// method that takes it: the thread would wait for itself.
void KranValco::WithConfig(const std::function<void(bool&, std::vector<KranValcoConfig>&)>& f) {
    std::lock_guard<std::mutex> lock(m_configLock);
    f(m_bAutoWork, m_config);
}

// ---- The valves ----------------------------------------------------------------------------

void KranValco::SetTarget(int valve, int position) {
    // Clearing the due mark keeps a direct move from being taken later for a cycle switch that was
    // late or never sent.
    std::lock_guard<std::mutex> lock(m_stateLock);
    if (valve < 0 || valve >= static_cast<int>(m_valves.size()) || !IsConnected()) return;
    COneKranAndChannel& v = m_valves[static_cast<size_t>(valve)];
    v.nTarget = position;
    v.bSwitchDue = false;
}

// Example with the start position 0: the first switch sets target 1 and marks it due. If no
// command leaves before the second one, the valve still stands at 0 while its target is 1, so true
// is returned; the new target 0 equals the position and nothing is sent at all.
bool KranValco::SetSwitchTarget(int valve, int position, uint64_t dueAt) {
    std::lock_guard<std::mutex> lock(m_stateLock);
    if (valve < 0 || valve >= static_cast<int>(m_valves.size()) || !IsConnected()) return false;
    COneKranAndChannel& v = m_valves[static_cast<size_t>(valve)];
    // Must be read before the target is overwritten below, as it is about the previous switch.
    const bool unsent = v.bSwitchDue && v.nCurrent != v.nTarget;
    v.nTarget = position;
    v.bSwitchDue = v.nCurrent != position;
    v.nDueAt = dueAt;
    // The counter rises only at the end of a pass, so SwitchValve sees the same number later in
    // this pass and can tell a prompt switch from a late one.
    v.nDuePass = m_nPasses;
    return unsent;
}

COneKranAndChannel KranValco::GetValveState(int valve) const {
    std::lock_guard<std::mutex> lock(m_stateLock);
    if (valve < 0 || valve >= static_cast<int>(m_valves.size())) return {};
    return m_valves[static_cast<size_t>(valve)];
}

// The turn is followed by a position query, and the reply to that confirms the move. Address 2 of
// three valves to position 1 gives "2CC\r2CP\r"; a single valve gets "CC\rCP\r". The limit of ten
// valves keeps the address to one digit.
std::string KranValco::CommandText(int address, int position, int valveCount) {
    const char* turn = position == 0 ? "CW\r" : "CC\r";
    if (valveCount < 2) return std::string(turn) + "CP\r";
    const std::string digit = std::to_string(address);
    return digit + turn + digit + "CP\r";
}

// ---- The link ------------------------------------------------------------------------------

bool KranValco::ConfigurePort(int) {
    // The baud rate passed in is ignored, as the line settings are fixed here. A failure at any
    // step of the port setup is answered with false.
    try {
        CSerialPort& port = GetPort();
        termios state {};
        port.GetState(state);
        CSerialPort::SetLine(state, 9600, CSerialPort::NoParity, 8, CSerialPort::OneStopBit,
                             CSerialPort::NoFlowControl);
        port.SetState(state);
        port.SetDTR();
        port.ClearRTS();
        return true;
    } catch (const CSerialException&) {
        return false;
    }
}

// With several valves a command needs an address digit, so the query goes to address 0.
std::string KranValco::ProbeRequest() const { return GetValveCount() > 1 ? "0CP\r" : "CP\r"; }

bool KranValco::StartReader() {
    // The last link's threads have been joined: a new link knows no
    // position, counts no failure and starts every cycle afresh.
    {
        std::lock_guard<std::mutex> lock(m_configLock);
        for (KranValcoConfig& valve : m_config) {
            // With bStartApplied cleared, the first pass sets each target to the start position
            // again, so the targets themselves need no reset below.
            valve.bStartApplied = valve.bStarted = valve.bFirstDone = valve.bSecondDone = false;
        }
        std::lock_guard<std::mutex> state(m_stateLock);
        for (COneKranAndChannel& valve : m_valves) {
            // An unknown position equals neither 0 nor 1, so each valve gets a command even if it
            // already stands where it should.
            valve.nCurrent = -1;
            valve.nFailures = 0;
            valve.bSwitchDue = false;
        }
        m_bInFlight = false;
        m_nSilent = 0;
    }
    // Drops the beginning of a line cut off when the last link ended. No lock is needed, as the
    // reader is not running yet.
    m_replies.Reset();
    // The reader starts first, so that it is there for the reply to the first command. If the
    // second thread cannot start, Disconnect ends the first.
    if (StartDeviceThread([this] { ReadThread(); }) && StartDeviceThread([this] { AutoWorkThread(); })) return true;
    Disconnect();
    return false;
}

// A negative count ends the thread, while zero means nothing came this time and the wait goes on.
// Line errors are only logged: the bytes are still decoded, and a damaged reply fails the
// comparison in DecodeLine.
void KranValco::ReadThread() {
    uint8_t buffer[kReadChunk];
    for (;;) {
        const int n = ReceiveSome(buffer, kReadChunk);
        if (n < 0) return;
        if (n == 0) continue;
        // Line errors (parity, framing, overrun) met while the bytes came.
        uint32_t flags = 0;
        if (ClearError(&flags) && flags != 0)
            Log().Printf("Краны-дозаторы: %s Ошибка чтения из порта: %s(флаги ошибок линии %u)", PortName(*this).c_str(),
                         LineErrorText(flags), flags);
        CheckReply(buffer, n);
    }
}

// SwitchValve does not use the result. A command that failed to go out stays in flight and is
// counted as a failure when its reply time runs out.
bool KranValco::WritePort(const std::string& text) {
    if (Write(text.data(), static_cast<int>(text.size()))) return true;
    if (!IsConnected()) return false;  // the link is ending: the write was cancelled
    uint32_t flags = 0;
    ClearError(&flags);
    if (flags != 0)
        Log().Printf("Краны-дозаторы: %s Ошибка записи в порт: %s(флаги ошибок линии %u)", PortName(*this).c_str(),
                     LineErrorText(flags), flags);
    else
        Log().Printf("Краны-дозаторы: %s Ошибка записи в порт", PortName(*this).c_str());
    return false;
}

// ---- Replies -------------------------------------------------------------------------------

void KranValco::CheckReply(const uint8_t* data, int count) {
    // Any byte counts as a sign of life, even one of a wrong reply. This separates a valve that
    // answers badly from a line that is dead.
    if (count > 0) m_bHeard = true;
    for (int i = 0; i < count; ++i) {
        // One read may bring part of a line or several lines; the assembler keeps the unfinished
        // part until the next call.
        switch (m_replies.Feed(data[i])) {
        case kran::CReplyLines::Event::Line:
            DecodeLine(m_replies.Data(), m_replies.Size());
            break;
        case kran::CReplyLines::Event::TooLong:
            Log().Printf("Краны-дозаторы: %s Слишком длинный ответ %s '%s'", PortName(*this).c_str(),
                         HexDump(m_replies.Data(), m_replies.Size()).c_str(),
                         LogText(m_replies.Data(), m_replies.Size()).c_str());
            break;
        case kran::CReplyLines::Event::None:
            break;
        }
    }
}

void KranValco::DecodeLine(const uint8_t* line, size_t length) {
    int address = 0, position = -1, expectedAddress = 0, expectedPosition = 0;
    bool correct = false;
    {
        std::lock_guard<std::mutex> lock(m_stateLock);
        const kran::Reply reply = kran::ReadReplyLine(line, length, m_valves.size() > 1);
        address = reply.address;
        position = reply.position;
        expectedAddress = m_nExpectedAddress;
        expectedPosition = m_nExpectedPosition;
        // A line that does not match leaves the command in flight: the right reply may still come
        // within the reply time, otherwise SwitchValve counts the failure. A matching line that
        // comes after that time is still accepted as long as the same reply is expected.
        correct = position >= 0 && address == expectedAddress && position == expectedPosition;
        if (correct) {
            m_bInFlight = false;
            m_nSilent = 0;
            // The list may have been shortened since the command was sent.
            if (address >= 0 && address < static_cast<int>(m_valves.size())) {
                m_valves[static_cast<size_t>(address)].nCurrent = position;
                m_valves[static_cast<size_t>(address)].nFailures = 0;
            }
        }
    }
    // The log is written from the local copies, so the sender does not wait on the lock meanwhile.
    const std::string hex = HexDump(line, length);
    const std::string text = LogText(line, length);
    if (correct)
        Log().Printf("Краны-дозаторы: %s  Ответ ВЕРНЫЙ кран:%d положение:%d -- %s  '%s'", PortName(*this).c_str(), address,
                     position, hex.c_str(), text.c_str());
    else
        Log().Printf("Краны-дозаторы: %s Ответ НЕВЕРНЫЙ кран:%d положение:%d ожидалось кран:%d положение:%d -- %s  "
                     "'%s'",
                     PortName(*this).c_str(), address, position, expectedAddress, expectedPosition, hex.c_str(), text.c_str());
}

namespace kran {

// On entry m_nLength is below kReplySize, because both ways of ending a line set it back to 0. The
// CR is tested before the full buffer, so a line of 49 bytes and a CR still counts as a line. A
// lone CR gives an empty one.
CReplyLines::Event CReplyLines::Feed(uint8_t byte) {
    m_reply[m_nLength++] = byte;
    if (byte == '\r') {
        m_nSize = m_nLength - 1;
        m_nLength = 0;
        return Event::Line;
    }
    if (m_nLength == kReplySize) {
        m_nSize = m_nLength;
        m_nLength = 0;
        return Event::TooLong;
    }
    return Event::None;
}

// With several valves, '2' at index 0 and 'B' at index 15 give address 2 and position 1, and the
// line needs at least 16 bytes. Other characters are not rejected here but give odd numbers ('C'
// at index 0 gives 67 - 48 = 19), which DecodeLine compares with what it expects.
Reply ReadReplyLine(const uint8_t* line, size_t length, bool several) {
    Reply reply;
    const size_t letterAt = several ? 15 : 13;
    if (several) reply.address = length > 0 ? line[0] - '0' : -1;
    // A line too short to hold the letter is no answer.
    if (length > letterAt) reply.position = line[letterAt] - 'A';
    return reply;
}

}  // namespace kran

// ---- Commands --------------------------------------------------------------------------------

void KranValco::SwitchValve() {
    const uint64_t now = GetAcquisitionHost().MonotonicMs();
    const uint64_t pass = m_nPasses;
    int failed = -1, failures = 0;
    int late = -1;  // the valve whose switch goes out after the pass it was due in
    uint64_t delay = 0;
    std::string command;
    bool dead = false;  // the commands met silence their number of times in a row
    uint64_t silentMs = 0;
    {
        std::lock_guard<std::mutex> lock(m_stateLock);
        if (m_bInFlight) {
            // One command at a time: until its reply time is over the other valves wait, about ten
            // passes with the default times.
            if (now - m_nSentAt < m_times.replyMs) return;
            m_bInFlight = false;
            if (m_nExpectedAddress >= 0 && m_nExpectedAddress < static_cast<int>(m_valves.size())) {
                failed = m_nExpectedAddress;
                // Counted for silence and for a wrong reply alike, whereas m_nSilent below counts
                // only the commands that brought no byte.
                failures = ++m_valves[static_cast<size_t>(failed)].nFailures;
            }
            if (m_bHeard) {
                m_nSilent = 0;
            } else if (m_nSilent++ == 0) {
                // The first silent command of the row marks where the silence began. Five in a row
                // at 500 ms each make at least 2.5 s, the time given in the fault text.
                m_nSilentSince = m_nSentAt;
            }
            dead = m_nSilent >= kMaxFailures;
            silentMs = now - m_nSilentSince;
        }
        for (COneKranAndChannel& valve : m_valves) {
            if (dead) break;
            // The search starts at the first valve each time, so lower numbers go first. A valve
            // that fails still differs from its target and is tried again at once, which can hold
            // up the later valves for five reply times before it is skipped.
            if (valve.nFailures >= kMaxFailures || valve.nCurrent == valve.nTarget) continue;
            command = CommandText(valve.nAddress, valve.nTarget, static_cast<int>(m_valves.size()));
            // A switch found due in pass 7 and sent in pass 7 is on time; sent in pass 8 or later
            // it is late, and the delay is counted from its due time.
            if (valve.bSwitchDue && valve.nDuePass != pass) {
                late = valve.nAddress;
                delay = now > valve.nDueAt ? now - valve.nDueAt : 0;
            }
            // Cleared with the first attempt: a repeat is not logged as late, and SetSwitchTarget
            // no longer takes the switch for unsent.
            valve.bSwitchDue = false;
            // In flight before it leaves: the reply may come before the write returns.
            m_bInFlight = true;
            m_bHeard = false;
            m_nSentAt = now;
            m_nExpectedAddress = valve.nAddress;
            m_nExpectedPosition = valve.nTarget;
            break;
        }
    }
    // The logging, the faults and the end of the link come after the state lock is released.
    if (failed >= 0) {
        Log().Printf("Краны-дозаторы:  Ошибка управление краном %d -- %s  Нет ответа или ответ неправильный. "
                     "Всего ошибок:%d",
                     failed + 1, PortName(*this).c_str(), failures);
        if (dead) {
            EndLostLink(kFaultNoData, FormatC("краны не ответили ни на одну из %d команд подряд, без ответа %s с",
                                              kMaxFailures, SecondsText(silentMs).utf8_string().c_str()));
            return;
        }
        // Equality makes the fault appear once: from here on the valve gets no more commands, so
        // its count stops rising.
        if (failures == kMaxFailures) {
            Log().Printf("Краны-дозаторы:  Кран %d больше не переключается до переподключения -- %s", failed + 1,
                         PortName(*this).c_str());
            // The valve is given up: a fault of the device, so that the
            // operator sees it in the alarm window, not only in the log.
            GetErrorList().Add(kFaultValveGivenUp,
                               wxString::Format(wxString::FromUTF8(". Кран %d (COM%d): %d раз подряд нет ответа или "
                                                                   "ответ неправильный, дозирование им остановлено до "
                                                                   "нового подключения"),
                                                failed + 1, GetComPort() + 1, kMaxFailures));
        }
    }
    if (command.empty()) return;
    if (late >= 0)
        Log().Printf("Краны-дозаторы:  Кран %d переключается с опозданием %llu мс: линия была занята предыдущей "
                     "командой -- %s",
                     late + 1, static_cast<unsigned long long>(delay), PortName(*this).c_str());
    // Written without the state lock, so that the reader can record a reply while the write is
    // still under way.
    WritePort(command);
    Log().Printf("Краны-дозаторы:  Переключение кранов -- %s  %s", PortName(*this).c_str(), LogText(command).c_str());
}

// Takes the state lock through GetValveState, so it must be called with that lock free.
void KranValco::ReportMissedDosing(int valve, double time1, double time2) {
    // Why the switch never went out: the valve was given up, or the line
    // was busy with the commands of the valves before it.
    const char* why = GetValveState(valve).nFailures >= kMaxFailures ? "кран не отвечает на команды"
                                                                      : "линия была занята другими кранами";
    Log().Printf("Краны-дозаторы:  Кран %d -- %s  Дозирование пропущено: переключение через %g мин не ушло до "
                 "возврата через %g мин, %s",
                 valve + 1, PortName(*this).c_str(), time1, time2, why);
    GetErrorList().Add(kFaultDosingMissed,
                       FormatC(". Кран %d (COM%d): дозирование пропущено - переключение через %g мин после старта не "
                               "было отправлено до возврата через %g мин: %s",
                               valve + 1, GetComPort() + 1, time1, time2, why));
}

// ---- Auto work ---------------------------------------------------------------------------------

void KranValco::StartValveLocked(KranValcoConfig& valve, uint64_t now) {
    valve.bStarted = true;
    valve.bFirstDone = valve.bSecondDone = false;
    // Both times count from this moment; the second is not measured from the first switch.
    valve.nStartTick = now;
}

// The wait follows the pass, so the period is passMs plus the time the pass itself took. Losing
// the connection ends the wait early.
void KranValco::AutoWorkThread() {
    const CAcquisitionHost& host = GetAcquisitionHost();
    while (IsConnected() && !IsDisconnecting()) {
        AutoWorkPass();
        host.WaitMs(m_times.passMs, [this] { return !IsConnected(); });
    }
}

// The stages build on each other: start positions, autonomous starts, timing, then one call of
// SwitchValve that sees all the targets just set. A command in flight never holds up the timing,
// only the sending.
void KranValco::AutoWorkPass() {
    const CAcquisitionHost& host = GetAcquisitionHost();
    struct Candidate {
        int valve, device, mask;
    };
    std::vector<Candidate> candidates;
    {
        std::lock_guard<std::mutex> lock(m_configLock);
        for (size_t i = 0; i < m_config.size(); ++i) {
            KranValcoConfig& valve = m_config[i];
            if (!valve.bStartApplied) {
                SetTarget(static_cast<int>(i), valve.Position);
                valve.bStartApplied = true;
            }
            // A finished cycle clears bStarted, so with autonomous work on the valve becomes a
            // candidate again and the cycles repeat.
            if (!valve.bStarted && m_bAutoWork)
                candidates.push_back({static_cast<int>(i), valve.DeviceIndex, valve.ChannelMask()});
        }
    }
    // The linked devices are looked at under the manager's lock, and their
    // channels started, with the configuration lock released: the channel
    // starts reach OnRecordingStarted on the window thread, which takes it.
    if (CADCManager* manager = GetManager()) {
        for (const Candidate& c : candidates) {
            if (!IsConnected() || IsDisconnecting()) return;
            // A valve whose channels are not free is passed over now and tried again in the next
            // pass.
            if (!samplers::LinkedChannelsFree(*manager, c.device, c.mask)) continue;
            samplers::StartLinkedChannels(*manager, c.device, c.mask, this);
            std::lock_guard<std::mutex> lock(m_configLock);
            // The lock was released in between, so the list may have become shorter or the cycle
            // may have been started already. The start has to be made here, because
            // OnRecordingStarted ignores recordings while autonomous work is on.
            if (c.valve < static_cast<int>(m_config.size()) && !m_config[static_cast<size_t>(c.valve)].bStarted)
                StartValveLocked(m_config[static_cast<size_t>(c.valve)], host.MonotonicMs());
        }
    }
    struct Missed {
        int valve;
        double time1, time2;
    };
    std::vector<Missed> missed;
    {
        std::lock_guard<std::mutex> lock(m_configLock);
        // Read under the lock, so it is not earlier than a start already stored; otherwise the
        // unsigned difference below would wrap to a huge time.
        const uint64_t now = host.MonotonicMs();
        for (size_t i = 0; i < m_config.size(); ++i) {
            KranValcoConfig& valve = m_config[i];
            if (!valve.bStarted) continue;
            const double elapsed = static_cast<double>(now - valve.nStartTick);
            const int other = valve.Position == 0 ? 1 : 0;
            const auto dueAt = [&](double minutes) {
                // Negative minutes are taken as 0, since converting a negative double to an
                // unsigned integer is undefined. 0.5 minutes makes 30000 ms after the start.
                return valve.nStartTick + static_cast<uint64_t>(std::max(minutes, 0.0) * 60000.0);
            };
            // With Time1 = 0.5 the switch comes in the first pass that finds more than 30000 ms
            // elapsed. If both times are over in one pass, this target is replaced by the second
            // switch before any command is sent.
            if (!valve.bFirstDone && elapsed > valve.Time1 * 60000.0) {
                SetSwitchTarget(static_cast<int>(i), other, dueAt(valve.Time1));
                valve.bFirstDone = true;
            }
            if (!valve.bSecondDone && elapsed > valve.Time2 * 60000.0) {
                // Back to the start position. With a dosing window (the
                // first time before the second) whose first switch never
                // went out, the dosing was missed: said, not skipped silently.
                const bool unsent = SetSwitchTarget(static_cast<int>(i), valve.Position, dueAt(valve.Time2));
                // With Time1 = 3 and Time2 = 1 the return comes first and moves nothing, and the
                // valve then stays in the other position after minute 3. Such an order has no
                // dosing window, so nothing is reported as missed.
                if (unsent && valve.Time1 < valve.Time2) missed.push_back({static_cast<int>(i), valve.Time1, valve.Time2});
                valve.bSecondDone = true;
            }
            if (valve.bFirstDone && valve.bSecondDone) valve.bStarted = valve.bFirstDone = valve.bSecondDone = false;
        }
    }
    // Reported after the configuration lock is released, from the copied values.
    for (const Missed& m : missed) ReportMissedDosing(m.valve, m.time1, m.time2);
    SwitchValve();
    // Has to come after SwitchValve, which compares this number with the one stored when the
    // switch fell due.
    ++m_nPasses;
}

// Returns the broken cycles numbered from 1, such as "1, 3" for the first and third valves, or an
// empty text when none was running. The autonomous flag is left as it is.
wxString KranValco::OnLinkLost() {
    std::vector<int> broken;
    {
        std::lock_guard<std::mutex> lock(m_configLock);
        for (size_t i = 0; i < m_config.size(); ++i) {
            KranValcoConfig& valve = m_config[i];
            if (!valve.bStarted) continue;
            broken.push_back(static_cast<int>(i) + 1);
            valve.bStarted = valve.bFirstDone = valve.bSecondDone = false;
        }
    }
    if (broken.empty()) return wxString();
    std::string numbers;
    for (const int n : broken) numbers += (numbers.empty() ? "" : ", ") + std::to_string(n);
    return FormatC("Прерваны циклы кранов: %s", numbers.c_str());
}

void KranValco::OnRecordingStarted(int deviceIndex, int channelIndex) {
    // Keeps the index within Channels, which holds only the first four channels of a device.
    if (channelIndex < 0 || channelIndex >= kLinkedChannels) return;
    // Taken before the lock, so that waiting for it does not shift the start of the cycle.
    const uint64_t now = GetAcquisitionHost().MonotonicMs();
    std::lock_guard<std::mutex> lock(m_configLock);
    if (!IsConnected() || m_bAutoWork) return;
    // One channel can start several valves. A valve already in its cycle is left alone, so a
    // second linked channel that starts later does not restart its times.
    for (KranValcoConfig& valve : m_config)
        if (!valve.bStarted && valve.DeviceIndex == deviceIndex && valve.Channels[channelIndex] != 0)
            StartValveLocked(valve, now);
}

// The factory makes a controller with no valves and no link; the valves appear with SetDopParam or
// LoadSettings.
void RegisterKranValco(CDeviceKinds& kinds) {
    kinds.Register(
        {DeviceKranValco, GetDeviceKindName(DeviceKranValco), false, [] { return std::make_unique<KranValco>(); }});
}
