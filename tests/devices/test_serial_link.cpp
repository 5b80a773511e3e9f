// The serial link of a device against a fake instrument on a pseudo-terminal:
// the results of connecting, the port's line settings, the probe, the reader's
// chunks, silence and a pulled cable during a run, disconnecting and
// connecting again, what was written last going out before the port closes.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "devices/DeviceKind.h"
#include "devices/PortNames.h"
#include "devices/RecordingFixture.h"
#include "devices/LinkTrouble.h"
#include "helpers/FakeInstrument.h"
#include "helpers/TestLog.h"

namespace {

// A driver that keeps what it receives and records each byte as a reading
// on its channel.
class CLinkDevice : public CSerialADC {
public:
    CLinkDevice() : CSerialADC(1) { Init(0); }
    ~CLinkDevice() override { Disconnect(); }

    double GetChannelRate(int) const override { return 10.0; }
    int GetKind() const override { return DeviceDemo; }
    void ShowSettings() override {}
    int Connect() override {
        const int result = CSerialADC::Connect();
        if (result == ConnectOk) GetChannel(0)->SetEnabled(true);
        return result;
    }
    void OnPortOpened() override {
        if (onPortOpened) onPortOpened();
    }
    void OnReceive(const uint8_t* data, int count) override {
        if (onReceive) onReceive();
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_chunks.emplace_back(reinterpret_cast<const char*>(data), static_cast<size_t>(count));
        }
        for (int i = 0; i < count; ++i) GetChannel(0)->AddPoint(data[i]);
    }
    bool OnReadTimeout() override {
        // The answer is taken before the count moves: a test that has seen
        // the count may set the next answer.
        const bool keep = keepWaiting;
        ++timeouts;
        return keep;
    }

    std::vector<std::string> Chunks() const {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_chunks;
    }
    std::string Received() const {
        std::string all;
        for (const std::string& c : Chunks()) all += c;
        return all;
    }

    std::function<void()> onPortOpened;  // before Connect
    std::function<void()> onReceive;     // the reader's, before Connect
    // The port's unread bytes.
    uint32_t Queued() { return GetPort().GetQueuedCount(); }
    std::atomic<int> timeouts{0};
    std::atomic<bool> keepWaiting{false};  // what OnReadTimeout answers

private:
    mutable std::mutex m_lock;
    std::vector<std::string> m_chunks;
};

// A short probe and the given silence, on the host's clock.
CSerialLinkTimings Quick(uint32_t silenceMs = 300) {
    CSerialLinkTimings t;
    t.probeMs = 200;
    t.silenceMs = silenceMs;
    return t;
}

class SerialLink : public RecordingTest {
protected:
    void SetUp() override {
        RecordingTest::SetUp();
        GetPortNames().SetSettings(&store);
        MapPort(2, instrument.Path());
        device.SetComPort(2);
        device.SetMessageLog(&log.log);
        log.log.Start();
    }
    void TearDown() override {
        DisconnectAll();
        GetPortNames().SetSettings(nullptr);
        RecordingTest::TearDown();
    }

    void MapPort(int port, const std::string& path) {
        CRegKey key;
        ASSERT_TRUE(key.Create(store, CPortNames::kPortsKey));
        RegWriteString(key, CPortNames::PortName(port), wxString::FromUTF8(path.c_str()));
    }
    // The instrument answers every purge of the port with a byte.
    void AnswerPurges() {
        instrument.OnInputFlush([this](int) { instrument.Send("!"); });
    }
    // The instrument answers the probe alone: once the port has been purged
    // on opening, the next purge (the probe's first) gets "noise".
    void AnswerTheProbeOnly() {
        auto armedAt = std::make_shared<std::atomic<int>>(-1);
        device.onPortOpened = [this, armedAt] {
            ASSERT_TRUE(instrument.WaitForFlushes(1));
            *armedAt = instrument.Flushes();
        };
        instrument.OnInputFlush([this, armedAt](int flushes) {
            const int armed = *armedAt;
            if (armed >= 0 && flushes == armed + 1) instrument.Send("noise");
        });
    }
    int Connect(CSerialADC& d) {
        return host.Gui([&] { return d.Connect(); });
    }
    // The device's port and its file, as the texts about the link name them.
    wxString Place() const { return "COM3 (" + wxString::FromUTF8(instrument.Path()) + ")"; }
    // Connects while the host's clock runs on, 10 ms per real millisecond
    // (a probe that gets no answer waits for the clock).
    int ConnectWhileTheClockRuns(CSerialADC& d) {
        std::atomic<bool> done{false};
        std::thread clock([&] {
            while (!done) {
                host.Advance(10);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        const int result = Connect(d);
        done = true;
        clock.join();
        return result;
    }
    void DisconnectAll() {
        host.Gui([this] { device.Disconnect(); });
        host.Drain();
    }
    // Starts a long run on the device's channel.
    CADCChannel& StartRun() {
        WriteRateMethod("Долгий", 10.0f, 10.0f);
        CADCChannel& channel = *device.GetChannel(0);
        Start(channel, "Долгий");
        EXPECT_TRUE(host.Gui([&] { return channel.IsRecording(); }));
        return channel;
    }

    TempDir logDir;
    CTestLog log{logDir};
    CFakeInstrument instrument;
    CLinkDevice device;
};

TEST_F(SerialLink, MissingBusyAndSilentPortsFailToConnect) {
    device.SetLinkTimings(Quick(600000));
    MapPort(5, m_dir.File("ttyGone").utf8_string());
    device.SetComPort(5);
    EXPECT_EQ(Connect(device), ConnectPortNotOpened);

    // A silent instrument: no answer, and the port is free again.
    device.SetComPort(2);
    EXPECT_EQ(ConnectWhileTheClockRuns(device), ConnectNoAnswer);
    EXPECT_FALSE(device.IsConnected());
    CSerialPort free;
    EXPECT_NO_THROW(free.Open(instrument.Path()));
    free.Close();

    // Two devices on one port: the second cannot open it.
    AnswerPurges();
    EXPECT_EQ(Connect(device), ConnectOk);
    CLinkDevice second;
    second.SetComPort(2);
    second.SetLinkTimings(Quick(600000));
    EXPECT_EQ(Connect(second), ConnectPortNotOpened);
    EXPECT_FALSE(second.IsConnected());
}

TEST_F(SerialLink, ASilentInstrumentIsGivenUpAfterFiveSecondsOfTheHostsClock) {
    const uint64_t began = host.now;
    EXPECT_EQ(ConnectWhileTheClockRuns(device), ConnectNoAnswer);
    EXPECT_GE(host.now - began, 5000u);
    CSerialPort free;
    EXPECT_NO_THROW(free.Open(instrument.Path()));
}

TEST_F(SerialLink, TheReaderHandsOverWhatCameAfterTheProbeInChunksOfAtMost80) {
    device.SetLinkTimings(Quick(600000));
    AnswerTheProbeOnly();
    ASSERT_EQ(Connect(device), ConnectOk);
    EXPECT_TRUE(device.IsConnected());
    EXPECT_TRUE(device.GetChannel(0)->IsEnabled());

    const termios t = instrument.LineSettings();
    EXPECT_EQ(cfgetospeed(&t), B9600);
    EXPECT_EQ(cfgetispeed(&t), B9600);
    EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS), static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF), 0u);

    std::string burst;
    for (int i = 0; i < 200; ++i) burst += static_cast<char>('A' + i % 26);
    instrument.Send(burst);
    ASSERT_TRUE(Eventually([&] { return device.Received().size() >= burst.size(); }));
    EXPECT_EQ(device.Received(), burst);  // nothing of the probe's "noise"
    for (const std::string& chunk : device.Chunks()) EXPECT_LE(chunk.size(), 80u);

    // Writes reach the instrument.
    EXPECT_TRUE(device.Write("GO\r", 3));
    EXPECT_TRUE(Eventually([&] { return instrument.Received() == "GO\r"; }));
}

TEST_F(SerialLink, SilenceDuringARunEndsItWithItsPointsAndDisconnects) {
    // Silence is measured on the host's clock, which stands until moved:
    // six seconds of it pass at once.
    device.SetLinkTimings(Quick(6000));
    AnswerPurges();
    ASSERT_EQ(Connect(device), ConnectOk);
    CADCChannel& channel = StartRun();
    device.GetErrorList().AddCode(2);
    instrument.Send("abc");
    ASSERT_TRUE(Eventually([&] { return device.Received().find("abc") != std::string::npos; }));

    // OnReadTimeout keeps waiting once: a second silence ends the link.
    device.keepWaiting = true;
    host.Advance(6000);
    ASSERT_TRUE(Eventually([&] { return device.timeouts == 1; }));
    EXPECT_TRUE(device.IsConnected());
    device.keepWaiting = false;
    host.Advance(6000);
    ASSERT_TRUE(Eventually([&] { return !device.IsConnected(); }));
    host.Drain();
    EXPECT_EQ(device.timeouts, 2);
    EXPECT_FALSE(channel.IsRecording());
    EXPECT_FALSE(channel.IsEnabled());
    const auto windows = host.RunWindows(channel);
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(host.Ends(*windows[0]), std::vector<bool>{true});
    EXPECT_GT(host.Gui([&] { return windows[0]->document ? windows[0]->document->m_lattice.GetSize() : 0; }), 0);
    // The faults of the link are cleared with it; its loss is the device's
    // fault then, raised once the link is down, with its one line.
    ASSERT_TRUE(Eventually([&] { return !device.GetErrorList().GetFaults().empty(); }));
    const std::vector<CErrorOne> faults = device.GetErrorList().GetFaults();
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_EQ(faults[0].GetFullText(),
              U("Ошибка связи - данные не поступают. ") + Place() +
                  U(": от прибора нет данных дольше 6 с. Запись остановлена, полученные точки сохранены. Прибор "
                    "отключён. ") +
                  LinkAdvice(LinkKind::Serial));
    const std::string text = log.Utf8Text();
    EXPECT_NE(text.find("- Все ошибки сброшены"), std::string::npos);
    EXPECT_EQ(CountOf(text, "! Прибор 1 (Демо АЦП) " + faults[0].GetFullText().utf8_string()), 1u) << text;
}

TEST_F(SerialLink, BytesThatCameWhileTheReaderWasHeldUpAreNoSilence) {
    // The reader is held in its first hand-over while more bytes come and
    // the clock passes the silence time: it reads them and the link stays.
    device.SetLinkTimings(Quick(6000));
    AnswerPurges();
    std::atomic<int> handed{0};
    std::atomic<bool> release{false};
    device.onReceive = [&] {
        if (handed++ == 0)
            while (!release) std::this_thread::yield();
    };
    ASSERT_EQ(Connect(device), ConnectOk);
    instrument.Send("a");
    ASSERT_TRUE(Eventually([&] { return handed > 0; }));
    instrument.Send("bcd");
    ASSERT_TRUE(Eventually([&] { return device.Queued() >= 3; }));
    host.Advance(7000);
    release = true;
    ASSERT_TRUE(Eventually([&] { return device.Received().find("bcd") != std::string::npos || !device.IsConnected(); }));
    EXPECT_TRUE(device.IsConnected());
    EXPECT_EQ(device.timeouts, 0);

    // Silence itself still ends the link.
    host.Advance(6000);
    ASSERT_TRUE(Eventually([&] { return !device.IsConnected(); }));
    EXPECT_EQ(device.timeouts, 1);
}

TEST_F(SerialLink, APulledCableEndsTheRunAtOnceAndLaterWritesFail) {
    device.SetLinkTimings(Quick(600000));  // silence alone would take ten minutes
    AnswerPurges();
    ASSERT_EQ(Connect(device), ConnectOk);
    CADCChannel& channel = StartRun();
    instrument.Send("xy");
    ASSERT_TRUE(Eventually([&] { return device.Received().find("xy") != std::string::npos; }));

    instrument.Hangup();
    ASSERT_TRUE(Eventually([&] { return !device.IsConnected(); }));
    host.Drain();
    EXPECT_EQ(device.timeouts, 0);
    EXPECT_FALSE(channel.IsRecording());
    const auto windows = host.RunWindows(channel);
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(host.Ends(*windows[0]), std::vector<bool>{true});
    EXPECT_FALSE(device.Write("x", 1));
    EXPECT_EQ(device.Read(nullptr, 0), 0);
    ASSERT_TRUE(Eventually([&] { return !device.GetErrorList().GetFaults().empty(); }));
    EXPECT_EQ(device.GetErrorList().GetFaults()[0].GetCode(), CSerialADC::kFaultLink);
    const std::string text = log.Utf8Text();
    EXPECT_EQ(CountOf(text, "! Прибор 1 (Демо АЦП) Ошибка связи. " + Place().utf8_string() +
                                ": порт не работает: линия оборвана (прибор закрыл её, или кабель либо адаптер "
                                "отсоединён). Запись остановлена, полученные точки сохранены. Прибор отключён."),
              1u)
        << text;
}

TEST_F(SerialLink, DisconnectingWakesTheReaderAndConnectingAgainStartsANewOne) {
    device.SetLinkTimings(Quick(600000));
    // Not connected: nothing happens, the faults stay.
    device.GetErrorList().AddCode(3);
    host.Gui([&] { device.Disconnect(); });
    EXPECT_EQ(device.GetErrorList().GetFaults().size(), 1u);

    AnswerPurges();
    for (const char* message : {"first", "second"}) {
        ASSERT_EQ(Connect(device), ConnectOk) << message;
        instrument.Send(message);
        ASSERT_TRUE(Eventually([&] { return device.Received().find(message) != std::string::npos; })) << message;
        // The reader waits for ten minutes of silence: Disconnect wakes it.
        host.Gui([&] { device.Disconnect(); });
        EXPECT_FALSE(device.IsConnected());
        EXPECT_TRUE(device.GetErrorList().GetFaults().empty());
        EXPECT_FALSE(device.Write("x", 1));
    }
    EXPECT_EQ(device.timeouts, 0);
}

TEST_F(SerialLink, WhatWasWrittenJustBeforeDisconnectingReachesTheInstrument) {
    AnswerTheProbeOnly();
    ASSERT_EQ(Connect(device), ConnectOk);
    // A stop command behind a longer message, the last bytes before the line drops.
    std::string sent(2000, 'm');
    sent += "$STOP\r\n";
    ASSERT_TRUE(device.Write(sent.data(), static_cast<int>(sent.size())));
    host.Gui([&] { device.Disconnect(); });
    EXPECT_FALSE(device.IsConnected());
    EXPECT_TRUE(instrument.WaitForReceived(sent)) << instrument.Received().size();
}

}  // namespace
