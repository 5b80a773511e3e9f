// An acquisition host for tests with a "GUI" thread of its own: tasks posted
// to it run there one after another, so a device thread's blocking command
// waits for that thread as it would for the program's window thread, and a
// deadlock shows as one. Documents are plain chromatograms. The start and
// run windows are fakes that behave as the program's: OK of a start window
// starts the run, the end of a run takes (keep) or drops the document on the
// GUI thread; the run window keeps the document it took. Announcements,
// sounds and passport windows are recorded (announcements also go to the
// transport set on the host); the clock moves only when told.
//
// Installs itself for its lifetime. Stop what records and Drain() before
// the devices go: an end of a run queued for a channel must find it alive.
#pragma once
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "chromatogram/Chromatogram.h"
#include "devices/ADCChannel.h"
#include "devices/AcquisitionHost.h"

class CTestHost : public CAcquisitionHost {
public:
    struct Message {
        RemoteMessage message;
        uint32_t wParam;
        int32_t lParam;
        bool operator==(const Message&) const = default;
    };

    class StartWindow : public IStartWindow {
    public:
        StartWindow(CTestHost& host, CADCChannel& channel) : m_host(host), channel(channel) {}
        // The device confirmed the start: the window closes with OK.
        void PostOk() override {
            ++oks;
            m_host.PostToGui([this] { channel.OnStartWindowClosed(true, true); });
        }

    private:
        CTestHost& m_host;

    public:
        CADCChannel& channel;
        std::atomic<int> oks{0};
    };

    class RunWindow : public IRunWindow {
    public:
        RunWindow(CTestHost& host, CADCChannel& channel) : m_host(host), channel(channel) {}
        // The end is recorded once its task is queued: a test that sees it
        // and then drains the window thread finds the run handed over.
        void PostEndOfRun(bool keep) override {
            m_host.PostToGui([this, keep] { document.reset(channel.EndOfRun(keep)); });
            std::lock_guard<std::mutex> lock(m_host.m_lock);
            ends.push_back(keep);
        }
        void Activate() override { ++activated; }

    private:
        CTestHost& m_host;

    public:
        CADCChannel& channel;
        std::vector<bool> ends;                   // under the host's lock
        std::unique_ptr<CChromatogram> document;  // GUI thread: the chromatogram taken
        std::atomic<int> activated{0};
    };

    CTestHost() {
        m_gui = std::thread([this] { Loop(); });
        SetAcquisitionHost(this);
    }
    ~CTestHost() override {
        SetAcquisitionHost(nullptr);
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_bStop = true;
        }
        m_wake.notify_all();
        m_gui.join();
    }

    // ---- The GUI thread ------------------------------------------------------------
    bool IsGuiThread() const override { return std::this_thread::get_id() == m_gui.get_id(); }
    void PostToGui(std::function<void()> task) override {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_tasks.push_back(std::move(task));
        }
        m_wake.notify_all();
    }
    // Runs f on the GUI thread and returns its result.
    template <class F>
    auto Gui(F f) -> decltype(f()) {
        if constexpr (std::is_void_v<decltype(f())>) {
            RunOnGui(f);
        } else {
            std::optional<decltype(f())> result;
            RunOnGui([&] { result.emplace(f()); });
            return std::move(*result);
        }
    }
    // Tasks queued and not yet begun.
    size_t PendingTasks() const {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_tasks.size();
    }
    // Returns once every task queued before has run.
    void Drain() {
        RunOnGui([] {});
    }

    // ---- What the host was asked -----------------------------------------------------
    // Recorded, then handed to the transport (if any) as the program's host does.
    void Broadcast(RemoteMessage message, uint32_t wParam, int32_t lParam) override {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_messages.push_back({message, wParam, lParam});
            m_messageTimes.push_back(MonotonicMs());
        }
        CAcquisitionHost::Broadcast(message, wParam, lParam);
    }
    // The messages of the kind, each with the host's clock when it went out.
    std::vector<std::pair<Message, uint64_t>> TimedMessages(RemoteMessage kind) const {
        std::lock_guard<std::mutex> lock(m_lock);
        std::vector<std::pair<Message, uint64_t>> out;
        for (size_t i = 0; i < m_messages.size(); ++i)
            if (m_messages[i].message == kind) out.emplace_back(m_messages[i], m_messageTimes[i]);
        return out;
    }
    std::vector<Message> Messages() const {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_messages;
    }
    std::vector<Message> Messages(RemoteMessage kind) const {
        std::vector<Message> out;
        for (const Message& m : Messages())
            if (m.message == kind) out.push_back(m);
        return out;
    }
    void ClearMessages() {
        std::lock_guard<std::mutex> lock(m_lock);
        m_messages.clear();
        m_messageTimes.clear();
    }

    CChromatogram* CreateChromatogram() override {
        if (failDocuments) return nullptr;
        ++liveDocuments;
        return new CChromatogramCounted(liveDocuments);
    }
    IStartWindow* OpenStartWindow(CADCChannel& channel) override {
        std::lock_guard<std::mutex> lock(m_lock);
        m_startWindows.push_back(std::make_unique<StartWindow>(*this, channel));
        return m_startWindows.back().get();
    }
    IRunWindow* OpenRunWindow(CADCChannel& channel, CChromatogram&) override {
        if (failRunWindows) return nullptr;
        std::lock_guard<std::mutex> lock(m_lock);
        m_runWindows.push_back(std::make_unique<RunWindow>(*this, channel));
        return m_runWindows.back().get();
    }
    void ShowPassport(CChromatogram& chromatogram) override {
        ++passports;
        passportSample = chromatogram.GetPassport().m_strSample;
    }
    void PlaySound(const wxString& fileName) override {
        std::lock_guard<std::mutex> lock(m_lock);
        m_sounds.push_back(fileName);
    }
    std::vector<wxString> Sounds() const {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_sounds;
    }

    // The windows opened so far, oldest first.
    std::vector<StartWindow*> StartWindows() const {
        std::lock_guard<std::mutex> lock(m_lock);
        std::vector<StartWindow*> out;
        for (const auto& w : m_startWindows) out.push_back(w.get());
        return out;
    }
    std::vector<RunWindow*> RunWindows() const {
        std::lock_guard<std::mutex> lock(m_lock);
        std::vector<RunWindow*> out;
        for (const auto& w : m_runWindows) out.push_back(w.get());
        return out;
    }
    // The run windows of one channel.
    std::vector<RunWindow*> RunWindows(const CADCChannel& channel) const {
        std::vector<RunWindow*> out;
        for (RunWindow* w : RunWindows())
            if (&w->channel == &channel) out.push_back(w);
        return out;
    }
    std::vector<bool> Ends(const RunWindow& window) const {
        std::lock_guard<std::mutex> lock(m_lock);
        return window.ends;
    }

    // ---- Clocks -----------------------------------------------------------------------
    uint64_t MonotonicMs() const override { return now; }
    void Advance(uint64_t ms) { now += ms; }
    int64_t NewStartTime() override { return startTime++; }

    std::atomic<uint64_t> now{1000000};
    std::atomic<int64_t> startTime{1709618822};  // 2024-03-05 06:07:02 UTC
    std::atomic<bool> failDocuments{false};
    std::atomic<bool> failRunWindows{false};
    std::atomic<int> liveDocuments{0};  // made and not yet deleted
    std::atomic<int> passports{0};
    wxString passportSample;  // GUI thread

private:
    // A chromatogram that counts itself out of the live ones when deleted.
    class CChromatogramCounted : public CChromatogram {
    public:
        explicit CChromatogramCounted(std::atomic<int>& live) : m_live(live) {}
        ~CChromatogramCounted() override { --m_live; }

    private:
        std::atomic<int>& m_live;
    };

    void Loop() {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock<std::mutex> lock(m_lock);
                m_wake.wait(lock, [this] { return m_bStop || !m_tasks.empty(); });
                if (m_tasks.empty()) return;
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
            }
            task();
        }
    }

    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    bool m_bStop = false;
    std::vector<Message> m_messages;
    std::vector<uint64_t> m_messageTimes;
    std::vector<wxString> m_sounds;
    std::vector<std::unique_ptr<StartWindow>> m_startWindows;
    std::vector<std::unique_ptr<RunWindow>> m_runWindows;
    std::thread m_gui;
};
