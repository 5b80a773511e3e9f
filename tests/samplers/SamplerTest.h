// What the tests of the HT samplers share: the requests' commands, the
// HT300's side of the line, the device manager that makes them, the start
// commands the main window got with the sample data each channel held; and
// for those on a serial port, the fixture: the sampler played on a
// pseudo-terminal by the test's play (a struct with Answer(request)), a
// four-channel test instrument linked to it, the work log and the requests
// the sampler sent.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/CommandIds.h"
#include "devices/DeviceAlarm.h"
#include "devices/DeviceKind.h"
#include "devices/PortNames.h"
#include "devices/RecordingFixture.h"
#include "helpers/FakeDevices.h"
#include "helpers/FakeInstrument.h"
#include "helpers/Patience.h"
#include "helpers/TestLog.h"
#include "samplers/ht200/HT200.h"
#include "samplers/ht300/HT300.h"
#include "samplers/ht3100a/HT3100A.h"
#include "samplers/network/VxoSampler.h"

namespace sampler_test {

inline constexpr int kPort = 3;

// A frame of the samplers' protocol made apart from the drivers: "$", the
// header (command, errors, 00, status, flags), L, the data, the check in
// upper case, then CR (and LF for a request).
inline std::string Frame(int command, int errors, int status, const std::vector<int>& data, bool request,
                         int flags = 0) {
    char part[32];
    std::snprintf(part, sizeof part, "$%02X%02X00%02X%02X%04X", command, errors, status, flags,
                  16 + 2 * static_cast<int>(data.size()));
    std::string text = part;
    for (const int d : data) {
        std::snprintf(part, sizeof part, "%02X", d);
        text += part;
    }
    int check = 0;
    for (size_t i = 1; i < text.size(); ++i) check ^= static_cast<unsigned char>(text[i]);
    std::snprintf(part, sizeof part, "%02X", check);
    return text + part + (request ? "\r\n" : "\r");
}
inline std::string Request(int command, const std::vector<int>& data = {}) { return Frame(command, 0, 0, data, true); }

inline int CommandOf(std::string_view request) { return std::stoi(std::string(request.substr(1, 2)), nullptr, 16); }

// The sampler's side: answers every request with the mode it is in; the
// take (6) and inject (4) commands move its mode on. A silent sampler
// takes the requests and answers none; it falls silent by itself once it
// has answered the inject command a given number of times.
struct CHT300Play {
    std::mutex lock;
    std::atomic<bool> silent{false};
    std::atomic<int> silentAfterInjects{-1};
    std::atomic<int> mode{0};
    std::atomic<int> tray{0x10};
    std::atomic<int> syringe{2};
    std::atomic<int> readyMode{15};     // after command 6
    std::atomic<int> injectedMode{18};  // after command 4 (-1: the mode stays)
    std::map<int, int> rejectOnce;  // command -> error byte 1 of its next reply
    // What the sampler got and answered, in its order: "q<command>" for a
    // request, "a<command>" for a reply without complaint.
    std::vector<std::string> exchange;

    std::string Answer(std::string_view request) {
        if (CommandOf(request) == 5) HoldIfAsked();
        std::lock_guard<std::mutex> guard(lock);
        const int command = CommandOf(request);
        exchange.push_back("q" + std::to_string(command));
        if (command == 6) mode = readyMode.load();
        if (command == 4 && injectedMode >= 0) mode = injectedMode.load();
        if (command == 7 || command == 10) mode = 0;
        int errors = 0;
        if (auto it = rejectOnce.find(command); it != rejectOnce.end()) {
            errors = it->second;
            rejectOnce.erase(it);
        }
        std::vector<int> data;
        if (command == 3) data = {5, 1, 'H', 'T', '3', '0', '0'};
        if (command == 17) data = {1, 0, syringe.load(), 0, 0, 0, 0, 0, tray.load()};
        if (silent) return std::string();
        if (command == 4 && silentAfterInjects > 0 && --silentAfterInjects == 0) silent = true;
        if (!errors) exchange.push_back("a" + std::to_string(command));
        return Frame(command, errors, mode.load(), data, false);
    }
    void Set(int m) {
        std::lock_guard<std::mutex> guard(lock);
        mode = m;
    }
    std::vector<std::string> Exchange() {
        std::lock_guard<std::mutex> guard(lock);
        return exchange;
    }

    // The reply to the next status poll waits until Release: a reply on its
    // way while the window thread acts.
    void HoldNextPoll() {
        std::lock_guard<std::mutex> guard(holdLock);
        holdNext = true;
        released = false;
    }
    bool Holding() {
        std::lock_guard<std::mutex> guard(holdLock);
        return holding;
    }
    void Release() {
        std::lock_guard<std::mutex> guard(holdLock);
        released = true;
        holdChanged.notify_all();
    }

private:
    void HoldIfAsked() {
        std::unique_lock<std::mutex> guard(holdLock);
        if (!holdNext) return;
        holdNext = false;
        holding = true;
        holdChanged.wait_for(guard, kStuckLimit, [this] { return released; });
        holding = false;
    }
    std::mutex holdLock;
    std::condition_variable holdChanged;
    bool holdNext = false, holding = false, released = false;
};

// Makes the samplers and, for any other kind, what the test's maker makes
// (the four-channel test instrument when it has none).
class CSamplerManager : public CADCManager {
public:
    using CADCManager::CADCManager;
    std::unique_ptr<CSerialADC> CreateDevice(int kind) override {
        if (kind == DeviceHT300) return std::make_unique<HT300>();
        if (kind == DeviceHT310L) return std::make_unique<HT310L>();
        if (kind == DeviceHT200) return std::make_unique<HT200>();
        if (kind == DeviceHT3100A) return std::make_unique<HT3100A>();
        if (kind == DeviceVxoSampler) return std::make_unique<VxoSampler>();
        if (makeOther) return makeOther(kind);
        return std::make_unique<CTestDevice>(4);
    }
    std::function<std::unique_ptr<CSerialADC>(int kind)> makeOther;
};

// A start command as the main window got it, with the sample data its channel held.
struct Started {
    int channel;
    int injection;
    int position;  // the vial (a vial code for the HT200H)
    wxString name;
    bool operator==(const Started&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const Started& s) {
        return out << "channel " << s.channel << " #" << s.injection << " at " << s.position << " "
                   << s.name.utf8_string();
    }
};

// The start command of a channel as the main window got it.
inline Started StartedBy(CADCManager& manager, int id) {
    const int global = id - cmd::ID_CHANNEL_RECORD;
    CSampleInfo info;
    manager.GetDevice(global / 8)->GetChannel(global % 8)->GetSampleInfo(info);
    return {global % 8, info.m_nNumberInSeries, info.m_nVial, info.m_strSample};
}

// The window thread runs start and stays busy, so that a blocking command of
// the sampler's thread can only wait in its queue, and disconnects the
// sampler instead; done is set when it has.
inline void DisconnectWhileBusy(CTestHost& host, const std::function<void()>& start, CSerialADC& sampler,
                                std::atomic<bool>& done) {
    host.PostToGui([&host, start, &sampler, &done] {
        start();
        while (host.PendingTasks() == 0) std::this_thread::yield();
        sampler.Disconnect();
        done = true;
    });
}

// The requests that came after the peer's last reply: what a sampler asked
// in vain at the end of its link.
inline int AskedInVain(const CScriptedPeer& peer, const std::string& terminator) {
    const std::vector<CScriptedPeer::Transfer> log = peer.Log();
    int n = 0;
    for (auto it = log.rbegin(); it != log.rend() && it->direction == CScriptedPeer::Transfer::In; ++it)
        for (size_t at = it->bytes.find(terminator); at != std::string::npos;
             at = it->bytes.find(terminator, at + terminator.size()))
            ++n;
    return n;
}

// The last transfers of a peer's log, one a line ("<" what came in, ">" what
// went out, as hex), for a failure's message.
inline std::string LogTail(const CScriptedPeer& peer, size_t count = 12) {
    const std::vector<CScriptedPeer::Transfer> log = peer.Log();
    std::string out;
    for (size_t i = log.size() > count ? log.size() - count : 0; i < log.size(); ++i) {
        out += log[i].direction == CScriptedPeer::Transfer::In ? "\n< " : "\n> ";
        for (const unsigned char c : log[i].bytes) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%02x ", c);
            out += hex;
        }
    }
    return out;
}

// The peer's script cuts requests at the terminator and has the play answer each.
template <class Play>
void AnswerBy(CPeerScript& script, const char* terminator, Play& play) {
    script.SetFraming(CPeerScript::Lines(terminator));
    script.Add({.when = [](std::string_view) { return true; },
                .answer = [&play](std::string_view r) { return play.Answer(r); }});
}

template <class Play>
class SerialSamplerTest : public RecordingTest {
protected:
    void SetUp() override {
        RecordingTest::SetUp();
        GetPortNames().SetSettings(&store);
        CRegKey key;
        ASSERT_TRUE(key.Create(store, CPortNames::kPortsKey));
        RegWriteString(key, CPortNames::PortName(kPort), wxString::FromUTF8(instrument.Path().c_str()));
        AnswerBy(instrument.Script(), "\r\n", play);
        log.log.Start();
        manager.SetCommandSink([this](int id) {
            std::lock_guard<std::mutex> guard(startedLock);
            started.push_back(StartedBy(manager, id));
        });
        WriteRateMethod("Короткий", 0.1f, 10.0f);
    }
    void TearDown() override {
        DisconnectAll(manager);
        manager.SaveAndDeleteDevices();
        GetPortNames().SetSettings(nullptr);
        RecordingTest::TearDown();
    }

    // The sampler (device 0, on the fake's port) and the instrument (device 1)
    // with its channels in use; the caller links them in the sampler's settings.
    template <class Sampler>
    Sampler& AddSampler(int kind) {
        auto* sampler = dynamic_cast<Sampler*>(manager.AddDevice(kind));
        EXPECT_NE(sampler, nullptr);
        sampler->SetComPort(kPort);
        sampler->SetMessageLog(&log.log);
        linked = dynamic_cast<CTestDevice*>(manager.AddDevice(DeviceDemo));
        EXPECT_NE(linked, nullptr);
        EXPECT_EQ(host.Gui([&] { return linked->Connect(); }), ConnectOk);
        for (int c = 0; c < 4; ++c) linked->GetChannel(c)->SetInUse(true);
        return *sampler;
    }
    // Moves the host's clock on 100 ms at a time until the condition holds,
    // each step only while the sampler's side is quiet: a request's time on
    // the clock never runs out while its reply is being made, however
    // slowly a loaded machine makes it.
    bool TickUntil(const std::function<bool()>& done) {
        return Eventually([&] {
            if (LineRests()) host.Advance(100);
            return done();
        });
    }
    // The sampler's line rests (CFakeInstrument::Rests), or no sampler
    // holds it: the clock moves then, so that a reply that a loaded machine
    // holds up never comes late by the clock.
    bool LineRests() {
        CSerialADC* sampler = manager.GetDeviceCount() > 0 ? manager.GetDevice(0) : nullptr;
        return !sampler || !sampler->IsConnected() || instrument.Rests();
    }
    // The port and file of the fixture's instrument as faults and log lines name them.
    wxString Place() const { return U("COM4 (") + wxString::FromUTF8(instrument.Path()) + ")"; }
    // The one fault of a sampler whose line fell silent after three requests:
    // no data, its port and file, the requests asked in vain and the time
    // without an answer (a second each at least), with one "Ошибка связи"
    // in the log since mark. Its full text, for what the test expects of
    // the rest of it.
    wxString LostLinkFault(CSerialADC& sampler, size_t logMark) {
        if (!WaitUntil([&] { return !sampler.GetErrorList().GetFaults().empty(); })) {
            ADD_FAILURE() << "no fault was raised";
            return {};
        }
        const std::vector<CErrorOne> faults = sampler.GetErrorList().GetFaults();
        EXPECT_EQ(faults.size(), 1u);
        EXPECT_EQ(faults[0].GetCode(), CSerialADC::kFaultNoData);
        const wxString lost = U("Ошибка связи - данные не поступают. ") + Place() +
                              U(": дозатор не ответил ни на один из 3 запросов подряд, без ответа ");
        const wxString full = faults[0].GetFullText();
        EXPECT_TRUE(full.StartsWith(lost)) << full;
        EXPECT_GE(std::atof(full.substr(lost.size()).utf8_string().c_str()), 3.0) << full;
        const std::string text = log.Utf8Text().substr(logMark);
        EXPECT_EQ(CountOf(text, "Ошибка связи"), 1u) << text;
        return full;
    }
    size_t Mark() { return instrument.Script().Requests().size(); }
    // The commands of the requests since a mark, and the same as text for a failure's message.
    std::vector<int> Sent(size_t from) {
        const auto requests = instrument.Script().Requests();
        std::vector<int> out;
        for (size_t i = from; i < requests.size(); ++i) out.push_back(CommandOf(requests[i]));
        return out;
    }
    std::string Sequence(size_t from) {
        std::string out;
        for (const int c : Sent(from)) out += std::to_string(c) + " ";
        return out;
    }
    // Requests of the command since a mark.
    int Count(int command, size_t from = 0) {
        const std::vector<int> sent = Sent(from);
        return static_cast<int>(std::count(sent.begin(), sent.end(), command));
    }
    std::vector<Started> Starts() {
        std::lock_guard<std::mutex> guard(startedLock);
        return started;
    }
    // Devices and starts go, for the next case.
    void Clear() {
        DisconnectAll(manager);
        while (manager.GetDeviceCount() > 0) host.Gui([&] { manager.RemoveDevice(0); });
        std::lock_guard<std::mutex> guard(startedLock);
        started.clear();
    }

    TempDir logDir;
    CTestLog log{logDir};
    // The alarm texts a test gives its sampler's faults: alive until the
    // devices have gone.
    CDeviceAlarmTexts alarm;
    Play play;
    CFakeInstrument instrument;
    CSamplerManager manager{&store};
    CTestDevice* linked = nullptr;
    std::mutex startedLock;
    std::vector<Started> started;
};

}  // namespace sampler_test
