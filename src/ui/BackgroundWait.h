// Waiting on the window thread for work that runs on a thread of its own
// (CBackgroundJob). The window thread's events go on meanwhile: the windows
// stay painted, their menus open, the devices' messages are handled. A wait
// that has lasted kShowProgressAfter shows a progress window (CProgressWnd,
// not modal) with the share done and a Cancel that asks the work to stop, as
// do Esc in that window and closing it.
//
// Whatever the user does meanwhile runs inside the wait, so a wait may run
// inside another; a window that must not go while a wait is on the stack
// (the main window) asks the waits to stop (CancelAll) and closes once none
// is left (WhenNoneWaiting).
#pragma once
#include <chrono>
#include <functional>

#include <wx/string.h>

#include "base/BackgroundJob.h"

class CProgressWnd;

class CBackgroundWait {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::chrono::milliseconds kShowProgressAfter{500};

    enum class End { Done, Cancelled };

    // Runs work on a thread of its own and waits for it to end. The progress
    // window has the title and, above its bar, the text. Cancelled when the
    // work was asked to stop (it may have finished all the same).
    static End Run(const wxString& title, const wxString& text, CBackgroundJob::Work work);

    // Whether a wait runs now.
    static bool IsWaiting();
    // Asks the work of every wait that runs now to stop.
    static void CancelAll();
    // Calls then once no wait runs any more: at once when none runs.
    static void WhenNoneWaiting(std::function<void()> then);
    // The progress window of the innermost wait that shows one; null.
    static CProgressWnd* GetProgress();

    // Tests: the clock kShowProgressAfter is measured by (null: the steady clock).
    static void SetClock(Clock clock);
};
