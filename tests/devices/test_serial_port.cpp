// The serial port class on pseudo-terminals: opening (line settings as the
// other end sees them, exclusive use, missing files), synchronous reads under
// the time-outs, cancelling a wait from another thread, a port whose peer
// hung up.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <thread>

#include "base/SettingsStore.h"
#include "base/StringTable.h"
#include "devices/PortNames.h"
#include "devices/SerialPort.h"
#include "helpers/FakeInstrument.h"
#include "helpers/TempDir.h"

namespace {

int ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const CSerialException& e) {
        return e.GetError();
    }
    return 0;
}

TEST(SerialPort, AMissingFileThrowsTheSystemsTextAndClosingTwiceIsHarmless) {
    TempDir dir;
    CSerialPort port;
    try {
        port.Open(dir.File("ttyGone"));
        FAIL() << "opened a missing file";
    } catch (const CSerialException& e) {
        EXPECT_EQ(e.GetError(), ENOENT);
        EXPECT_EQ(e.GetErrorText(), wxString::FromUTF8(strerror(ENOENT)));
        EXPECT_STREQ(e.what(), strerror(ENOENT));
    }
    EXPECT_FALSE(port.IsOpen());
    port.Close();
    port.Close();
    // A port number without a device file is missing too.
    EXPECT_EQ(ErrorOf([&] { port.Open(200); }), ENOENT);
    // A file that is no terminal is refused.
    std::ofstream(dir.Path() / "plain") << "text";
    EXPECT_EQ(ErrorOf([&] { port.Open(dir.File("plain")); }), ENOTTY);
    EXPECT_FALSE(port.IsOpen());
}

TEST(SerialPort, OpenPutsTheLineSettingsOnThePort) {
    struct Case {
        uint32_t baud;
        CSerialPort::Parity parity;
        uint8_t dataBits;
        CSerialPort::StopBits stopBits;
        CSerialPort::FlowControl flow;
        speed_t speed;
        tcflag_t cflags;  // of CSIZE, PARENB, PARODD, CMSPAR, CSTOPB and CRTSCTS
        tcflag_t iflags;  // of IXON and IXOFF
        CFakeInstrument::Line seen;
    };
    const Case cases[] = {
        {9600, CSerialPort::NoParity, 8, CSerialPort::OneStopBit, CSerialPort::NoFlowControl, B9600, CS8, 0,
         {9600, 8, 'N', 1}},
        {19200, CSerialPort::OddParity, 7, CSerialPort::TwoStopBits, CSerialPort::NoFlowControl, B19200,
         CS7 | PARENB | PARODD | CSTOPB, 0, {19200, 7, 'O', 2}},
        {115200, CSerialPort::EvenParity, 8, CSerialPort::OneStopBit, CSerialPort::CtsRtsFlowControl, B115200,
         CS8 | PARENB | CRTSCTS, 0, {115200, 8, 'E', 1, true}},
        {4800, CSerialPort::MarkParity, 6, CSerialPort::OneStopBit, CSerialPort::CtsDtrFlowControl, B4800,
         CS6 | PARENB | PARODD | CMSPAR | CRTSCTS, 0, {4800, 6, 'M', 1, true}},
        {2400, CSerialPort::SpaceParity, 5, CSerialPort::OnePointFiveStopBits, CSerialPort::DsrRtsFlowControl,
         B2400, CS5 | PARENB | CMSPAR | CSTOPB, 0, {2400, 5, 'S', 2}},
        {38400, CSerialPort::NoParity, 8, CSerialPort::OneStopBit, CSerialPort::XonXoffFlowControl, B38400, CS8,
         IXON | IXOFF, {38400, 8, 'N', 1, false, true}},
    };
    CFakeInstrument instrument;
    for (const Case& k : cases) {
        CSerialPort port;
        port.Open(instrument.Path(), k.baud, k.parity, k.dataBits, k.stopBits, k.flow);
        constexpr tcflag_t kLine = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS;
        termios made {};
        CSerialPort::SetLine(made, k.baud, k.parity, k.dataBits, k.stopBits, k.flow);
        EXPECT_EQ(made.c_cflag & kLine, k.cflags) << k.baud;
        const termios t = instrument.LineSettings();
        EXPECT_EQ(cfgetospeed(&t), k.speed) << k.baud;
        EXPECT_EQ(cfgetispeed(&t), k.speed) << k.baud;
        // A pseudo-terminal keeps everything but the character size and
        // parity, which it forces to eight bits without parity.
        EXPECT_EQ(t.c_cflag & kLine & ~static_cast<tcflag_t>(CSIZE | PARENB), k.cflags & ~static_cast<tcflag_t>(CSIZE | PARENB))
            << k.baud;
        EXPECT_EQ(t.c_iflag & (IXON | IXOFF), k.iflags) << k.baud;
        // Raw: no echo, no line editing, no translation, the receiver on.
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
        EXPECT_EQ(t.c_iflag & (ICRNL | INLCR | ISTRIP | INPCK), 0u);
        EXPECT_EQ(t.c_oflag & OPOST, 0u);
        EXPECT_EQ(t.c_cflag & (CREAD | CLOCAL), static_cast<tcflag_t>(CREAD | CLOCAL));
        EXPECT_EQ(t.c_cc[VSTART], 0x11);
        EXPECT_EQ(t.c_cc[VSTOP], 0x13);
        // The instrument sees the line whole: what the pseudo-terminal drops
        // comes from the settings the port put on.
        EXPECT_EQ(instrument.LineSeen(), k.seen);
    }
    CSerialPort port;
    for (const auto& open : std::vector<std::function<void()>>{
             [&] { port.Open(instrument.Path(), 12345); },
             [&] { port.Open(instrument.Path(), 9600, CSerialPort::Parity(5)); },
             [&] { port.Open(instrument.Path(), 9600, CSerialPort::NoParity, 9); },
             [&] { port.Open(instrument.Path(), 9600, CSerialPort::NoParity, 8, CSerialPort::StopBits(3)); },
             [&] { port.Open(instrument.Path(), 9600, CSerialPort::NoParity, 8, CSerialPort::OneStopBit,
                             CSerialPort::FlowControl(6)); },
         })
        EXPECT_EQ(ErrorOf(open), EINVAL);
    EXPECT_FALSE(port.IsOpen());
}

TEST(SerialPort, APortIsOpenedOnceAtATimeByNumberOrName) {
    CFakeInstrument instrument;
    TempDir dir;
    CSettingsStore store(dir.File("user.conf"), true);
    CRegKey key;
    ASSERT_TRUE(key.Create(store, CPortNames::kPortsKey));
    RegWriteString(key, "COM5", instrument.Path());
    GetPortNames().SetSettings(&store);

    CSerialPort first, second;
    first.Open(4);
    EXPECT_TRUE(first.IsOpen());
    EXPECT_EQ(ErrorOf([&] { second.Open(U("\\\\.\\COM5")); }), EBUSY);
    EXPECT_EQ(ErrorOf([&] { second.Open(instrument.Path()); }), EBUSY);
    first.Close();
    second.Open(U("COM5"));
    EXPECT_TRUE(second.IsOpen());

    // Detached, the descriptor stays open and keeps the port.
    const int fd = second.Detach();
    EXPECT_FALSE(second.IsOpen());
    EXPECT_EQ(ErrorOf([&] { first.Open(4); }), EBUSY);
    first.Attach(fd);
    EXPECT_TRUE(first.IsOpen());
    first.Close();
    second.Open(4);
    GetPortNames().SetSettings(nullptr);
}

TEST(SerialPort, ReadWithoutTimeOutsWaitsForTheWholeCount) {
    CFakeInstrument instrument;
    CSerialPort port;
    port.Open(instrument.Path());
    instrument.Send("abc");
    ASSERT_TRUE(Eventually([&] { return instrument.Unread() == 3; }));
    // The second piece goes once the read has taken the first.
    std::thread second([&] {
        if (Eventually([&] { return instrument.Unread() == 0; })) instrument.Send("def");
    });
    char buffer[8] = {};
    EXPECT_EQ(port.Read(buffer, 6), 6u);
    second.join();
    EXPECT_STREQ(buffer, "abcdef");
}

TEST(SerialPort, ReadAtOncePresetGivesWhatIsQueued) {
    CFakeInstrument instrument;
    CSerialPort port;
    port.Open(instrument.Path());
    port.SetReadAtOnceTimeouts();
    char buffer[16] = {};
    EXPECT_EQ(port.Read(buffer, sizeof buffer), 0u);
    instrument.Send("xyz");
    ASSERT_TRUE(Eventually([&] { return port.GetQueuedCount() == 3; }));
    CSerialStatus status;
    port.GetStatus(status);
    EXPECT_EQ(status.cbInQue, 3u);
    EXPECT_EQ(port.Read(buffer, sizeof buffer), 3u);
    EXPECT_STREQ(buffer, "xyz");

    // Writes keep waiting without limit, reads keep returning at once.
    port.SetUnlimitedWriteTimeouts();
    CSerialTimeouts t;
    port.GetTimeouts(t);
    EXPECT_EQ(t.ReadIntervalTimeout, CSerialTimeouts::kMaxTimeout);
    EXPECT_EQ(t.WriteTotalTimeoutConstant, 0u);
    EXPECT_EQ(port.Write("ok", 2), 2u);
    ASSERT_TRUE(Eventually([&] { return instrument.Received() == "ok"; }));
    // A pseudo-terminal has no modem lines and no error counters.
    port.SetDTR();
    port.ClearRTS();
    uint32_t errors = 99;
    port.ClearError(errors);
    EXPECT_EQ(errors, 0u);
}

TEST(SerialPort, CancelAndPurgeEndAWaitFromAnotherThread) {
    CFakeInstrument instrument;
    CSerialPort port;
    port.Open(instrument.Path());
    for (const bool byPurge : {true, false}) {
        std::atomic<bool> done{false};
        bool cancelled = false, arrived = true;
        std::thread waiter([&] {
            arrived = port.WaitForData(600000, &cancelled);
            done = true;
        });
        if (byPurge) {
            // The purge ends the wait it finds; the waiter may not be waiting yet.
            while (!done) {
                port.Purge(PURGE_RXABORT);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        } else {
            port.Cancel();
        }
        waiter.join();
        EXPECT_FALSE(arrived) << byPurge;
        EXPECT_TRUE(cancelled) << byPurge;
        EXPECT_EQ(port.GetMask(), 0u);  // put back after the wait
    }
    // Cancelled stays cancelled until reset.
    bool cancelled = false;
    EXPECT_FALSE(port.WaitForData(600000, &cancelled));
    EXPECT_TRUE(cancelled);
    port.ResetCancel();
    instrument.Send("!");
    EXPECT_TRUE(port.WaitForData(600000, &cancelled));
    EXPECT_FALSE(cancelled);
}

TEST(SerialPort, APortWhosePeerHungUpFails) {
    CFakeInstrument instrument;
    CSerialPort port;
    port.Open(instrument.Path());
    instrument.Hangup();
    EXPECT_EQ(ErrorOf([&] { port.WaitForData(600000); }), EIO);
    char buffer[4];
    EXPECT_EQ(ErrorOf([&] { port.Read(buffer, 4); }), EIO);
    EXPECT_EQ(ErrorOf([&] { port.Write("x", 1); }), EIO);
    port.Close();
    EXPECT_EQ(ErrorOf([&] { port.GetQueuedCount(); }), EBADF);
}

}  // namespace
