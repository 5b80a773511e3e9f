// The gas chromatograph driver in a device list with its exchange answered
// by the test: the driver with its state and connection in the test's hand,
// and the answering of every frame until nothing is pending; or with the
// simulator behind its port (CQuarlenOnSimulator), the one rig of every test
// that runs the driver on the simulator.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/Logger.h"
#include "devices/ADCManager.h"
#include "devices/AcquisitionHost.h"
#include "devices/PortNames.h"
#include "gc/Quarlen.h"
#include "helpers/Patience.h"
#include "helpers/TestHost.h"
#include "helpers/gcsim/SimulatorPort.h"
#include "method/blocks/DeviceKindId.h"

// The driver with its operating state in the test's hand; the start-up
// warnings it raised, each with the host's clock, on their way to the user.
class CTestQuarlen : public CQuarlen {
public:
    struct Warning {
        wxString text;
        uint64_t atMs = 0;
    };
    // As the driver's own end does, the device's threads stop before this
    // part goes: they call what it overrides.
    ~CTestQuarlen() override { CSerialADC::Disconnect(); }
    using CQuarlen::SetOperatingState;
    void SetConnected(bool connected) { m_bConnected = connected; }
    std::vector<Warning> Warnings() const {
        std::lock_guard<std::mutex> lock(m_warningsLock);
        return m_warnings;
    }

protected:
    void ShowWarning(const wxString& text) override {
        {
            std::lock_guard<std::mutex> lock(m_warningsLock);
            m_warnings.push_back({text, GetAcquisitionHost().MonotonicMs()});
        }
        CQuarlen::ShowWarning(text);
    }

private:
    mutable std::mutex m_warningsLock;
    std::vector<Warning> m_warnings;
};

class CQuarlenManager : public CADCManager {
public:
    using CADCManager::CADCManager;
    std::unique_ptr<CSerialADC> CreateDevice(int) override { return std::make_unique<CTestQuarlen>(); }
};

// A write the driver sent.
struct SentWrite {
    int address = 0;
    int number = 0;
    uint32_t value = 0;
    bool operator==(const SentWrite&) const = default;
};

// Answers the driver's exchange until nothing is pending: writes echoed (and
// kept in writes when given), reads by the values given (address, number),
// 0 for the others.
inline void SettleExchange(CQuarlen& driver, const std::map<std::pair<int, int>, uint32_t>& values,
                           std::vector<SentWrite>* writes = nullptr) {
    for (int guard = 0; guard < 4000; ++guard) {
        CGcFrame f{};
        if (!driver.GetQueue().BuildNextFrame(0, f)) break;
        const uint8_t address = f[2] & 0x7F;
        const uint16_t number = static_cast<uint16_t>(f[3] | ((f[4] & 0x7F) << 8));
        const bool write = (f[4] & 0x80) != 0;
        const uint32_t sent = f[5] | (f[6] << 8) | (f[7] << 16) | (static_cast<uint32_t>(f[8]) << 24);
        if (address >= CQuarlenParts::ParamQueue::kBroadcastFirst &&
            address <= CQuarlenParts::ParamQueue::kBroadcastLast) {
            driver.GetQueue().CompleteWithoutReply();
            continue;
        }
        if (write && writes) writes->push_back({address, number, sent});
        const auto it = values.find({address, number});
        driver.GetQueue().MatchReply(address, number, write ? sent : it != values.end() ? it->second : 0);
    }
}

// The driver in a device list on the simulator's port in fast time (every
// packet slot moves the host's clock). The test composes the simulator and
// the driver between SetUp and Connect; what else a test wants of the
// simulator it asks of sim.
class CQuarlenOnSimulator {
public:
    CQuarlenOnSimulator(CSettingsStore& store, CTestHost& host, int port)
        : manager(&store), m_store(store), m_host(host), m_port(port) {}

    // The port table in the store, the simulator on the port, the driver in
    // the device list on it.
    void SetUp() {
        GetPortNames().SetSettings(&m_store);
        ASSERT_TRUE(gcsim::PlaceOnPort(m_store, m_port, sim, [this](uint64_t ms) { m_host.Advance(ms); }));
        ASSERT_NE(manager.AddDevice(DeviceQuarlen), nullptr);
        Q().SetComPort(m_port);
    }
    // The driver's messages and the board's lines go to the log (also
    // after a restart).
    void LogTo(CLogger& log) {
        m_log = &log;
        Q().SetMessageLog(&log);
        Q().GetBoard().SetLog(&log);
    }
    // The board of that serial number, its stream paced by the driver's
    // reader, the compositions the driver files kept nowhere: the instrument
    // plug-and-play and the service pages run against.
    void SetUpPacedBoard(uint32_t boardSerial) {
        sim.SetBoard(boardSerial, 0x1500, 0);
        sim.SetReaderPaced(true);
        Q().SetCompositionStore([](const wxString&) {});
    }
    // The modules join the instrument, in the board's stack in this order:
    // the driver knows them from the last connection.
    void AddModules(const std::vector<gcsim::ModuleIdentity>& modules) {
        for (size_t i = 0; i < modules.size(); ++i) {
            sim.AddModule(modules[i]);
            Q().GetBoard().SetStackAddress(static_cast<int>(i), modules[i].address);
        }
    }
    // The simulator started (unless it runs) and the driver connected on the
    // window thread; the connection's result.
    int Connect() {
        sim.Start();
        return m_host.Gui([&] { return Q().Connect(); });
    }
    // Connected and the first pass over the modules done.
    void ConnectForFirstPass() {
        ASSERT_EQ(Connect(), ConnectOk);
        ASSERT_TRUE(WaitUntil([&] { return Q().IsFirstPassDone() || !Q().IsConnected(); }));
    }
    // The program ends as it does at exit (the device list saved and
    // deleted, the instrument left running) and starts again: the device
    // list loaded from the store, not connected.
    void Restart() {
        m_host.Drain();
        manager.SaveAndDeleteDevices();
        manager.Load();
        ASSERT_EQ(manager.GetDeviceCount(), 1);
        if (m_log) LogTo(*m_log);
    }
    // Disconnected on the window thread, the ends handed over, the simulator
    // stopped, the device list and port table gone.
    void TearDown() {
        m_host.Gui([&] {
            for (int d = 0; d < manager.GetDeviceCount(); ++d) manager.GetDevice(d)->Disconnect();
        });
        m_host.Drain();
        sim.Stop();
        manager.SaveAndDeleteDevices();
        GetPortNames().SetSettings(nullptr);
    }
    CTestQuarlen& Q() { return *static_cast<CTestQuarlen*>(manager.GetDevice(0)); }

    // What the instrument received at that parameter, in order.
    std::vector<gcsim::ReceivedRequest> Requests(uint8_t address, uint16_t number) const {
        std::vector<gcsim::ReceivedRequest> out;
        for (const gcsim::ReceivedRequest& r : sim.Requests())
            if (r.address == address && r.number == number) out.push_back(r);
        return out;
    }
    // The words the instrument received written to that parameter.
    std::vector<uint32_t> Writes(uint8_t address, uint16_t number) const {
        std::vector<uint32_t> words;
        for (const gcsim::ReceivedRequest& r : Requests(address, number))
            if (r.write) words.push_back(r.value);
        return words;
    }
    // The instrument has received the write of that word.
    bool Written(uint8_t address, uint16_t number, uint32_t value) const {
        const auto words = Writes(address, number);
        return std::find(words.begin(), words.end(), value) != words.end();
    }
    bool WrittenFloat(uint8_t address, uint16_t number, float value) const {
        return Written(address, number, gcsim::FloatBits(value));
    }

    gcsim::CGcSimulator sim;
    CQuarlenManager manager;

private:
    CSettingsStore& m_store;
    CTestHost& m_host;
    int m_port;
    CLogger* m_log = nullptr;
};

// A run's start with the instrument's time standing (the simulator's slots
// held while this lives): the recording, which takes a point from each
// packet, then begins with the instrument's run however long the driver's
// send thread takes to get its start command out. Meanwhile the program's
// clock moves on by the driver's longest send pause (300 ms after a
// broadcast, then 50 ms) each time the instrument has had a further request,
// and only while the start waits to be sent and no reply is awaited: no
// silence builds up. The send thread starts its pause after its request has
// gone out, and a loaded machine may hold it back until after the clock has
// moved: while no further request comes, the clock goes on by the shortest
// pause every few looks, up to half the silence that ends the link since the
// last request. Look() is one look of the test's wait, true once the
// instrument runs.
class CHeldStart {
public:
    CHeldStart(gcsim::CGcSimulator& sim, CQuarlen& driver, std::function<void(uint64_t)> advance)
        : m_sim(sim), m_driver(driver), m_advance(std::move(advance)) {
        m_sim.HoldSlots(true);
    }
    ~CHeldStart() { m_sim.HoldSlots(false); }
    CHeldStart(const CHeldStart&) = delete;
    CHeldStart& operator=(const CHeldStart&) = delete;

    bool Look() {
        if (m_sim.Running()) return true;
        const size_t requests = m_sim.Requests().size();
        if (!m_driver.GetBoard().GetStartCommand().IsPendingSet() || m_driver.GetQueue().IsAwaitingReply())
            return false;
        if (!m_stepped || requests > *m_stepped) {
            m_stepped = requests;
            m_quietLooks = 0;
            Move(350, true);
        } else if (++m_quietLooks >= kQuietLooks && m_sinceRequestMs < kMostSinceRequestMs) {
            m_quietLooks = 0;
            Move(50, false);
        }
        return false;
    }

    // Where the start stands, for a test that waited in vain.
    std::string Describe() const {
        const auto requests = m_sim.Requests();
        std::string text = "instrument running: " + std::to_string(m_sim.Running()) +
                           ", start pending: " + std::to_string(m_driver.GetBoard().GetStartCommand().IsPendingSet()) +
                           ", reply awaited: " + std::to_string(m_driver.GetQueue().IsAwaitingReply()) +
                           ", link up: " + std::to_string(m_driver.IsConnected()) +
                           ", requests: " + std::to_string(requests.size()) +
                           ", clock moved since the last request: " + std::to_string(m_sinceRequestMs) + " ms\nlast requests:";
        for (size_t i = requests.size() > 8 ? requests.size() - 8 : 0; i < requests.size(); ++i)
            text += " " + std::to_string(requests[i].address) + "/" + std::to_string(requests[i].number) +
                    (requests[i].write ? "=" + std::to_string(requests[i].value) : "?") + "@" +
                    std::to_string(requests[i].atMs);
        return text;
    }

private:
    static constexpr int kQuietLooks = 10;
    static constexpr uint64_t kMostSinceRequestMs = 3000;

    void Move(uint64_t ms, bool afterRequest) {
        m_sinceRequestMs = (afterRequest ? 0 : m_sinceRequestMs) + ms;
        m_advance(ms);
    }

    gcsim::CGcSimulator& m_sim;
    CQuarlen& m_driver;
    std::function<void(uint64_t)> m_advance;
    std::optional<size_t> m_stepped;  // the requests the instrument had when the clock last moved for one
    int m_quietLooks = 0;             // looks since then without a further request
    uint64_t m_sinceRequestMs = 0;    // the clock's moves since then
};
