// The autosampler attachment against its peer on a pseudo-terminal: what it
// sends and when (on the test host's clock), how it answers, what it logs,
// its faults, the hang-up of its line and its registry values.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "base/SettingsStore.h"
#include "devices/DeviceErrorList.h"
#include "devices/PortNames.h"
#include "devices/SerialADC.h"
#include "gc/QuarlenRovel.h"
#include "helpers/TestHost.h"
#include "helpers/TestLog.h"
#include "helpers/gcsim/AttachmentPeer.h"

namespace {

using DopDevRovel = CQuarlenParts::DopDevRovel;
using Packets = std::vector<std::vector<uint8_t>>;
constexpr int kPort = 5;

// Each test runs a real port exchange: the attachment opens the peer's pseudo-terminal by its port
// number, and the two talk from threads of their own. Results are therefore waited for, while the
// time between repeats comes from the test host's clock and moves only with Advance.
class GcRovel : public ::testing::Test {
protected:
    void SetUp() override {
        // The port names are one object shared by the process and keep a pointer to this fixture's
        // store, so TearDown has to take the pointer away again before the store is destroyed.
        GetPortNames().SetSettings(&store);
        CRegKey key;
        ASSERT_TRUE(key.Create(store, CPortNames::kPortsKey));
        // Maps port number 5 to the peer's terminal path; without this entry Open would look for a
        // real serial port.
        RegWriteString(key, CPortNames::PortName(kPort), wxString::FromUTF8(peer->Path().c_str()));
        log.log.Start();
        rovel.SetLog(&log.log);
        rovel.SetPort(kPort);
        peer->Start();
        ASSERT_TRUE(rovel.Open());
    }
    void TearDown() override {
        // Closing comes first, while the port names, the log and the peer still exist for the
        // attachment's thread.
        rovel.Close();
        GetPortNames().SetSettings(nullptr);
    }
    // Waits for the count-th packet from the PC and returns it.
    std::vector<uint8_t> Nth(size_t count) {
        // The count runs from the start of the test, as received packets are not cleared. If the
        // wait fails, the empty vector returned makes the caller's comparison fail too.
        EXPECT_TRUE(peer->WaitForReceived(count));
        const Packets got = peer->Received();
        return got.size() >= count ? got[count - 1] : std::vector<uint8_t>();
    }
    // The attachment identified and its parameters confirmed (two packets).
    void Identify() {
        // Uses up packets 1 and 2, the acknowledgement and the parameters, so tests that begin
        // with Identify count their own packets from 3.
        peer->Identify();
        ASSERT_EQ(Nth(1), (std::vector<uint8_t>{0, 2}));
        ASSERT_EQ(Nth(2)[0], 3);
        // The confirmation arrives on the reader's thread; without this wait a test could go on
        // with the parameters still being repeated.
        ASSERT_TRUE(WaitUntil([&] { return rovel.GetLinkState() == DopDevRovel::LinkConfirmed; }));
    }
    bool Logged(const char* line) {
        return WaitUntil([&] { return log.Utf8Text().find(line) != std::string::npos; });
    }

    // The order of the members matters: the directory is needed to build the log and the store,
    // and the attachment comes last so that it is destroyed before everything it uses. The peer is
    // held by pointer so that a test can close its end early.
    TempDir dir;
    CTestLog log{dir};
    CTestHost host;
    CSettingsStore store{wxString::FromUTF8((dir.Path() / "user.conf").string()), true};
    std::unique_ptr<gcsim::CAttachmentPeer> peer = std::make_unique<gcsim::CAttachmentPeer>();
    DopDevRovel rovel;
};

TEST_F(GcRovel, ParametersGoOutAfterIdentificationAtMostTwiceUntilConfirmed) {
    // With the confirmation withheld, the sending is limited by the repeat count alone.
    peer->SetConfirmParameters(false);
    // Time passes before the identification: the first packet the peer gets
    // is the acknowledgement of the identification.
    host.Advance(5000);
    peer->Identify();
    EXPECT_EQ(Nth(1), (std::vector<uint8_t>{0, 2}));
    // The leading 3 marks the parameter packet, by which later checks recognise it. The 10 and the
    // 9 are the default sample volume and injection speed.
    EXPECT_EQ(Nth(2), (std::vector<uint8_t>{3, 1, 1, 10, 2, 9, 5, 0, 4, 1}));
    EXPECT_TRUE(Logged("  ДАЖ-Ровел:   Идентификация ДАЖ-Ровел."));
    // The repeat is due 1500 ms after the first sending. At 1499 ms the next packet is still the
    // state answer; the single millisecond added below brings the parameters.
    host.Advance(1499);
    peer->AskState();  // keeps the line alive; answered at once
    EXPECT_EQ(Nth(3), (std::vector<uint8_t>{1, 1, 0}));
    host.Advance(1);
    EXPECT_EQ(Nth(4)[0], 3);
    // Both repeats used: nothing more, whatever the time.
    host.Advance(3000);
    // Packets arrive in order, so the fifth being the state answer proves that no third parameter
    // packet went out during the 3000 ms.
    peer->AskState();
    EXPECT_EQ(Nth(5), (std::vector<uint8_t>{1, 1, 0}));
    EXPECT_EQ(peer->BadPackets(), 0);
}

TEST_F(GcRovel, TheStateAnswerFollowsTheDriversState) {
    struct Case {
        bool series;
        int state;
        uint8_t code;
    };
    // Ready reads as 1 without a series and as 3 within one, while preparing stays 1 even during a
    // series. State 14 is answered with the same code as the analysis.
    const Case cases[] = {{false, StateReady, 1}, {true, StateReady, 3}, {true, StateWaitingForInjection, 3},
                          {true, StateAnalysis, 5}, {true, 14, 5},   {true, StatePreparing, 1}};
    // Each case adds exactly one packet: the clock stands still and starting or stopping the
    // series sends nothing here by itself.
    size_t n = 0;
    for (const Case& c : cases) {
        if (c.series)
            rovel.StartSeries();
        else
            rovel.StopSeries();
        rovel.SetInstrumentState(c.state);
        // 55 01 03 02 as raw bytes: answered with 55 03 01 s 00 X.
        peer->SendRaw({0x55, 0x01, 0x03, 0x02});
        EXPECT_EQ(Nth(++n), (std::vector<uint8_t>{1, c.code, 0})) << c.state;
    }
    EXPECT_EQ(peer->BadPackets(), 0);
}

TEST_F(GcRovel, AStopReplacesAStartStillBeingRepeated) {
    // An unconfirmed command is repeated on the clock, which leaves the start pending when the
    // stop comes.
    peer->SetConfirmCommands(false);
    Identify();
    rovel.StartSeries();
    host.Advance(1500);
    EXPECT_EQ(Nth(3), (std::vector<uint8_t>{2, 1}));
    // The stop must take the place of the pending start; were both kept, packet 4 could be {2, 1}
    // again.
    rovel.StopSeries();
    host.Advance(1500);
    EXPECT_EQ(Nth(4), (std::vector<uint8_t>{2, 3}));
    host.Advance(1500);
    EXPECT_EQ(Nth(5), (std::vector<uint8_t>{2, 3}));
    EXPECT_TRUE(Logged("  ДАЖ-Ровел:   Стоп."));
    // A third period sends nothing more: packet 6 is the state answer, so the stop went out twice
    // in all.
    host.Advance(1500);
    peer->AskState();
    EXPECT_EQ(Nth(6)[0], 1);
    EXPECT_FALSE(rovel.IsSeriesActive());
}

TEST_F(GcRovel, InjectionsAndTheEndOfTheSeries) {
    rovel.SetUse(true);  // the port is open already: nothing more happens
    Identify();
    rovel.StartSeries();
    EXPECT_TRUE(rovel.IsSeriesActive());
    // The injection is acknowledged with {0, 1}, unlike the identification, which gets {0, 2}.
    peer->ReportInjection();
    EXPECT_EQ(Nth(3), (std::vector<uint8_t>{0, 1}));
    EXPECT_TRUE(WaitUntil([&] { return rovel.GetInjectionCount() == 1; }));
    // The link's state follows the count on the reader's thread.
    EXPECT_TRUE(WaitUntil([&] { return rovel.GetLinkState() == DopDevRovel::LinkInjected; })) << rovel.GetLinkState();
    // Taking an injection uses it up, so one report starts one analysis at most and the second
    // call returns 0.
    EXPECT_EQ(rovel.TakeInjection(), 1);
    EXPECT_EQ(rovel.TakeInjection(), 0);
    // An end reported by the attachment leaves the same state as StopSeries: no active series and
    // the stop as the current command.
    peer->EndSeries();
    EXPECT_EQ(Nth(4), (std::vector<uint8_t>{0, 1}));
    EXPECT_TRUE(Logged("  ДАЖ-Ровел:   Конец серии анализов."));
    EXPECT_FALSE(rovel.IsSeriesActive());
    EXPECT_EQ(rovel.GetCommand(), DopDevRovel::CommandStop);
}

TEST_F(GcRovel, DamagedInputIsDroppedWithItsLine) {
    // Seven bytes without a packet: the seventh is dropped.
    peer->SendRaw({0x55, 9, 1, 2, 3, 4, 5});
    EXPECT_TRUE(Logged("! ДАЖ-Ровел:   Сбой синхронизации - пакет данных слишком длинный."));
    // The valid state request is 55 01 03 02; here its last byte is 77, so the length fits and the
    // check byte does not.
    peer->SendRaw({0x55, 1, 3, 0x77});
    EXPECT_TRUE(Logged("! ДАЖ-Ровел:   Ошибка CRC"));
    // The parser finds the next packet.
    peer->AskState();
    // This is the first packet the peer receives, so neither piece of damaged input was answered.
    EXPECT_EQ(Nth(1), (std::vector<uint8_t>{1, 1, 0}));
}

TEST_F(GcRovel, AFaultEntersFault45OnceAndStopsTheSeries) {
    CDeviceErrorList faults;
    // A running series without a fault code must enter nothing into the list.
    rovel.StartSeries();
    rovel.ReportFault(faults);
    EXPECT_TRUE(faults.GetFaults().empty());
    struct Case {
        uint8_t code;
        const char* text;
    };
    // A code without a text of its own, such as 9, still enters the fault, with an empty addition;
    // code 2 adds its description.
    for (const Case& c : {Case{9, ""}, Case{2, " - Ошибка датчика поршня шприца"}}) {
        faults.Clear();
        // The series is started again for each code, since the fault before has stopped it and the
        // stop is what is checked.
        rovel.StartSeries();
        peer->ReportFault(c.code);
        ASSERT_TRUE(WaitUntil([&] { return rovel.GetFaultCode() == c.code; }));
        // Reported twice on purpose: the caller may ask repeatedly while the fault lasts, and the
        // list must still hold one entry.
        rovel.ReportFault(faults);
        rovel.ReportFault(faults);
        ASSERT_EQ(faults.GetFaults().size(), 1u);
        EXPECT_EQ(faults.GetFaults()[0].GetCode(), DopDevRovel::kFaultCode);
        EXPECT_EQ(faults.GetFaults()[0].GetText(), wxString::FromUTF8(c.text));
        EXPECT_FALSE(rovel.IsSeriesActive());
        EXPECT_EQ(rovel.GetCommand(), DopDevRovel::CommandStop);
    }
    // The attachment's fault and the list are cleared separately, so an entry found afterwards
    // could come only from a fault still kept by the attachment.
    rovel.ClearFault();
    faults.Clear();
    rovel.ReportFault(faults);
    EXPECT_TRUE(faults.GetFaults().empty());
}

TEST_F(GcRovel, SilenceReturnsTheLinkToSilentAndTheParametersGoOutAgain) {
    Identify();
    host.Advance(6001);
    EXPECT_TRUE(Logged("! ДАЖ-Ровел:   В течении большого времени нет посылок от ДАЖ-Ровел."));
    EXPECT_FALSE(rovel.IsAlive());
    EXPECT_EQ(rovel.GetLinkState(), DopDevRovel::LinkSilent);
    // The parameters were confirmed before the silence, yet packets 3 and 4 repeat packets 1 and
    // 2: a new identification starts the exchange from the beginning.
    peer->Identify();
    EXPECT_EQ(Nth(3), (std::vector<uint8_t>{0, 2}));
    EXPECT_EQ(Nth(4)[0], 3);
}

TEST_F(GcRovel, AHangUpEndsTheThreadWithItsLine) {
    Identify();
    peer.reset();  // the other end closes
    EXPECT_TRUE(WaitUntil([&] { return !rovel.IsRunning(); }));
    EXPECT_TRUE(Logged("! ДАЖРовел: Связь с ДАЖ-Ровел прервана"));
    // The thread has ended by itself, so Close has to work on a stopped attachment, and TearDown
    // calls it once more.
    rovel.Close();
}

TEST_F(GcRovel, APortHeldByAnotherAttachmentIsLoggedWithItsFileAndHolder) {
    // A second attachment set to the first one's port.
    TempDir otherDir;
    CTestLog otherLog{otherDir};
    otherLog.log.Start();
    DopDevRovel other;
    // The second attachment logs into its own file, so the refusal cannot be confused with lines
    // of the fixture's attachment.
    other.SetLog(&otherLog.log);
    other.SetPort(kPort);
    EXPECT_FALSE(other.Open());
    // The port number counts from 0 and the name from 1, so port 5 reads COM6. The reason is taken
    // from strerror because its wording belongs to the system.
    const std::string expected = "! ДАЖРовел: Невозможно открыть порт COM6 (" + std::string(peer->Path()) +
                                 "): " + strerror(EBUSY) +
                                 ". Порт занят: его использует приставка ДАЖ-Ровел. Отключите тот прибор или "
                                 "выберите другой порт.";
    EXPECT_NE(otherLog.Utf8Text().find(expected), std::string::npos) << otherLog.Utf8Text();
    EXPECT_FALSE(other.IsRunning());
    // The refused attempt must leave the holder's exchange running.
    EXPECT_TRUE(rovel.IsRunning());
    otherLog.log.Stop();
}

TEST(GcRovelSettings, TheTwelveValuesRoundTrip) {
    TempDir dir;
    CSettingsStore store(wxString::FromUTF8((dir.Path() / "s.conf").string()), true);
    CRegKey key;
    ASSERT_TRUE(key.Create(store, "Software\\Test\\ADC_0"));
    DopDevRovel fresh;
    // The key was just created and holds no values, so this load yields the defaults.
    fresh.LoadSettings(key);  // the defaults
    EXPECT_EQ(fresh.GetParam(DopDevRovel::SampleVolume), 10);
    EXPECT_EQ(fresh.GetParam(DopDevRovel::InjectionSpeed), 9);
    EXPECT_EQ(fresh.GetPort(), 1);
    EXPECT_FALSE(fresh.IsUsed());

    DopDevRovel a;
    // Every parameter gets a value of its own, 20 plus its number, so two stored under each
    // other's names would be noticed. The 28 read at the end is therefore parameter 8.
    for (int p = 0; p < DopDevRovel::ParamCount; ++p) a.SetParam(static_cast<DopDevRovel::Param>(p), 20 + p);
    a.SetPort(7);
    a.SetSyncChannel(1);
    a.SaveSettings(key);
    // Written straight into the key, as SetUse would act on the port. Loading must keep the switch
    // without starting the thread.
    RegWriteDword(key, "Rovel_Use", 1);  // read without opening the port
    DopDevRovel b;
    b.LoadSettings(key);
    for (int p = 0; p < DopDevRovel::ParamCount; ++p)
        EXPECT_EQ(b.GetParam(static_cast<DopDevRovel::Param>(p)), 20 + p);
    EXPECT_EQ(b.GetPort(), 7);
    EXPECT_EQ(b.GetSyncChannel(), 1);
    EXPECT_TRUE(b.IsUsed());
    EXPECT_FALSE(b.IsRunning());
    EXPECT_EQ(b.GetLinkState(), DopDevRovel::LinkSilent);
    // The literal value names are checked because saved settings are found under them; a changed
    // spelling would lose what users have stored.
    EXPECT_EQ(RegReadDword(key, "Rovel_ComPort", 0), 7u);
    EXPECT_EQ(RegReadDword(key, "Rovel_SyncCannel", 0), 1u);
    EXPECT_EQ(RegReadDword(key, "Rovel_NVvod", 0), 28u);
}

}  // namespace
