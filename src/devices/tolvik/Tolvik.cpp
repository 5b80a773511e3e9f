/*
 * Runs the two-channel instrument from its own worker thread. Connect opens the port, checks that
 * a serial number comes back and starts the worker, which repeats Step under the device lock:
 * states 0 to 3 read the identity, 4 polls, 5 starts an analysis and 6 reads its data block. A
 * positive result of Step is a wait in milliseconds, a negative one ends the connection.
 * StartChannel leaves only a flag, which the worker takes up once it is in state 4. The parsing in
 * namespace tolvik gets its bytes through a reader function, so it does not depend on the port.
 */
#include "devices/tolvik/Tolvik.h"

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "base/Logger.h"
#include "base/NumberFormat.h"
#include "base/StringTable.h"
#include "devices/AcquisitionHost.h"
#include "devices/DeviceKinds.h"
#include "devices/LinkTrouble.h"

namespace {

constexpr int kReplyMax = 600;
// Exchange clears this many bytes whatever max it is given, so a buffer passed to it must be this
// large, even for the three-byte echo of "BS\r".
constexpr int kReplyBuffer = 900;

// Builds the value byte by byte, lowest first, so neither the host's byte order nor the alignment
// of bytes matters; the second reading of a packet starts at offset 6, which is not a multiple of
// 4. The bytes are widened to unsigned before the shifts, so a top byte of 0x80 or more does not
// overflow a signed int.
int32_t Int32At(const uint8_t* bytes) {
    return static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                                static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24);
}

// Five fields split at ';' (the last runs to the end of the part).
void SplitFields(std::string_view part, wxString* fields) {
    // Five fields are written whatever the part holds: "7;8" gives "7", "8" and three empty texts,
    // because the part stays empty once no separator is left.
    for (int i = 0; i < 5; ++i) {
        const size_t end = part.find(';');
        const std::string_view field = part.substr(0, end);
        fields[i] = wxString::FromUTF8(field.data(), field.size());
        if (end == std::string_view::npos) {
            part = std::string_view();
        } else {
            part.remove_prefix(end + 1);
        }
    }
}

}  // namespace

Tolvik::Tolvik() : CSerialADC(2) {}

// Disconnect has to run here: once the base destructor is reached, virtual calls no longer find
// StopDeviceThreads of this class, and m_port is already destroyed.
Tolvik::~Tolvik() { Disconnect(); }

double Tolvik::GetChannelRate(int channelIndex) const {
    (void)channelIndex;
    return kRate;
}

bool Tolvik::Init(int deviceIndex) {
    SetDeviceIndex(deviceIndex);
    SetChannelCount(2);
    m_bConnected = false;
    return true;
}

// The worker reads the port itself through ReadSome, so bytes offered this way are ignored.
void Tolvik::OnReceive(const uint8_t* data, int count) {
    (void)data;
    (void)count;
}

TolvikInfo Tolvik::GetInfo() const {
    std::lock_guard<std::mutex> lock(m_infoLock);
    return m_info;
}

// Takes the device lock, which is not recursive, so the caller must not hold it; Connect calls
// this only after its own locked scopes have ended.
void Tolvik::ClosePort() {
    std::lock_guard<std::mutex> lock(m_deviceLock);
    m_port.Close();
}

int Tolvik::Connect() {
    // A second call on a live connection changes nothing and reports success.
    if (m_bConnected) return ConnectOk;
    JoinDeviceThreads();  // a worker that disconnected by itself
    BeginPortOpen(m_port);
    try {
        std::lock_guard<std::mutex> lock(m_deviceLock);
        // The worker begins at state 0 and so asks for the serial number again, although the probe
        // has just read it.
        m_nState = 0;
        m_bStartPending = false;  // a start asked for before a disconnect took effect
        m_port.Open(GetComPort(), kBaud, CSerialPort::NoParity, 8, CSerialPort::OneStopBit,
                    CSerialPort::NoFlowControl);
        m_port.SetMask(EV_RXCHAR);
        m_port.Setup(4096, 4096);
        // Reads take what has come; the waits for it are the driver's own.
        m_port.SetReadAtOnceTimeouts();
    } catch (const CSerialException& e) {
        if (e.IsOpenFailure()) NotePortFailure(e);
        ClosePort();
        return kConnectFailed;
    }
    bool answered = false;
    // Zeroed here because the probe may be skipped; otherwise AskIdentity stores the count of
    // bytes, or -1 when the port failed, which adds no note below.
    m_nProbeRead = 0;
    // A cancel that came before the port was open woke no wait of it.
    if (!IsConnectCancelled()) {
        std::lock_guard<std::mutex> lock(m_deviceLock);
        answered = Probe();
    }
    if (!answered) {
        ClosePort();
        // The port opened: the instrument is silent, or answers otherwise.
        const int read = m_nProbeRead;
        // With no bytes at all the wait was two quiet periods: ReadReply is given one retry, so
        // the first quiet second uses it up and the second one ends the reply.
        if (read > 0)
            NoteConnectFailure(FormatC("прибор ответил на запрос серийного номера не по протоколу (%d байт)", read));
        else if (read == 0)
            NoteNoAnswer(2 * kQuietMs, " на запрос серийного номера");
        return ConnectPortNotOpened;
    }
    // Set before the thread starts, because Work loops only while the flag is set and would
    // otherwise return at once.
    m_bConnected = true;
    if (!StartDeviceThread([this] { Work(); })) {
        m_bConnected = false;
        ClosePort();
        return kConnectFailed;
    }
    for (int c = 0; c < 2; ++c) GetChannel(c)->SetEnabled(true);
    return ConnectOk;
}

// Takes no device lock: the worker holds it for a whole step, perhaps waiting without limit for an
// analysis, and only this cancel ends that wait.
void Tolvik::StopDeviceThreads() { m_port.Cancel(); }

void Tolvik::Disconnect() {
    // The connected flag drops first; then StopDeviceThreads ends a read in
    // progress, so that the worker's step ends before it is waited for and
    // no failure is logged for it.
    CSerialADC::Disconnect();
    // The worker has left (or is the caller, about to leave).
    if (!m_bConnected) {
        std::lock_guard<std::mutex> lock(m_deviceLock);
        m_nState = 0;
        m_bStartPending = false;
        m_port.Close();
    }
}

void Tolvik::StartChannel(CADCChannel* channel) {
    // A channel started here comes back through this call: the instrument
    // is asked once, else a worker that took the first request between the
    // two would run a second analysis after the first.
    if (m_bStartingOthers) return;
    m_bStartingOthers = true;
    for (int c = 0; c < GetChannelCount(); ++c) {
        CADCChannel* other = GetChannel(c);
        // Channels already recording are passed over, so starting one channel does not restart the
        // other.
        if (other == channel || other->IsRecording()) continue;
        if (other->IsInUse() && other->IsStartAllowed() && other->IsMethodSet()) other->StartImmediately();
    }
    m_bStartingOthers = false;
    // Set last, after the other channel has been started, so that both are asked to start before
    // the worker sends the command.
    m_bStartPending = true;
}

void Tolvik::Work() {
    while (m_bConnected) {
        int result = StepNext;
        {
            std::lock_guard<std::mutex> lock(m_deviceLock);
            // Checked again under the lock, since Disconnect may have dropped the flag while the
            // worker waited for it.
            if (!m_bConnected) break;
            result = Step();
        }
        if (result > 0) {
            // The wait is made without the device lock and ends early on a disconnect or a start
            // request, so a start need not sit out the 1 s or 5 s pause.
            GetAcquisitionHost().WaitMs(static_cast<uint64_t>(result), [this] {
                return !m_bConnected || m_bStartPending;
            });
        } else if (result < 0) {
            // Disconnect stops both runs with their points.
            Disconnect();
            break;
        }
    }
}

// Does one exchange at most and moves to the next state only when it succeeded. A StepFailed makes
// Work disconnect, and the next Connect begins again from state 0.
int Tolvik::Step() {
    // A start asked for while the instrument is polled.
    if (m_nState == 4 && m_bStartPending.exchange(false)) m_nState = 5;
    switch (m_nState) {
        case 0:
            m_nState = 1;
            return StepNext;
        case 1:
            if (!AskIdentity("SN\r", TolvikInfo::SerialNumber)) return StepFailed;
            m_nState = 2;
            return StepNext;
        case 2:
            if (!AskIdentity("I\r", TolvikInfo::Firmware)) return StepFailed;
            m_nState = 3;
            return StepNext;
        case 3:
            if (!AskIdentity("PC\r", TolvikInfo::ProductCode)) return StepFailed;
            m_nState = 4;
            return StepNext;
        case 4:
            return AskState() ? StepPoll : StepFailed;
        case 5:
            if (!StartAnalysis()) {
                // Logged only while still connected: a read cancelled by Disconnect also ends up
                // here and is no failure of the instrument.
                if (m_bConnected) Log().Printf("Толвик: ошибка запуска анализа");
                return StepFailed;
            }
            m_nState = 6;
            return StepNext;
        case 6:
            if (!ReadBlock()) {
                if (m_bConnected) Log().Printf("Толвик: ошибка во время анализа");
                return StepFailed;
            }
            m_nState = 4;
            return StepAfterBlock;
        default:
            return StepNext;
    }
}

bool Tolvik::Probe() { return AskIdentity("SN\r", TolvikInfo::SerialNumber, &m_nProbeRead); }

// The quiet time is counted from the call, and the call returns with the first bytes, so each
// successful read gives the next one a fresh second. After 300 ms without data, 700 ms are left to
// wait. With unlimited set, only data, a cancel or a port exception ends the loop.
int Tolvik::ReadSome(uint8_t* buffer, int max, bool unlimited) {
    const CAcquisitionHost& host = GetAcquisitionHost();
    const uint64_t from = host.MonotonicMs();
    for (;;) {
        const uint64_t now = host.MonotonicMs();
        const uint64_t quiet = now > from ? now - from : 0;
        if (!unlimited && quiet >= kQuietMs) return 0;
        bool cancelled = false;
        const bool arrived =
            m_port.WaitForData(CAcquisitionHost::WaitSliceMs(unlimited ? kQuietMs : kQuietMs - quiet), &cancelled);
        if (cancelled) return -1;
        if (arrived) {
            const uint32_t n = m_port.Read(buffer, static_cast<uint32_t>(max));
            // A wake-up without bytes is not taken for silence; the loop goes on until the time is
            // used up.
            if (n > 0) return static_cast<int>(n);
        }
    }
}

tolvik::ReadSome Tolvik::PortReader() {
    return [this](uint8_t* buffer, int max, bool unlimited) { return ReadSome(buffer, max, unlimited); };
}

int Tolvik::Exchange(const char* command, uint8_t* buffer, int max, bool stopAtCr) {
    try {
        // Drops what is left of an earlier exchange, such as bytes behind a carriage return or the
        // tail of a data block, so that it is not read as the answer to this command.
        m_port.Purge(PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
        const uint32_t length = static_cast<uint32_t>(std::strlen(command));
        if (m_port.Write(command, length) != length) return -1;
        std::memset(buffer, 0, kReplyBuffer);
        // A cancelled read gives the bytes collected so far, perhaps 0, and not -1, so callers
        // must still check the content.
        return tolvik::ReadReply(PortReader(), buffer, max, 1, stopAtCr);
    } catch (const CSerialException&) {
        return -1;
    }
}

bool Tolvik::AskIdentity(const char* command, int text, int* read) {
    uint8_t reply[kReplyBuffer];
    const int n = Exchange(command, reply, kReplyMax, true);
    // Stored before the reply is judged, so that Connect can tell a wrong answer from silence.
    if (read) *read = n;
    if (n < 0) return false;
    const std::optional<wxString> value =
        tolvik::IdentityOf(command, std::string_view(reinterpret_cast<const char*>(reply), static_cast<size_t>(n)));
    if (!value) return false;
    // Taken only after the exchange is over, so GetInfo does not wait for the serial line.
    std::lock_guard<std::mutex> lock(m_infoLock);
    m_info.texts[text] = *value;
    return true;
}

bool Tolvik::AskState() {
    uint8_t reply[kReplyBuffer];
    const int n = Exchange("A\r", reply, kReplyMax, true);
    if (n < 0) return false;
    const auto fields = tolvik::StateOf(std::string_view(reinterpret_cast<const char*>(reply), static_cast<size_t>(n)));
    if (!fields) return false;
    std::lock_guard<std::mutex> lock(m_infoLock);
    // The ten fields fill indexes 3 to 12: Channel2 follows directly on the five texts of
    // Channel1. A reply that fails to parse leaves the earlier texts in place.
    for (int i = 0; i < 10; ++i) m_info.texts[TolvikInfo::Channel1 + i] = (*fields)[static_cast<size_t>(i)];
    return true;
}

bool Tolvik::StartAnalysis() {
    uint8_t reply[kReplyBuffer];
    // Reads exactly the three echoed bytes. Whatever follows belongs to the data block and must
    // stay in the port for ReadBlock, which therefore sends nothing and purges nothing.
    const int n = Exchange("BS\r", reply, 3, false);
    return n == 3 && std::memcmp(reply, "BS\r", 3) == 0;
}

bool Tolvik::ReadBlock() {
    try {
        // Points are added packet by packet, so those received before a failure are already in the
        // channels.
        return tolvik::ReadBlock(
            PortReader(),
            [this](int32_t first, int32_t second) {
                GetChannel(0)->AddPoint(static_cast<double>(first));
                GetChannel(1)->AddPoint(static_cast<double>(second));
            },
            Log());
    } catch (const CSerialException&) {
        return false;
    }
}

// ---- The replies ------------------------------------------------------------------------------

namespace tolvik {

// The retries cover the whole reply and are not renewed when bytes arrive: with 3, the fourth
// quiet read ends it, wherever the pauses fell. Since a cancel also just ends the loop, a caller
// that needs a fixed size compares the count with it.
int ReadReply(const ReadSome& read, uint8_t* buffer, int max, int retries, bool stopAtCr, bool waitForFirst) {
    int n = 0;
    while (n < max) {
        const int got = read(buffer + n, max - n, waitForFirst && n == 0);
        if (got < 0) break;
        if (got == 0) {
            if (retries-- <= 0) break;
            continue;
        }
        // However the bytes came, a reply ends at its carriage return.
        const bool cr = stopAtCr && std::memchr(buffer + n, '\r', static_cast<size_t>(got)) != nullptr;
        n += got;
        if (cr) break;
    }
    return n;
}

std::string_view ReplyLine(std::string_view read) {
    const size_t cr = read.find('\r');
    return cr == std::string_view::npos ? read : read.substr(0, cr + 1);
}

std::optional<wxString> IdentityOf(std::string_view command, std::string_view read) {
    const std::string_view reply = ReplyLine(read);
    const std::string_view letters = command.substr(0, command.find('\r'));
    // The reply needs at least four bytes, so a bare echo such as "SN\r" is no answer.
    if (reply.size() <= 3 || reply.substr(0, letters.size()) != letters) return std::nullopt;
    // For "SN123\r" the letters take 2 of the 6 bytes and the final byte is dropped, which leaves
    // 6 - 2 - 1 = 3 characters, "123".
    const std::string_view text = reply.substr(letters.size(), reply.size() - letters.size() - 1);
    return wxString::FromUTF8(text.data(), text.size());
}

std::optional<std::array<wxString, 10>> StateOf(std::string_view read) {
    const std::string_view text = ReplyLine(read);
    if (text.size() < 10) return std::nullopt;
    const size_t a1 = text.find("A1");
    const size_t a2 = text.find("A2");
    const size_t cr = a2 == std::string_view::npos ? a2 : text.find('\r', a2);
    // The order matters as well as the presence: with A2 before A1 the unsigned length a2 - a1 - 2
    // below would wrap to a huge value.
    if (a1 == std::string_view::npos || a2 == std::string_view::npos || cr == std::string_view::npos || a2 < a1)
        return std::nullopt;
    std::array<wxString, 10> fields;
    // In "A11;2;3;4;5A26;7;8;9;0\r" the marks stand at 0 and 11 and the carriage return at 22, so
    // both parts are 9 characters long.
    SplitFields(text.substr(a1 + 2, a2 - a1 - 2), fields.data());
    SplitFields(text.substr(a2 + 2, cr - a2 - 2), fields.data() + 5);
    return fields;
}

bool ReadBlock(const ReadSome& read, const std::function<void(int32_t, int32_t)>& packet, CLogger& log) {
    // 2 fixed bytes, 8 digits and 1 closing byte. Reading exactly 11 leaves the preamble as the
    // next bytes of the source.
    uint8_t header[11];
    // The analysis takes as long as it takes: no limit for its first bytes.
    if (ReadReply(read, header, sizeof header, 3, false, true) != static_cast<int>(sizeof header)) return false;
    if (header[0] != 0x00 || header[1] != 0x01 || header[10] != 0x02) return false;
    long length = 0;
    for (int i = 2; i < 10; ++i) {
        if (header[i] < '0' || header[i] > '9') return false;
        // Eight digits give at most 99999999, which fits even a 32-bit long.
        length = length * 10 + (header[i] - '0');
    }
    // A length of "00000168" leaves 168 - 144 = 24 bytes, which is two packets; a block without
    // room for one packet is refused.
    long rest = length - Tolvik::kPreambleSize;
    if (rest < Tolvik::kPacketSize) return false;
    if (rest % Tolvik::kPacketSize != 0) log.Printf("Толвик: длина блока данных не кратна размеру пакета данных");
    uint8_t preamble[Tolvik::kPreambleSize];
    // The preamble is read only to get past it; its content is not used.
    if (ReadReply(read, preamble, Tolvik::kPreambleSize, 3, false) != Tolvik::kPreambleSize) return false;
    // A tail shorter than a packet is left unread; on the port, the purge before the next command
    // discards it.
    while (rest >= Tolvik::kPacketSize) {
        uint8_t bytes[Tolvik::kPacketSize];
        if (ReadReply(read, bytes, Tolvik::kPacketSize, 3, false) != Tolvik::kPacketSize) return false;
        rest -= Tolvik::kPacketSize;
        packet(Int32At(bytes), Int32At(bytes + 6));
    }
    return true;
}

}  // namespace tolvik

void RegisterTolvik(CDeviceKinds& kinds) {
    kinds.Register({DeviceTolvik, GetDeviceKindName(DeviceTolvik), true, [] { return std::make_unique<Tolvik>(); }});
}
