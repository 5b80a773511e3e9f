#include "ui/BackgroundWait.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include <wx/app.h>
#include <wx/cursor.h>
#include <wx/evtloop.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include "ui/ProgressWnd.h"

namespace {

// How often a wait looks at its work: whether it has ended, how far it got,
// whether the progress window is due or was cancelled.
constexpr int kLookEveryMs = 100;

// The loop of a wait, for the end of the work to wake; shared with the job's
// thread, which may tell the end after the wait has gone.
struct CWake {
    wxGUIEventLoop* loop = nullptr;  // window thread only; set while the loop runs
};

// Once: a loop that runs a loop inside (a message box opened meanwhile)
// ends after that one.
void ExitLoop(CWake& wake) {
    if (wake.loop) wake.loop->ScheduleExit();
    wake.loop = nullptr;
}

// One wait on the window thread's stack.
struct CWait {
    CBackgroundJob* job = nullptr;
    std::unique_ptr<CProgressWnd> progress;
};

std::vector<CWait*>& Waits() {
    static std::vector<CWait*> waits;
    return waits;
}

std::vector<std::function<void()>>& AfterWaits() {
    static std::vector<std::function<void()>> after;
    return after;
}

CBackgroundWait::Clock& TheClock() {
    static CBackgroundWait::Clock clock;
    return clock;
}

std::chrono::steady_clock::time_point Now() {
    return TheClock() ? TheClock()() : std::chrono::steady_clock::now();
}

class CWaitTicker : public wxTimer {
public:
    CWaitTicker(CWait& wait, CWake& wake, const wxString& title, const wxString& text)
        : m_wait(wait), m_wake(wake), m_title(title), m_text(text), m_start(Now()) {}

    void Notify() override {
        CBackgroundJob& job = *m_wait.job;
        // (Also here, should the end's own wake-up be held up: the work has
        // ended, the wait ends.)
        if (job.HasEnded()) {
            ExitLoop(m_wake);
            return;
        }
        if (!m_wait.progress && Now() - m_start >= CBackgroundWait::kShowProgressAfter) ShowProgress();
        CProgressWnd* progress = m_wait.progress.get();
        if (!progress) return;
        // (Cancel, Esc and closing the window have stopped the work already.)
        if (!progress->Cancelled() && progress->GetWindow()) progress->SetPos(job.GetPermille());
    }

private:
    void ShowProgress() {
        auto progress = std::make_unique<CProgressWnd>();
        if (!progress->Create(nullptr, m_title)) return;
        progress->SetRange(0, 1000);
        progress->SetText("%s", m_text.utf8_str().data());
        progress->CancelAtOnce([job = m_wait.job] { job->Cancel(); });
        m_wait.progress = std::move(progress);
    }

    CWait& m_wait;
    CWake& m_wake;
    wxString m_title;
    wxString m_text;
    std::chrono::steady_clock::time_point m_start;
};

}  // namespace

CBackgroundWait::End CBackgroundWait::Run(const wxString& title, const wxString& text, CBackgroundJob::Work work) {
    if (!wxTheApp) {
        CBackgroundJob job(std::move(work));
        job.Wait();
        return job.IsCancelled() ? End::Cancelled : End::Done;
    }
    auto wake = std::make_shared<CWake>();
    CBackgroundJob job(std::move(work), [wake] {
        if (wxAppConsole* app = wxTheApp) app->CallAfter([wake] { ExitLoop(*wake); });
    });
    CWait wait;
    wait.job = &job;
    Waits().push_back(&wait);
    {
        const wxCursor working(wxCURSOR_ARROWWAIT);
        const wxBusyCursor busy(&working);
        wxGUIEventLoop loop;
        CWaitTicker ticker(wait, *wake, title, text);
        ticker.Start(kLookEveryMs);
        // (Nothing handles events between here and the loop: the end's
        // wake-up and the ticker find the loop running.)
        if (!job.HasEnded()) {
            wake->loop = &loop;
            loop.Run();
            wake->loop = nullptr;
        }
        ticker.Stop();
    }
    job.Wait();
    wait.progress.reset();

    std::vector<CWait*>& waits = Waits();
    waits.erase(std::remove(waits.begin(), waits.end(), &wait), waits.end());
    if (waits.empty()) {
        std::vector<std::function<void()>> after;
        after.swap(AfterWaits());
        for (const std::function<void()>& then : after) then();
    }
    return job.IsCancelled() ? End::Cancelled : End::Done;
}

bool CBackgroundWait::IsWaiting() { return !Waits().empty(); }

void CBackgroundWait::CancelAll() {
    for (CWait* wait : Waits()) wait->job->Cancel();
}

void CBackgroundWait::WhenNoneWaiting(std::function<void()> then) {
    if (!then) return;
    if (Waits().empty())
        then();
    else
        AfterWaits().push_back(std::move(then));
}

CProgressWnd* CBackgroundWait::GetProgress() {
    const std::vector<CWait*>& waits = Waits();
    for (auto it = waits.rbegin(); it != waits.rend(); ++it)
        if ((*it)->progress && (*it)->progress->GetWindow()) return (*it)->progress.get();
    return nullptr;
}

void CBackgroundWait::SetClock(Clock clock) { TheClock() = std::move(clock); }
