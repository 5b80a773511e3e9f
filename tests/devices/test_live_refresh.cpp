// The chromatogram window's live refresh against a real recording channel:
// a driver thread adds points while the GUI thread refreshes and paints the
// chart and the operator extends the run (run again under ThreadSanitizer).
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "devices/RecordingFixture.h"
#include "helpers/FakeDevices.h"
#include "views/ChildFrameController.h"

namespace {

class CTestDeviceManager : public CADCManager {
public:
    using CADCManager::CADCManager;
    std::unique_ptr<CSerialADC> CreateDevice(int) override { return std::make_unique<CTestDevice>(); }
};

// A chart that paints from the data it was given, under its lock, as the
// chart control does.
class PaintingChart : public IRunFrameWindow {
public:
    void SetLiveMode(bool) override {}
    bool IsTimerRunning() const override { return false; }
    void StartTimer(int) override {}
    void StopTimer() override {}
    void PlaySound(const wxString&) override {}
    void LockChart() override { m_lock.lock(); }
    void UnlockChart() override { m_lock.unlock(); }
    void SetAxisTitles(const wxString&, const wxString&) override {}
    void SetLiveData(double, double, const float* d, int n) override {
        data = d;
        count = n;
    }
    void SetXRange(double, double to) override { xTo = to; }
    void ShowAll() override {}
    void RefreshChart() override { Paint(); }
    void RefreshFrame() override {}
    void GetRowHeights(int& a, int& b, int& c, int& d) const override { a = b = c = d = 0; }
    void SetChartHeight(int, int) override {}
    void DestroyWindow() override {}
    bool MakeReport(CChromatogram&) override { return false; }
    void CloseReport() override {}
    bool ExportToText(CChromatogram&) override { return false; }

    void Paint() {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        double sum = 0.0;
        for (int i = 0; i < count; ++i) sum += data[i];
        painted = sum;
    }

    const float* data = nullptr;
    int count = 0;
    double xTo = 0.0;
    double painted = 0.0;

private:
    std::recursive_mutex m_lock;
};

class LiveRefresh : public RecordingTest {
protected:
    void SetUp() override {
        RecordingTest::SetUp();
        ASSERT_NE(manager.AddDevice(DeviceDemo), nullptr);
        manager.GetDevice(0)->Connect();
        WriteRateMethod("Десять", 10.0f, 10.0f);  // 6001 points: more than the driver delivers
    }
    void TearDown() override {
        DisconnectAll(manager);
        RecordingTest::TearDown();
    }
    CTestDeviceManager manager{&store};
};

TEST_F(LiveRefresh, RefreshAndExtendWhileTheDriverAddsPoints) {
    CADCChannel& c = *manager.GetDevice(0)->GetChannel(0);
    Start(c, "Десять");
    ASSERT_TRUE(c.IsRecording());
    PaintingChart chart;
    CChildFrameController controller(chart);
    host.Gui([&] { controller.SetChannel(std::make_unique<CRunChannelAdapter>(c)); });

    // The driver writes all its points however little the processor gives
    // it; the window refreshes at least 300 times, and on until the driver
    // is done.
    constexpr int kPoints = 4000;
    std::atomic<bool> done{false};
    std::thread driver([&] {
        for (int i = 0; i < kPoints; ++i) {
            c.AddPoint(1.0);
            if (i % 64 == 0) std::this_thread::yield();
        }
        done = true;
    });
    int extended = 0;
    for (int i = 0; i < 300 || !done; ++i) {
        host.Gui([&] {
            controller.UpdateLive();
            chart.Paint();
            if (i % 100 == 50 && extended < 3) {
                controller.Extend();
                ++extended;
            }
        });
    }
    driver.join();
    host.Gui([&] { controller.UpdateLive(); });

    // Every point the chart was given is one the driver wrote.
    const int points = host.Gui([&] {
        auto lock = c.Lock();
        return c.GetPointCount();
    });
    EXPECT_EQ(points, kPoints);
    EXPECT_EQ(chart.count, points);
    EXPECT_DOUBLE_EQ(chart.painted, points);
    EXPECT_EQ(extended, 3);
    EXPECT_NEAR(chart.xTo, c.GetEndTime(), 1e-9);
    EXPECT_GT(c.GetEndTime(), 90.0);

    host.Gui([&] {
        controller.SetChannel(nullptr);
        c.StopRecording(true);
    });
    host.Drain();
}

}  // namespace
