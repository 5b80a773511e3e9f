// The one way the acquisition code reaches windows and other programs.
//
// Devices and channels run on the GUI thread (commands, windows) and on the
// drivers' own threads (readings, instrument events). Whatever they need of
// the window side they ask of the acquisition host: running a task on the
// GUI thread and waiting for it, announcements to other programs, the
// chromatogram document of a run, the start window, the chromatogram window
// of a run, the passport window, the program's sounds and the clocks.
//
// The program installs its host at start-up (CProgramAcquisitionHost in
// devices/ui); tests install one with a GUI thread of its own. Without an
// installed host the default one below serves: tasks go to the wx event
// loop (at once where there is none), documents are plain chromatograms and
// there are no windows, sounds or announcements.
#pragma once
#include <cstdint>
#include <functional>
#include <mutex>

#include <wx/string.h>

#include "base/AppServices.h"
#include "base/RemoteMessages.h"

class CADCChannel;
class CChromatogram;

// The start window of a channel as the channel sees it (dialog 169). The
// window calls CADCChannel::OnStartWindowClosed on the GUI thread when it
// closes, and is never touched by the channel afterwards.
class IStartWindow {
public:
    virtual ~IStartWindow() = default;
    // Any thread: the device confirmed the start; the window closes as if OK
    // had been pressed. Asynchronous.
    virtual void PostOk() = 0;
};

// The chromatogram window of a run as the channel sees it. It stays open
// while it is bound to its channel, at least until it got the end of the run.
class IRunWindow {
public:
    virtual ~IRunWindow() = default;
    // Any thread, also with the channel's lock held: the run has ended. The
    // window ends it on the GUI thread (CADCChannel::EndOfRun with keep).
    virtual void PostEndOfRun(bool keep) = 0;
    // GUI thread: brings the window to the front.
    virtual void Activate() = 0;
};

// The place of a start window on the screen.
struct CWindowPlace {
    int left = 0;
    int top = 0;
};

// The cascade of start windows: each new one 20 pixels lower and further
// right than the one before, back at the first place when it would come
// within 200 pixels of the main frame's bottom. One counter for all channels.
class CStartWindowCascade {
public:
    // The place of the next start window for a main frame with that left,
    // top and bottom edge (screen pixels).
    CWindowPlace Next(int frameLeft, int frameTop, int frameBottom);

private:
    int m_counter = -1;
};

// The cascade the start windows of the program share (GUI thread).
CStartWindowCascade& GetStartWindowCascade();

class CAcquisitionHost {
public:
    CAcquisitionHost();
    virtual ~CAcquisitionHost();
    CAcquisitionHost(const CAcquisitionHost&) = delete;
    CAcquisitionHost& operator=(const CAcquisitionHost&) = delete;

    // ---- Threads ------------------------------------------------------------
    // True on the thread that runs the windows.
    virtual bool IsGuiThread() const;
    // Any thread: queues the task for the GUI thread and returns.
    virtual void PostToGui(std::function<void()> task);
    // Any thread: runs the task on the GUI thread and returns once it has
    // run (on the GUI thread it runs at once). The wait ends early when
    // cancelled() turns true (asked about every 10 ms) before the task has
    // begun; the task is then never run. True when the task ran. This is how
    // a device thread sends its blocking command to the main window
    // (CADCManager::SendCommand).
    bool RunOnGui(const std::function<void()>& task, const std::function<bool()>& cancelled = nullptr);

    // ---- Other programs ---------------------------------------------------------
    // Any thread: announces a message to every program that listens
    // (a broadcast of a registered window message in the original).
    // Asynchronous; the default goes to the transport set below.
    virtual void Broadcast(RemoteMessage message, uint32_t wParam, int32_t lParam);
    // The transport of the announcements (any thread may call it; null:
    // announcements go nowhere).
    using BroadcastTransport = std::function<void(RemoteMessage message, uint32_t wParam, int32_t lParam)>;
    void SetBroadcastTransport(BroadcastTransport transport);

    // ---- Documents and windows (GUI thread) -------------------------------------
    // A new empty chromatogram document for a run; null when none can be made.
    virtual CChromatogram* CreateChromatogram();
    // Deletes a document made by CreateChromatogram, with its windows.
    virtual void DeleteChromatogram(CChromatogram* chromatogram);
    // Opens the start window of the channel, placed by the cascade; null when
    // it cannot be opened.
    virtual IStartWindow* OpenStartWindow(CADCChannel& channel);
    // Opens the chromatogram window of the channel's run over the document;
    // null when it cannot be opened.
    virtual IRunWindow* OpenRunWindow(CADCChannel& channel, CChromatogram& chromatogram);
    // Shows the passport window of the document modally.
    virtual void ShowPassport(CChromatogram& chromatogram);

    // ---- Sounds and clocks ---------------------------------------------------------
    // Any thread: plays a sound file of the program's "Sound" folder
    // ("start.wav" ...) asynchronously.
    virtual void PlaySound(const wxString& fileName);
    // GUI thread: plays one file of the "Sound" folder again and again until
    // StopLoopedSound (the alarm).
    virtual void PlayLoopedSound(const wxString& fileName);
    virtual void StopLoopedSound();
    // Milliseconds of a monotonic clock: the time base of start delays, of
    // the serial link's probe and silence and of every driver timer.
    virtual uint64_t MonotonicMs() const;
    // Any thread: waits until the clock has moved on by ms or stop() turns
    // true (asked every few milliseconds), whichever comes first; false when
    // stopped. A host whose clock jumps ends the wait at the jump.
    bool WaitMs(uint64_t ms, const std::function<bool()>& stop = nullptr) const;
    // The longest a wait for something else than the clock (a port's input)
    // may last before it looks at the clock again, for a wait of ms on it.
    static uint32_t WaitSliceMs(uint64_t ms);
    // The start time of a new recording (seconds since 1970), never the same
    // second twice.
    virtual int64_t NewStartTime();

private:
    mutable std::mutex m_transportLock;
    BroadcastTransport m_transport;
    CUniqueStartTime m_startTimes;
};

// Announces the method of a channel through the host: wParam = (device AND
// 0xFFFFFF) x 256 + channel, lParam = value (the CRC-32 of the method's name,
// or a negative reply code).
void BroadcastMethodMessage(int device, int channel, int32_t value);

// The installed host, or the default one.
CAcquisitionHost& GetAcquisitionHost();
// Installs a host (null: the default one again). The host outlives every
// device and channel that may use it.
void SetAcquisitionHost(CAcquisitionHost* host);
