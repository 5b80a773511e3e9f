// The gas chromatograph simulator, talked to from the slave's side with
// plain termios, as a port would: requests and their answers byte by byte,
// the stream read back by an independent reader, the scripts, plug-and-play,
// the autosampler attachment's line, fast time, and clean ends.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "helpers/Patience.h"
#include "helpers/RunProcess.h"
#include "helpers/TempDir.h"
#include "helpers/TestHost.h"
#include "helpers/gcsim/AttachmentPeer.h"
#include "helpers/gcsim/GcSimulator.h"

using namespace gcsim;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr int kPatienceMs = kStuckMs;

// The port's end of the line, in raw mode at a rate.
class CLine {
public:
    explicit CLine(const std::string& path, speed_t speed = B19200) {
        m_fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_fd < 0) throw std::runtime_error("cannot open " + path);
        SetSpeed(speed);
    }
    ~CLine() { close(m_fd); }
    void SetSpeed(speed_t speed) {
        termios t{};
        tcgetattr(m_fd, &t);
        cfmakeraw(&t);
        cfsetispeed(&t, speed);
        cfsetospeed(&t, speed);
        tcsetattr(m_fd, TCSANOW, &t);
        tcflush(m_fd, TCIFLUSH);
    }
    void Write(const Bytes& bytes) { ASSERT_EQ(write(m_fd, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
    // One byte; -1 at the end of the line or when none came within the patience.
    int Byte() {
        pollfd p{m_fd, POLLIN, 0};
        if (poll(&p, 1, kPatienceMs) <= 0) return -1;
        uint8_t b;
        return read(m_fd, &b, 1) == 1 ? b : -1;
    }
    Bytes Read(size_t count) {
        Bytes out;
        while (out.size() < count) {
            const int b = Byte();
            if (b < 0) break;
            out.push_back(static_cast<uint8_t>(b));
        }
        return out;
    }
    // The next packet cut by its sync pair and its type's length (the checksum is
    // left to the caller).
    Bytes Packet() {
        static const size_t lengths[5] = {138, 138, 11, 151, 120};
        int prev = -1;
        for (;;) {
            const int b = Byte();
            if (b < 0) return {};
            if (prev == 0xDE && b == 0xDE) break;
            prev = b;
        }
        const int type = Byte();
        if (type < 0 || type > 4) return {};
        Bytes p{0xDE, 0xDE, static_cast<uint8_t>(type)};
        const Bytes rest = Read(lengths[type] - 3);
        p.insert(p.end(), rest.begin(), rest.end());
        return p;
    }
    Bytes PacketOfType(uint8_t type) {
        for (;;) {
            Bytes p = Packet();
            if (p.empty() || p[2] == type) return p;
        }
    }
    int Fd() const { return m_fd; }

private:
    int m_fd = -1;
};

Bytes Frame(uint8_t address, uint16_t number, bool write, uint32_t value) {
    Bytes f{0xDE, 0xDE, static_cast<uint8_t>(address | 0x80), static_cast<uint8_t>(number),
            static_cast<uint8_t>((number >> 8) | (write ? 0x80 : 0))};
    for (int i = 0; i < 4; ++i) f.push_back(static_cast<uint8_t>(value >> (8 * i)));
    f.push_back(Sum8(f.data(), 9));
    return f;
}

struct Reply {
    uint8_t address;
    uint16_t word;
    int32_t value;
};
Reply SlotAt(const Bytes& p, size_t at) {
    int32_t v;
    std::memcpy(&v, &p[at + 3], 4);
    return {p[at], static_cast<uint16_t>(p[at + 1] | (p[at + 2] << 8)), v};
}
bool ChecksumOk(const Bytes& p) { return !p.empty() && Sum8(p.data(), p.size() - 1) == p.back(); }
float FloatAt(const Bytes& p, size_t at) {
    uint32_t bits = 0;
    std::memcpy(&bits, &p[at], 4);
    return BitsFloat(bits);
}

// The frame sent; its answer comes whole in a type 2 packet.
void ExpectReply(CLine& line, const Bytes& frame, const Reply& expected) {
    line.Write(frame);
    const Bytes p = line.PacketOfType(2);
    ASSERT_TRUE(ChecksumOk(p));
    const Reply r = SlotAt(p, 3);
    EXPECT_EQ(r.address, expected.address);
    EXPECT_EQ(r.word, expected.word);
    EXPECT_EQ(r.value, expected.value);
}

size_t Count(const char* folder) {
    size_t n = 0;
    if (DIR* d = opendir(folder)) {
        while (readdir(d)) ++n;
        closedir(d);
    }
    return n;
}

}  // namespace

TEST(GcSimulator, AnswersEachRequestOnceInTypeTwoPackets) {
    CGcSimulator sim;
    sim.SetBoard(0x123456, 0x1500, 0);
    sim.SetParamError(kBoardAddress, 218, kOutOfRange);
    sim.SetParamError(kBoardAddress, 340, kNoExtraDevice);
    sim.Start();
    CLine line(sim.Path());

    line.Write(Frame(kBoardAddress, 16381, false, 0));
    EXPECT_EQ(line.PacketOfType(2), (Bytes{0xde, 0xde, 0x02, 0x7c, 0xfd, 0x3f, 0x00, 0x15, 0x00, 0x00, 0x8b}));

    Bytes bad = Frame(kBoardAddress, 200, false, 0);
    bad[9] ^= 1;
    struct Case {
        const char* what;
        Bytes frame;
        uint8_t address;
        uint16_t word;
        int32_t value;
    } cases[] = {
        {"bad checksum", bad, kBoardAddress, 200 | 0x4000, kBadChecksum},
        {"write echoed", Frame(kBoardAddress, 200, true, 7), kBoardAddress, 200, 7},
        {"read back", Frame(kBoardAddress, 200, false, 0), kBoardAddress, 200, 7},
        {"unknown number", Frame(kBoardAddress, 9999, false, 0), kBoardAddress, 9999 | 0x4000, kNoSuchParameter},
        {"out of range", Frame(kBoardAddress, 218, true, 1), kBoardAddress, 218 | 0x4000, kOutOfRange},
        {"extra device", Frame(kBoardAddress, 340, false, 0), kBoardAddress, 340 | 0x4000, kNoExtraDevice},
        // A broadcast start gets no answer: the next reply is the read after it.
        {"broadcast", Bytes(), 0, 0, 0},
        {"serial word", Frame(kBoardAddress, 16383, false, 0), kBoardAddress, 16383, 0x7c123456},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.frame.empty()) {
            line.Write(Frame(kBroadcastAddress, 16368, true, 1));
            continue;
        }
        ExpectReply(line, c.frame, {c.address, c.word, c.value});
    }
    EXPECT_EQ(sim.Param(kBoardAddress, 200), 7u);
    EXPECT_TRUE(sim.Running());
    const auto requests = sim.Requests();
    ASSERT_EQ(requests.size(), 9u);
    EXPECT_FALSE(requests[1].checksumOk);
    EXPECT_TRUE(requests[2].write);
    EXPECT_EQ(requests[2].value, 7u);
    EXPECT_EQ(requests[7].address, kBroadcastAddress);
    EXPECT_EQ(requests[7].number, 16368);
}

// An electrometer's calibration stand answers its status request with its
// steps once its run command is 1, and 0 otherwise; a read-only entry answers
// a write with the value it keeps.
TEST(GcSimulator, TheStandsStepsAndAnEntryThatTakesNoWrite) {
    CGcSimulator sim;
    sim.AddModule({.address = 4, .serial = 0x000104, .modificator = 3500});
    sim.SetStand(4, {0x10003, 0x20000});
    sim.SetParamReadOnly(kBoardAddress, 176, true);
    sim.Start();
    CLine line(sim.Path());
    struct Case {
        const char* what;
        uint8_t address;
        uint16_t number;
        bool write;
        uint32_t value;
        int32_t answer;
    };
    const Case cases[] = {
        {"the step count", 4, 18, false, 0, 2},
        {"no run yet", 4, 17, true, 0, 0},
        {"the run started", 4, 16, true, 1, 1},
        {"its first step", 4, 17, true, 0, 0x10003},
        {"its last step", 4, 17, true, 0, 0x20000},
        {"the last step kept", 4, 17, true, 0, 0x20000},
        {"the run stopped", 4, 16, true, 0, 0},
        {"no run again", 4, 17, true, 0, 0},
        {"an entry that takes no write", kBoardAddress, 176, true, 0x40, 4},
        {"the entry kept", kBoardAddress, 176, false, 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectReply(line, Frame(c.address, c.number, c.write, c.value), {c.address, c.number, c.answer});
    }
}

TEST(GcSimulator, AnswersInTheStatusSlotAfterTheHoldBack) {
    CTestHost host;
    CGcSimulator sim;
    sim.SetReplyMode(CGcSimulator::ReplyMode::StatusSlot);
    sim.HoldReplies(1000);
    sim.SetFastTime([&](uint64_t ms) { host.Advance(ms); }, 1);
    sim.Start();
    CLine line(sim.Path());
    // Stray bytes before the frame: the instrument finds the sync pair.
    Bytes stream{0x01, 0xDE, 0x33};
    const Bytes frame = Frame(kBoardAddress, 16381, false, 0);
    stream.insert(stream.end(), frame.begin(), frame.end());
    const uint8_t before = line.PacketOfType(0)[3];
    line.Write(stream);
    Bytes p;
    for (;;) {
        p = line.Packet();
        ASSERT_FALSE(p.empty());
        ASSERT_NE(p[2], 2) << "a type 2 packet in the status slot mode";
        if (SlotAt(p, 114).address != 0) break;
    }
    EXPECT_TRUE(ChecksumOk(p));
    const Reply r = SlotAt(p, 114);
    EXPECT_EQ(r.address, kBoardAddress);
    EXPECT_EQ(r.word, 16381);
    EXPECT_EQ(r.value, 0x1500);
    // Held back a second of instrument time: five packets at 5 per second.
    EXPECT_GE(static_cast<uint8_t>(p[3] - before), 5);
    EXPECT_EQ(sim.Requests().size(), 1u);
}

TEST(GcSimulator, FastTimeMinuteReadBackByAnIndependentReader) {
    CTestHost host;
    const uint64_t start = host.MonotonicMs();
    CGcSimulator sim;
    sim.AddModule({64, 16, 0x000101, 0x1200, 0});  // carrier gas, slots 0 and 1
    sim.SetParamFloat(64, 1, 42.5f);
    sim.SetParamFloat(kBoardAddress, 33, 180.0f);  // zone 1
    sim.SetFastTime([&](uint64_t ms) { host.Advance(ms); }, 1);
    sim.Start();
    CLine line(sim.Path());
    // The line opened mid-stream: from the first whole packet on.
    while (!ChecksumOk(line.Packet())) {
    }
    Bytes captured;
    for (int i = 0; i < 300; ++i) {
        const Bytes p = line.Packet();
        ASSERT_FALSE(p.empty());
        captured.insert(captured.end(), p.begin(), p.end());
    }
    sim.Stop();
    // Every slot moved the shared clock by its 200 ms, the minute included.
    EXPECT_GE(sim.PacketsSent(), 300u);
    EXPECT_EQ(host.MonotonicMs() - start, sim.PacketsSent() * 200);
    EXPECT_EQ(sim.NowMs(), sim.PacketsSent() * 200);

    TempDir dir;
    const std::string file = (dir.Path() / "stream.bin").string();
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(captured.data()), captured.size());
    const std::string script = (std::filesystem::path(TALVERO_TEST_DATA_DIR).parent_path() / "gc" / "sim" / "check_stream.py").string();
    std::string out;
    EXPECT_EQ(RunProcess({TALVERO_PYTHON, script, file, "220.0", "1:180.0,2:250.0", "0:42.5,1:30.0"}, &out), 0) << out;
    EXPECT_EQ(out, "300\n");
}

TEST(GcSimulator, HeldSlotsStandBothClocksWhileRequestsAreStillAnswered) {
    CTestHost host;
    CGcSimulator sim;
    sim.SetFastTime([&](uint64_t ms) { host.Advance(ms); }, 1);
    sim.Start();
    CLine line(sim.Path());
    ASSERT_FALSE(line.PacketOfType(0).empty());
    sim.HoldSlots(true);
    // An answer shows the instrument's loop has passed the hold, whatever
    // slot was on its way when it came.
    line.Write(Frame(kBoardAddress, 16381, false, 0));
    ASSERT_FALSE(line.PacketOfType(2).empty());
    const uint64_t packets = sim.PacketsSent(), now = sim.NowMs(), hostNow = host.MonotonicMs();
    for (int i = 0; i < 3; ++i) {
        line.Write(Frame(kBoardAddress, 200, true, static_cast<uint32_t>(i)));
        const Bytes p = line.Packet();
        ASSERT_EQ(p.size(), 11u) << "a status packet while held";
        EXPECT_EQ(SlotAt(p, 3).value, i);
    }
    EXPECT_EQ(sim.PacketsSent(), packets);
    EXPECT_EQ(sim.NowMs(), now);
    EXPECT_EQ(host.MonotonicMs(), hostNow);
    sim.HoldSlots(false);
    ASSERT_FALSE(line.PacketOfType(0).empty());
    EXPECT_GT(sim.PacketsSent(), packets);
    EXPECT_GT(host.MonotonicMs(), hostNow);
}

TEST(GcSimulator, APollForTheHeldNumberHoldsTheSlotsUntilTheyAreLetGo) {
    CTestHost host;
    CGcSimulator sim;
    sim.SetFastTime([&](uint64_t ms) { host.Advance(ms); }, 1);
    ModuleIdentity fresh{4, 1, 0x000111, 0x1500, 0};
    fresh.inStack = false;
    sim.AddModule(fresh);
    sim.HoldSlotsAtPoll(1);
    sim.Start();
    CLine line(sim.Path());
    line.Write(Frame(kBroadcastAddress, 16352, true, 0));
    EXPECT_EQ(SlotAt(line.PacketOfType(2), 3).word, 16352);
    // Another poll goes by; the slots go on.
    line.Write(Frame(kBroadcastAddress, 16353, true, 0));
    EXPECT_EQ(SlotAt(line.PacketOfType(2), 3).value, 0x04000111);
    ASSERT_FALSE(line.PacketOfType(0).empty());
    line.Write(Frame(kBroadcastAddress, 16353, true, 1));
    // An answer after it shows the hold is in place.
    line.Write(Frame(kBoardAddress, 16381, false, 0));
    ASSERT_FALSE(line.PacketOfType(2).empty());
    const uint64_t packets = sim.PacketsSent(), hostNow = host.MonotonicMs();
    line.Write(Frame(kBoardAddress, 16381, false, 0));
    EXPECT_EQ(line.Packet().size(), 11u) << "a status packet while held";
    EXPECT_EQ(sim.PacketsSent(), packets);
    EXPECT_EQ(host.MonotonicMs(), hostNow);
    sim.HoldSlots(false);
    ASSERT_FALSE(line.PacketOfType(0).empty());
    EXPECT_GT(host.MonotonicMs(), hostNow);
}

TEST(GcSimulator, ScriptsShowInThePackets) {
    CTestHost host;
    CGcSimulator sim;
    sim.SetFlame(CGcSimulator::Flame::AfterIgnition);
    sim.SetRunPhases({{7, 400}, {8, 400}, {9, 0}});
    sim.AddPeak({0, 2.0, 100.0, 0.5});
    sim.SetFastTime([&](uint64_t ms) { host.Advance(ms); }, 1);
    sim.Start();
    CLine line(sim.Path());

    Bytes p = line.PacketOfType(0);
    EXPECT_LT(FloatAt(p, 81), 0.05f) << "no flame before the ignition";
    EXPECT_EQ(p[113], 0xFF);
    EXPECT_EQ(p[6], 0);
    EXPECT_EQ(p[121], 0);

    // Ignition and start: the flame burns, the phases run 7, 8, 9, the peak
    // comes.
    line.Write(Frame(kBoardAddress, 8240, true, FloatBits(4.0f)));
    line.Write(Frame(kBoardAddress, 8200, true, 1));
    std::vector<uint8_t> phases;
    float top = 0;
    while (phases.empty() || phases.back() != 9 || top < 50) {
        p = line.PacketOfType(0);
        ASSERT_FALSE(p.empty());
        if (phases.empty() || phases.back() != p[4]) phases.push_back(p[4]);
        for (int i = 0; i < 4; ++i) top = std::max(top, FloatAt(p, 81 + 4 * i));
    }
    EXPECT_EQ(phases.back(), 9);
    EXPECT_NE(std::find(phases.begin(), phases.end(), 8), phases.end());
    EXPECT_GT(FloatAt(p, 97), 0.05f) << "the flame burns after the ignition";
    EXPECT_EQ(sim.Ignitions(), 1);

    // Values set while it streams.
    sim.SetInputs(0x03);
    sim.SetKeypad(2);
    sim.SetErrorByte(0x01, 0x04);
    sim.SetMains(187.5);
    sim.SetMessageBits(0x0102);
    sim.SetFlapPosition(50.0);
    sim.SetStatusFloats({1.5f, -2.0f, 3.25f, 4.0f});
    for (;;) {
        p = line.PacketOfType(0);
        ASSERT_FALSE(p.empty());
        // Each setter is its own change: wait for the packet that carries the last.
        if (p[5] == 0x03 && p[113] == 2 && p[6] == 0x01 && p[121] == 0x02 && p[80] == 125 &&
            FloatAt(p, 125) == 1.5f)
            break;
    }
    EXPECT_EQ(p[78] | (p[79] << 8), 1875);
    EXPECT_EQ(FloatAt(p, 125), 1.5f);
    EXPECT_EQ(FloatAt(p, 129), -2.0f);
    EXPECT_EQ(FloatAt(p, 133), 3.25f);
    line.Write(Frame(kBoardAddress, 96, false, 0));
    EXPECT_EQ(SlotAt(line.PacketOfType(2), 3).value, 0x04);

    // A gap of 5 sequence numbers, then a damaged packet, then good ones again.
    uint8_t last = line.PacketOfType(0)[3];
    sim.SkipSequence(5);
    sim.CorruptPackets(1);
    bool gap = false, damaged = false;
    while (!gap || !damaged) {
        p = line.PacketOfType(0);
        ASSERT_FALSE(p.empty());
        gap = gap || static_cast<uint8_t>(p[3] - last) == 6;
        damaged = damaged || !ChecksumOk(p);
        last = p[3];
    }

    // Silence: the clock runs on without packets.
    sim.Silence(2000);
    for (int i = 0; i < 20; ++i) line.PacketOfType(0);
    sim.Stop();
    EXPECT_EQ(host.MonotonicMs() - 1000000, (sim.PacketsSent() + 10) * 200);

    // Fast data mode: types 3 and 4 with their lengths and the atmospheric
    // pressure.
    sim.SetFastData(true);
    sim.SetAtmosphere(1.033);
    sim.SetFlapPosition(102.0);
    sim.Start();
    const Bytes fast = line.PacketOfType(3);
    EXPECT_EQ(fast.size(), 151u);
    EXPECT_TRUE(ChecksumOk(fast));
    EXPECT_EQ(FloatAt(fast, 146), 4.0f);
    const Bytes slow = line.PacketOfType(4);
    EXPECT_EQ(slow.size(), 120u);
    EXPECT_TRUE(ChecksumOk(slow));
    EXPECT_EQ(slow[107] | (slow[108] << 8), 10330);
    EXPECT_EQ(slow[99] | (slow[100] << 8), 1875);
    EXPECT_EQ(slow[101], 255);
}

TEST(GcSimulator, NoiseWhileTheLineIsAtTheOtherRate) {
    CGcSimulator sim;
    sim.SetFastTime([](uint64_t) {}, 1);
    sim.Start();
    CLine line(sim.Path(), B9600);
    line.Read(600);  // what left before the rate changed
    const Bytes noise = line.Read(600);
    ASSERT_EQ(noise.size(), 600u);
    for (size_t i = 1; i < noise.size(); ++i)
        ASSERT_FALSE(noise[i - 1] == 0xDE && noise[i] == 0xDE) << "a sync pair at " << i;
    line.Write(Frame(kBoardAddress, 16381, false, 0));
    ASSERT_TRUE(sim.WaitForIgnoredBytes(10));
    line.SetSpeed(B19200);
    // At the right rate packets come again; the request sent at the wrong one was
    // lost.
    line.Write(Frame(kBoardAddress, 16380, false, 0));
    const Bytes p = line.PacketOfType(2);
    EXPECT_EQ(SlotAt(p, 3).word, 16380);
    EXPECT_EQ(sim.Requests().size(), 1u);
}

TEST(GcSimulator, PlugAndPlayFindsChecksAndReaddressesAModule) {
    CGcSimulator sim;
    sim.AddModule({68, 17, 0x000222, 0x1100, 5});  // addressed hydrogen-air regulator
    ModuleIdentity fresh{0, 1, 0x000abc, 0x1000, 10};  // an electrometer without an address
    sim.AddModule(fresh);
    sim.Start();
    CLine line(sim.Path());
    EXPECT_EQ(sim.Param(kBoardAddress, 176), 68u);
    EXPECT_EQ(sim.Param(kBoardAddress, 177), 0u);

    // Outside plug-and-play a poll is a broadcast like any other: no answer.
    line.Write(Frame(kBroadcastAddress, 16353, true, 1));
    line.Write(Frame(kBoardAddress, 16381, false, 0));
    EXPECT_EQ(SlotAt(line.PacketOfType(2), 3).word, 16381);

    struct Step {
        Bytes frame;
        uint8_t address;
        uint16_t number;
        uint32_t value;
    } steps[] = {
        {Frame(kBroadcastAddress, 16352, true, 0), kBroadcastAddress, 16352, 0},
        {Frame(kBroadcastAddress, 16353, true, 0), 68, 16353, 0x44000222},
        {Frame(kBroadcastAddress, 16353, true, 1), 0, 16353, 0x00000abc},
        {Frame(kBroadcastAddress, 16355, true, 0x00000abc), 0, 16355, 0x00000abc},
        {Frame(kBroadcastAddress, 16354, true, 0x000abc), kBroadcastAddress, 16354, 0x000abc},
        {Frame(kBroadcastAddress, 16356, true, 0x000abc), 0, 16356, 10},
        // The new address in the check's top byte: taken, and answered from
        // there.
        {Frame(kBroadcastAddress, 16355, true, 0x04000abc), 4, 16355, 0x04000abc},
        {Frame(4, 16383, false, 0), 4, 16383, 0x04000abc},
        {Frame(kBoardAddress, 177, true, 4), kBoardAddress, 177, 4},
    };
    for (const Step& s : steps) {
        line.Write(s.frame);
        const Reply r = SlotAt(line.PacketOfType(2), 3);
        EXPECT_EQ(r.address, s.address) << s.number;
        EXPECT_EQ(r.word, s.number);
        EXPECT_EQ(static_cast<uint32_t>(r.value), s.value) << s.number;
    }
    EXPECT_TRUE(sim.PlugAndPlay());
    // A found module no longer answers polls; nothing answers a poll past the
    // modules.
    line.Write(Frame(kBroadcastAddress, 16353, true, 1));
    line.Write(Frame(kBroadcastAddress, 16353, true, 7));
    line.Write(Frame(4, 16381, false, 0));
    EXPECT_EQ(SlotAt(line.PacketOfType(2), 3).word, 16381);
    EXPECT_EQ(sim.Modules()[2].address, 4);
}

TEST(GcAttachmentPeer, IdentifiesConfirmsAndReports) {
    CAttachmentPeer peer;
    peer.Start();
    CLine line(peer.Path(), B9600);
    // Packets from the peer: 55 N data X with X the XOR of N and the data. The
    // wanted one comes, after any number of identifications.
    auto next = [&](const Bytes& want) {
        for (;;) {
            int b = line.Byte();
            while (b >= 0 && b != 0x55) b = line.Byte();
            if (b < 0) return false;
            const int n = line.Byte();
            if (n < 0) return false;
            Bytes p{0x55, static_cast<uint8_t>(n)};
            const Bytes rest = line.Read(static_cast<size_t>(n) + 1);
            p.insert(p.end(), rest.begin(), rest.end());
            EXPECT_EQ(XorChecksum(&p[1], p.size() - 2), p.back());
            if (p == want) return true;
            EXPECT_EQ(p, (Bytes{0x55, 0x02, 0x02, 0x00, 0x00})) << "only identifications between";
        }
    };
    peer.SetAlive(true);
    EXPECT_TRUE(next(Bytes{0x55, 0x02, 0x02, 0x00, 0x00}));

    line.Write({0x55, 0x0A, 0x03, 1, 5, 10, 2, 9, 5, 0, 4, 1,
                static_cast<uint8_t>(0x0A ^ 0x03 ^ 1 ^ 5 ^ 10 ^ 2 ^ 9 ^ 5 ^ 0 ^ 4 ^ 1)});
    EXPECT_TRUE(next(Bytes{0x55, 0x02, 0x00, 0x03, 0x01}));
    line.Write({0x55, 0x02, 0x02, 0x01, 0x01});
    EXPECT_TRUE(next(Bytes{0x55, 0x02, 0x00, 0x02, 0x00}));
    line.Write({0x55, 0x02, 0x02, 0x03, 0x00});        // damaged: not confirmed
    line.Write({0x55, 0x03, 0x01, 0x03, 0x00, 0x01});  // the instrument's state
    ASSERT_TRUE(peer.WaitForReceived(3));
    EXPECT_EQ(peer.BadPackets(), 1);
    EXPECT_EQ(peer.Received()[2], (Bytes{0x01, 0x03, 0x00}));

    peer.ReportInjection();
    EXPECT_TRUE(next(Bytes{0x55, 0x02, 0x01, 0x00, 0x03}));
    peer.EndSeries();
    EXPECT_TRUE(next(Bytes{0x55, 0x02, 0x01, 0x02, 0x01}));
    peer.ReportFault(3);
    EXPECT_TRUE(next(Bytes{0x55, 0x02, 0x02, 0x03, 0x03}));
    peer.AskState();
    EXPECT_TRUE(next(Bytes{0x55, 0x01, 0x03, 0x02}));
}

TEST(GcSimulator, RepeatedStartsAndStopsLeaveNothingBehind) {
    const size_t fds = Count("/proc/self/fd");
    const size_t threads = Count("/proc/self/task");
    for (int i = 0; i < 10; ++i) {
        CGcSimulator sim;
        CAttachmentPeer peer;
        sim.SetFastTime([](uint64_t) {}, 1);
        sim.Start();
        peer.Start();
        {
            CLine line(sim.Path());
            ASSERT_FALSE(line.Packet().empty());
        }
        sim.Stop();
        sim.Start();
        if (i % 2) sim.Hangup();
    }
    // A thread or descriptor of an earlier test may still be going away while
    // the baseline is taken: what this test made must be gone, and the counts
    // come back to the baseline or below it.
    EXPECT_TRUE(WaitUntil([&] { return Count("/proc/self/fd") <= fds; })) << Count("/proc/self/fd") << " > " << fds;
    EXPECT_TRUE(WaitUntil([&] { return Count("/proc/self/task") <= threads; }))
        << Count("/proc/self/task") << " > " << threads;
}

TEST(GcSimulator, SettersWhileItStreamsAndAHangupDuringARequest) {
    CTestHost host;
    CGcSimulator sim;
    sim.SetReplyMode(CGcSimulator::ReplyMode::StatusSlot);
    sim.SetFastTime([&](uint64_t ms) { host.Advance(ms); }, 1);
    sim.Start();
    CLine line(sim.Path());
    // Reads the stream until the line ends with the hang-up.
    std::thread reader([&] {
        while (line.Byte() >= 0) {
        }
    });
    for (int i = 0; i < 50; ++i) {
        line.Write(Frame(kBoardAddress, 200, true, static_cast<uint32_t>(i)));
        sim.SetInputs(static_cast<uint8_t>(i));
        sim.SetMains(200 + i);
        sim.SetParamFloat(kBoardAddress, 33, 100.0f + i);
        sim.SkipSequence(i % 3);
        sim.SetReplyMode(i % 2 ? CGcSimulator::ReplyMode::TypeTwo : CGcSimulator::ReplyMode::StatusSlot);
        (void)sim.Requests();
        (void)sim.Param(kBoardAddress, 200);
    }
    EXPECT_TRUE(sim.WaitForRequests(50));
    sim.HangupOnNextRequest();
    line.Write(Frame(kBoardAddress, 16381, false, 0));
    reader.join();
    EXPECT_TRUE(sim.HungUp());
    EXPECT_EQ(sim.Requests().size(), 51u);
    sim.Stop();
}
