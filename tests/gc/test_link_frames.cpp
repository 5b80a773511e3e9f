// The gas chromatograph's line: packets of every type decoded and scaled,
// and byte streams cut into packets (resynchronisation, checksum errors and
// the fault they raise, the sequence check), fed at once and through a
// pseudo-terminal in the chunks a serial reader hands over.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <limits>
#include <random>
#include <thread>

#include "base/MessageFlashing.h"
#include "devices/DeviceAlarm.h"
#include "devices/DeviceErrorList.h"
#include "devices/SerialPort.h"
#include "gc/GcPackets.h"
#include "gc/PacketAssembler.h"
#include "gc/QueueRig.h"
#include "helpers/PtyPair.h"
#include "helpers/TestLog.h"

namespace {

// The packet is built byte by byte at fixed offsets, so a field decoded one byte off shows up
// here. Each gas table holds six entries: flow takes two bytes an entry from 7, valve voltage one
// from 19, inlet pressure two from 25 and outlet pressure two from 37. Entries 0 to 3 belong to
// the slots of the same number, but entries 4 and 5 belong to slots 8 and 9.
TEST(GcPacketDecoding, CombinedStatusIsScaledAndMapsItsSixGasEntriesToSlots) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    CGcPacketBytes b(0, 128);
    b.U8(4, 9).U8(5, 3).U8(6, 0x21);
    b.U16(7, 123).U16(7 + 2 * 4, static_cast<uint16_t>(-50));  // flow of entry 0 (slot 0) and entry 4 (slot 8)
    b.U8(19 + 5, 200);                                          // valve voltage of entry 5 (slot 9)
    b.U16(25 + 2 * 1, 12345).U16(37 + 2 * 3, 1500);             // inlet of slot 1, outlet of slot 3
    b.F32(49, 150.5f).F32(49 + 4 * 4, 80.25f).U8(69 + 2, 77);
    b.F32(74, 60.0f).U16(78, 2205).U8(80, 250);
    // The values that are not finite sit between ordinary ones, to show that replacing them leaves
    // their neighbours alone.
    const float samples[8] = {1, 2, 3, 4, nan, inf, -inf, 5};
    for (int i = 0; i < 8; ++i) b.F32(81 + 4 * i, samples[i]);
    // The reply value is -2 as an unsigned 32-bit pattern; the decoder passes the pattern on, and
    // the check below casts it back to signed.
    b.U8(113, 0xFF).Reply(0xFC, 0x4000 | 16381, static_cast<uint32_t>(-2)).U16(121, 0x1234);
    b.F32(125, 1.0f).F32(129, 2.0f).F32(133, 3.0f);
    const std::vector<uint8_t> bytes = b.Bytes();
    const CGcPacket k = DecodeGcPacket(bytes.data(), static_cast<int>(bytes.size()));

    EXPECT_EQ(k.type, 0);
    EXPECT_EQ(k.sequence, 128);
    EXPECT_EQ(k.phase, 9);
    EXPECT_EQ(k.inputs, 3);
    EXPECT_EQ(k.errorByte, 0x21);
    // Bits 0 to 3 and bits 8 and 9 give 0x000F + 0x0300 = 0x030F, one bit for each slot this
    // packet fills.
    EXPECT_EQ(k.gasSlots, 0x030F);
    // Flows are signed tenths: 123 becomes 12.3, and -50, sent as 65486, becomes -5.0.
    EXPECT_FLOAT_EQ(k.flow[0], 12.3f);
    EXPECT_FLOAT_EQ(k.flow[8], -5.0f);
    EXPECT_FLOAT_EQ(k.valveVoltage[9], 20.0f);
    EXPECT_FLOAT_EQ(k.inletPressure[1], 12.345f);
    EXPECT_FLOAT_EQ(k.outletPressure[3], 1.5f);
    EXPECT_FLOAT_EQ(k.zoneTemp[0], 150.5f);
    EXPECT_FLOAT_EQ(k.zoneTemp[4], 80.25f);
    // The packet carries five zone temperatures, so zones 5 to 7 hold a filler between -40 and -39
    // instead of a measured value.
    for (int z = 5; z < 8; ++z) {
        EXPECT_GT(k.zoneTemp[z], -40.0f);
        EXPECT_LT(k.zoneTemp[z], -39.0f);
    }
    EXPECT_EQ(k.zonePowerCount, 5);
    EXPECT_EQ(k.zonePower[2], 77);
    EXPECT_FLOAT_EQ(k.programSetpoint, 60.0f);
    EXPECT_DOUBLE_EQ(k.mainsVoltage, 220.5);
    // One step of the flap byte is worth 0.4, so 250 gives 100.0; the slow status uses the same
    // scale, 10 giving 4.0.
    EXPECT_FLOAT_EQ(k.flapPosition, 100.0f);
    ASSERT_EQ(k.sampleCount, 8);
    // 1234 replaces NaN and either infinity. A NaN left in the array would fail the comparison,
    // since NaN is not equal to anything.
    const float expected[8] = {1, 2, 3, 4, 1234, 1234, 1234, 5};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(k.samples[i], expected[i]) << i;
    EXPECT_EQ(k.keypadMethod, 0xFF);
    ASSERT_TRUE(k.hasReply);
    EXPECT_EQ(k.reply.address, 0xFC);
    EXPECT_EQ(k.reply.word, 0x4000 | 16381);
    EXPECT_EQ(static_cast<int32_t>(k.reply.value), -2);
    EXPECT_EQ(k.messageBits, 0x1234);
    ASSERT_EQ(k.fxCount, 3);
    EXPECT_FLOAT_EQ(k.fx[2], 3.0f);
}

// Both packets have room for 16 gas slots, so an entry's index is its slot and no mapping is
// needed. Fast data has flows from 4, inlet words from 36 and 16 samples from 68; the slow status
// has valve voltages from 7 and outlet words from 23.
TEST(GcPacketDecoding, FastDataAndSlowStatusKeepTheirPressuresAsRawWords) {
    CGcPacketBytes fast(3, 7);
    fast.U16(4 + 2 * 11, 77).U16(36 + 2 * 15, 12345);
    for (int i = 0; i < 16; ++i) fast.F32(68 + 4 * i, static_cast<float>(i));
    // Sample 15, just written as 15, is overwritten with NaN. The extra floats start at 134, after
    // the message bits, so offset 146 = 134 + 3 * 4 is fx[3].
    fast.F32(68 + 4 * 15, std::numeric_limits<float>::quiet_NaN()).U16(132, 0x0800).F32(146, 4.5f);
    const std::vector<uint8_t> fb = fast.Bytes();
    const CGcPacket f = DecodeGcPacket(fb.data(), static_cast<int>(fb.size()));
    EXPECT_EQ(f.type, 3);
    EXPECT_EQ(f.sequence, 7);
    EXPECT_EQ(f.gasSlots, 0xFFFF);
    EXPECT_FLOAT_EQ(f.flow[11], 7.7f);
    EXPECT_EQ(f.inletWord[15], 12345);
    ASSERT_EQ(f.sampleCount, 16);
    EXPECT_EQ(f.samples[14], 14.0f);
    EXPECT_EQ(f.samples[15], 1234.0f);
    EXPECT_FALSE(f.hasReply);
    EXPECT_EQ(f.messageBits, 0x0800);
    ASSERT_EQ(f.fxCount, 4);
    EXPECT_FLOAT_EQ(f.fx[3], 4.5f);

    CGcPacketBytes slow(4, 200);
    slow.U8(4, 12).U8(5, 0x81).U8(6, 4).U8(7 + 15, 33).U16(23 + 2 * 10, static_cast<uint16_t>(-100));
    slow.F32(55 + 4 * 7, 250.0f).U8(87 + 7, 99).F32(95, 180.0f).U16(99, 2300).U8(101, 10).U8(102, 2);
    slow.U16(103, static_cast<uint16_t>(-1234)).U16(105, 1200).U16(107, 10332);
    const std::vector<uint8_t> sb = slow.Bytes();
    const CGcPacket s = DecodeGcPacket(sb.data(), static_cast<int>(sb.size()));
    EXPECT_EQ(s.type, 4);
    EXPECT_EQ(s.phase, 12);
    EXPECT_EQ(s.inputs, 0x81);
    EXPECT_EQ(s.errorByte, 4);
    EXPECT_FLOAT_EQ(s.valveVoltage[15], 3.3f);
    // Outlet words are signed, so 65436 in the packet reads back as -100, with no scale applied
    // yet.
    EXPECT_EQ(s.outletWord[10], -100);
    EXPECT_FLOAT_EQ(s.zoneTemp[7], 250.0f);
    EXPECT_EQ(s.zonePowerCount, 8);
    EXPECT_EQ(s.zonePower[7], 99);
    EXPECT_FLOAT_EQ(s.programSetpoint, 180.0f);
    EXPECT_DOUBLE_EQ(s.mainsVoltage, 230.0);
    EXPECT_FLOAT_EQ(s.flapPosition, 4.0f);
    EXPECT_EQ(s.keypadMethod, 2);
    // Coolant temperature and pump voltage are in hundredths, -1234 giving -12.34, while
    // atmospheric pressure is in ten-thousandths, 10332 giving 1.0332.
    EXPECT_FLOAT_EQ(s.coolantTemp, -12.34f);
    EXPECT_FLOAT_EQ(s.pumpVoltage, 12.0f);
    EXPECT_FLOAT_EQ(s.atmosphericPressure, 1.0332f);
    EXPECT_EQ(s.sampleCount, 0);
    // The slow status has a reply slot even when nothing is in it, unlike fast data, which has
    // none. Telling an answer from an empty slot therefore takes both hasReply and IsEmpty.
    EXPECT_TRUE(s.hasReply);
    EXPECT_TRUE(s.reply.IsEmpty());

    // The channel's flag parameter decides the scale of a raw word.
    EXPECT_FLOAT_EQ(ScaleGasPressureWord(12345, 8), 1.2345f);
    EXPECT_FLOAT_EQ(ScaleGasPressureWord(12345, 0), 12.345f);
    // With 8 clear and the three lower bits set, the word is still divided by 1000 and not by
    // 10000.
    EXPECT_FLOAT_EQ(ScaleGasPressureWord(12345, 7), 12.345f);
}

// ---- Streams -----------------------------------------------------------------------------

struct Decoded {
    int type;
    // This is -1 for a parameter reply, which carries no sequence number.
    int sequence;
    // The distance from the expected number to the received one wraps at 256: after 250 comes 251,
    // so when 3 arrives, (3 - 251) mod 256 = 8 packets are missing.
    int missed;
    uint32_t reply;  // value of the reply slot, 0 when none
    bool operator==(const Decoded&) const = default;
};

// GoogleTest finds this function by argument-dependent lookup, so it must stay in the namespace of
// Decoded for failures to print readable fields.
void PrintTo(const Decoded& d, std::ostream* os) {
    *os << "{type " << d.type << ", seq " << d.sequence << ", missed " << d.missed << ", reply " << d.reply << "}";
}

using Bytes = std::vector<uint8_t>;

// The reply is addressed to 0x7C (124), word 16381, the same pair the queue test at the end binds
// its parameter to.
Bytes Combined(int sequence, uint32_t reply = 0) {
    return CGcPacketBytes(0, sequence).F32(81, 1.5f).Reply(0x7C, 16381, reply).Bytes();
}
Bytes Reply(uint32_t value) { return CGcPacketBytes(2).Reply(0x7C, 16381, value).Bytes(); }
Bytes Fast(int sequence) { return CGcPacketBytes(3, sequence).F32(68, -2.5f).Bytes(); }
Bytes Slow(int sequence) { return CGcPacketBytes(4, sequence).U8(4, 3).Bytes(); }
// The packet is taken by value, so the caller's copy stays intact. Adding one changes the last
// byte whatever it held, as 255 wraps to 0 in the cast.
Bytes Spoilt(Bytes b) {
    b.back() = static_cast<uint8_t>(b.back() + 1);
    return b;
}
// n must not exceed the packet's size, or the range would begin before its first byte.
Bytes Tail(const Bytes& b, size_t n) { return Bytes(b.end() - static_cast<std::ptrdiff_t>(n), b.end()); }

struct StreamCase {
    const char* name;
    std::vector<Bytes> parts;  // the exchange starts anew before every part after the first
    std::vector<Decoded> decoded;
    // Check compares the number of logged lines as well as looking for each text, so an empty list
    // means that no such line may appear.
    std::vector<std::string> syncLines;
    size_t crcErrors;
};

// Both stream tests walk this one table, so a case added here is tried in one piece and in random
// chunks alike.
const std::vector<StreamCase>& StreamCases() {
    static const std::vector<StreamCase> cases = {
        {"a stream that starts mid-packet finds the next sync pair",
         {Tail(Combined(40, 0x1111), 45) + Reply(5) + Combined(9, 6)},
         {{2, -1, 0, 5}, {0, 9, 0, 6}},
         {},
         0},
        {"sync bytes with type 7 restart at the byte after the type",
         {Bytes{0xDE, 0xDE, 0x07} + Reply(1) + Bytes{0xDE, 0xDE, 0x05} + Reply(2)},
         {{2, -1, 0, 1}, {2, -1, 0, 2}},
         {},
         0},
        {"parameter replies alone decode one after another",
         {Reply(10) + Reply(11) + Reply(12)},
         {{2, -1, 0, 10}, {2, -1, 0, 11}, {2, -1, 0, 12}},
         {},
         0},
        {"a bad checksum before the first good packet is silent",
         {Spoilt(Combined(1)) + Spoilt(Reply(3)) + Combined(2, 7)},
         {{0, 2, 0, 7}},
         {},
         0},
        {"a bad checksum after a good packet raises error 94",
         {Reply(1) + Spoilt(Reply(2)) + Reply(3)},
         {{2, -1, 0, 1}, {2, -1, 0, 3}},
         {},
         1},
        {"sequence jumps are logged with the packets missed",
         {Combined(250) + Combined(3) + Fast(4) + Fast(10) + Combined(11)},
         {{0, 250, 0, 0}, {0, 3, 8, 0}, {3, 4, 0, 0}, {3, 10, 5, 0}, {0, 11, 0, 0}},
         {"Синхронизация текущей посылки [1]. Ожидалось 251, пришло 3, пропущено 8.",
          "Синхронизация текущей посылки [3]. Ожидалось 5, пришло 10, пропущено 5."},
         0},
        {"slow status packets neither check nor move the sequence",
         {Combined(10) + Slow(99) + Combined(11)},
         {{0, 10, 0, 0}, {4, 99, 0, 0}, {0, 11, 0, 0}},
         {},
         0},
        {"after a restart the first packet logs no gap and a bad checksum is silent again",
         {Combined(10) + Reply(1), Spoilt(Reply(2)) + Combined(100) + Spoilt(Reply(3))},
         {{0, 10, 0, 0}, {2, -1, 0, 1}, {0, 100, 0, 0}},
         {},
         1},
    };
    return cases;
}

// One stream's receiving side: the assembler with the fault list and the
// message list of a device writing into a test log.
class CStreamRig {
public:
    CStreamRig() {
        log.log.Start();
        faults.SetLog(&log.log);
        faults.SetAlarmTexts(&alarm);
        faults.SetDeviceIndex(0);
    }

    // An absent reply slot and a slot holding zero both come out as 0, so the cases that follow
    // replies give them nonzero values.
    std::vector<Decoded> Decodes() const {
        std::vector<Decoded> d;
        for (const CGcPacket& p : packets) d.push_back({p.type, p.sequence, p.missed, p.hasReply ? p.reply.value : 0});
        return d;
    }

    void Check(const StreamCase& c) const {
        EXPECT_EQ(Decodes(), c.decoded);
        const std::string text = log.Utf8Text();
        EXPECT_EQ(CountOf(text, "Синхронизация текущей посылки"), c.syncLines.size()) << text;
        for (const std::string& line : c.syncLines) EXPECT_NE(text.find(line), std::string::npos) << line;
        EXPECT_EQ(CountOf(text, "Ошибка связи - ошибка CRC"), c.crcErrors) << text;
    }

    TempDir dir;
    CTestLog log{dir};
    CDeviceAlarmTexts alarm;
    CDeviceErrorList faults;
    MessageFlashing messages{50, &log.log};
    std::vector<CGcPacket> packets;
    // The assembler is declared last because its callbacks use packets and messages and it
    // receives the fault list's address; members are built in declaration order and destroyed in
    // reverse. The callbacks capture this, so a rig must stay where it was built.
    CGcPacketAssembler assembler{[this](const CGcPacket& p) { packets.push_back(p); },
                                 [this](const wxString& text) { messages.AddMessage(0, text); }, &faults};
};

TEST(GcPacketStream, CutsStreamsIntoPacketsChecksAndResynchronises) {
    for (const StreamCase& c : StreamCases()) {
        SCOPED_TRACE(c.name);
        CStreamRig rig;
        for (size_t i = 0; i < c.parts.size(); ++i) {
            // A restart forgets the last good packet. In the last case the jump from 10 to 100 is
            // therefore not logged and the spoilt reply before 100 stays silent, while the one
            // after 100 is the single error expected.
            if (i > 0) rig.assembler.Restart();
            rig.assembler.Feed(c.parts[i].data(), static_cast<int>(c.parts[i].size()));
        }
        rig.Check(c);
    }
}

// The same streams written into a pseudo-terminal in random chunks of 1 to
// 80 bytes and read from its port side as the serial reader does: wait for
// data, then hand over what is there, at most 80 bytes at a time.
TEST(GcPacketStream, DecodesTheSameThroughAPseudoTerminalInRandomChunks) {
    // The fixed seed repeats the same chunk sizes on each run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937 random(20240305);
    for (const StreamCase& c : StreamCases()) {
        SCOPED_TRACE(c.name);
        CStreamRig rig;
        CPtyPair pty;
        CSerialPort port;
        port.Open(wxString::FromUTF8(pty.Path()), 19200);
        port.SetReadAtOnceTimeouts();
        for (size_t i = 0; i < c.parts.size(); ++i) {
            if (i > 0) rig.assembler.Restart();
            const Bytes& part = c.parts[i];
            // The sizes are drawn before the writer starts, so the random generator stays on this
            // thread and the list no longer changes while the writer reads it.
            std::vector<size_t> chunks;
            for (size_t at = 0; at < part.size();) {
                const size_t n = std::min(part.size() - at, std::uniform_int_distribution<size_t>(1, 80)(random));
                chunks.push_back(n);
                at += n;
            }
            // Writing runs beside reading, so a reader's chunk need not match a written one, and
            // the writer is not left waiting on a full terminal buffer.
            std::thread writer([&] {
                size_t at = 0;
                for (size_t n : chunks) {
                    ASSERT_EQ(write(pty.Master(), part.data() + at, n), static_cast<ssize_t>(n));
                    at += n;
                    std::this_thread::yield();
                }
            });
            size_t received = 0;
            uint8_t buffer[80];
            while (received < part.size()) {
                ASSERT_TRUE(port.WaitForData(20000));
                const uint32_t n = port.Read(buffer, sizeof buffer);
                // A chunk may end anywhere, even between two sync bytes, so the assembler has to
                // carry an unfinished packet over to the next call.
                rig.assembler.Feed(buffer, static_cast<int>(n));
                received += n;
            }
            // The writer uses part and chunks by reference, so it must end before they go out of
            // scope and before the next part restarts the exchange.
            writer.join();
        }
        rig.Check(c);
    }
}

// Status packets, slow ones included, count towards a reply's time-out;
// fast data does not; the reply in a combined status answers.
TEST(GcPacketStream, StatusPacketsPaceTheExchangeQueue) {
    using ParamInDev = CQuarlenParts::ParamInDev;
    CQueueRig rig;
    ParamInDev version;
    version.Bind(&rig.queue, 124, 16381, 200, ParamInDev::ModeRead, ParamInDev::DisplayHex);
    CGcPacketAssembler assembler(
        [&](const CGcPacket& k) {
            // Slow status packets reach the queue too, with an empty reply, because hasReply tells
            // that the slot exists and not that it is filled. Fast data has no slot and is not
            // passed on.
            if (k.hasReply) rig.queue.MatchReply(k.reply.address, k.reply.word, k.reply.value);
        },
        nullptr, nullptr);
    const auto feed = [&](const Bytes& b) { assembler.Feed(b.data(), static_cast<int>(b.size())); };

    ASSERT_TRUE(rig.Next());
    // Nine status packets leave the request waiting, and the nine fast packets between them do not
    // count; had they counted, eighteen would have passed the limit of ten.
    for (int i = 0; i < 9; ++i) feed(Slow(i) + Fast(i));
    EXPECT_TRUE(rig.queue.IsAwaitingReply());
    feed(Slow(9));
    EXPECT_FALSE(rig.queue.IsAwaitingReply());
    EXPECT_EQ(version.GetAttempts(), 1);

    // After the time-out the same parameter is requested again, and this time the combined status
    // brings its address and word back with the value 0x207.
    ASSERT_TRUE(rig.Next());
    feed(Combined(1, 0x207));
    EXPECT_TRUE(version.IsDone());
    EXPECT_EQ(version.GetInt(), 0x207);
}

}  // namespace
