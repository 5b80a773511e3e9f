// The gas chromatograph driver in a device list with its exchange answered
// by the test: the driver with its state and connection in the test's hand,
// and the answering of every frame until nothing is pending; or with the
// simulator behind its port.
#pragma once
#include <map>
#include <memory>
#include <utility>

#include "devices/ADCManager.h"
#include "devices/PortNames.h"
#include "gc/Quarlen.h"
#include "helpers/Patience.h"
#include "helpers/TestHost.h"
#include "helpers/gcsim/SimulatorPort.h"
#include "method/blocks/DeviceKindId.h"

// The driver with its operating state in the test's hand.
class CTestQuarlen : public CQuarlen {
public:
    using CQuarlen::SetOperatingState;
    void SetConnected(bool connected) { m_bConnected = connected; }
};

class CQuarlenManager : public CADCManager {
public:
    using CADCManager::CADCManager;
    std::unique_ptr<CSerialADC> CreateDevice(int) override { return std::make_unique<CTestQuarlen>(); }
};

// Answers the driver's exchange until nothing is pending: writes echoed,
// reads by the values given (address, number), 0 for the others.
inline void SettleExchange(CQuarlen& driver, const std::map<std::pair<int, int>, uint32_t>& values) {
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
        const auto it = values.find({address, number});
        driver.GetQueue().MatchReply(address, number, write ? sent : it != values.end() ? it->second : 0);
    }
}

// The driver in a device list on the simulator's port in fast time (every
// packet slot moves the host's clock, the reader pacing the slots), its
// messages and the board's lines in the log, its compositions stored
// nowhere. The test composes the simulator before Connect.
class CQuarlenOnSimulator {
public:
    CQuarlenOnSimulator(CSettingsStore& store, CTestHost& host) : m_host(host), manager(&store) {}

    // The port table in store, the simulator on the port, the board and the driver.
    void SetUp(CSettingsStore& store, int port, uint32_t boardSerial, CLogger& log) {
        GetPortNames().SetSettings(&store);
        ASSERT_TRUE(gcsim::PlaceOnPort(store, port, sim, [this](uint64_t ms) { m_host.Advance(ms); }));
        sim.SetBoard(boardSerial, 0x1500, 0);
        sim.SetReaderPaced(true);
        ASSERT_NE(manager.AddDevice(DeviceQuarlen), nullptr);
        Q().SetMessageLog(&log);
        Q().GetBoard().SetLog(&log);
        Q().SetComPort(port);
        Q().SetCompositionStore([](const wxString&) {});
    }
    // Starts the simulator and connects; the first pass over the modules done.
    void Connect() {
        sim.Start();
        ASSERT_EQ(m_host.Gui([&] { return Q().Connect(); }), ConnectOk);
        ASSERT_TRUE(WaitUntil([&] { return Q().IsFirstPassDone() || !Q().IsConnected(); }));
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

private:
    CTestHost& m_host;

public:
    gcsim::CGcSimulator sim;
    CQuarlenManager manager;
};
