// Opening a chromatogram while the program's windows go on: the wait for
// work on a thread of its own (its progress window once it is due, its three
// ways to cancel, a wait inside another), and the program's open of a file
// through its main window under a window manager: a large file at start-up
// with the screen sampled all along, up to its drawn chart, what the user
// does meanwhile (another file, the same file, closing the main window), a
// cancelled open, Esc in the main window, and a file that cannot be read.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <wx/display.h>
#include <wx/frame.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

#include "app/ui/DocTemplates.h"
#include "app/ui/MainFrame.h"
#include "app/ui/StartFiles.h"
#include "base/Cp1251.h"
#include "base/FileUtil.h"
#include "base/Logger.h"
#include "base/SettingsStore.h"
#include "chromatogram/ChromatogramFixture.h"
#include "chromatogram/ui/TalveroDoc.h"
#include "devices/ADCManager.h"
#include "gui/GuiPump.h"
#include "gui/ScreenSampler.h"
#include "helpers/JobGate.h"
#include "helpers/TestLog.h"
#include "ui/BackgroundWait.h"
#include "ui/ProgressWnd.h"
#include "views/ui/AutoCtrl.h"
#include "views/ui/ChildFrame.h"
#include "views/ui/PeekView.h"
#include "views/ui/TalveroView.h"

namespace {

using namespace std::chrono_literals;

// Runs a step of the test inside the wait that the test starts next (from
// the window thread's events, as a user's action comes); the gate opens when
// the step ends, however it ends.
void Meanwhile(CJobGate& gate, std::function<void()> step) {
    wxTheApp->CallAfter([&gate, step = std::move(step)] {
        struct COpenAtEnd {
            CJobGate& gate;
            ~COpenAtEnd() { gate.Open(); }
        } openAtEnd{gate};
        ASSERT_TRUE(PumpUntil([&gate] { return gate.IsHolding(); }));
        step();
    });
}

// A clock that moves only when the test moves it.
struct CTestClock {
    CTestClock() {
        CBackgroundWait::SetClock([this] { return now; });
    }
    ~CTestClock() { CBackgroundWait::SetClock(nullptr); }
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
};

// Tells of every key pressed in a window of the program.
class CKeyWatch : public wxEventFilter {
public:
    explicit CKeyWatch(std::function<void(const wxKeyEvent&)> seen) : m_seen(std::move(seen)) { wxEvtHandler::AddFilter(this); }
    ~CKeyWatch() override { wxEvtHandler::RemoveFilter(this); }
    int FilterEvent(wxEvent& event) override {
        if (event.GetEventType() == wxEVT_CHAR_HOOK) m_seen(static_cast<const wxKeyEvent&>(event));
        return Event_Skip;
    }

private:
    std::function<void(const wxKeyEvent&)> m_seen;
};

// Tells of every paint of a window, before the window paints.
class CPaintWatch : public wxEventFilter {
public:
    explicit CPaintWatch(std::function<void(wxWindow&)> seen) : m_seen(std::move(seen)) { wxEvtHandler::AddFilter(this); }
    ~CPaintWatch() override { wxEvtHandler::RemoveFilter(this); }
    int FilterEvent(wxEvent& event) override {
        if (event.GetEventType() == wxEVT_PAINT)
            if (auto* window = dynamic_cast<wxWindow*>(event.GetEventObject())) m_seen(*window);
        return Event_Skip;
    }

private:
    std::function<void(wxWindow&)> m_seen;
};

// The ways a user stops a wait through its progress window.
enum class CancelBy { Button, Esc, ClosingTheWindow };

void Cancel(CProgressWnd& progress, CancelBy how) {
    wxFrame* window = progress.GetWindow();
    ASSERT_NE(window, nullptr);
    switch (how) {
        case CancelBy::Button: {
            wxWindow* button = window->FindWindow(CProgressWnd::ID_CANCEL);
            ASSERT_NE(button, nullptr);
            wxCommandEvent click(wxEVT_BUTTON, CProgressWnd::ID_CANCEL);
            click.SetEventObject(button);
            button->ProcessWindowEvent(click);
            break;
        }
        case CancelBy::Esc: {
            wxKeyEvent esc(wxEVT_CHAR_HOOK);
            esc.m_keyCode = WXK_ESCAPE;
            esc.SetEventObject(window);
            window->ProcessWindowEvent(esc);
            break;
        }
        case CancelBy::ClosingTheWindow: window->Close(); break;
    }
}

class BackgroundWaitTest : public testing::Test {
protected:
    void SetUp() override {
        main = new wxFrame(nullptr, wxID_ANY, "Main", wxPoint(0, 0), wxSize(800, 600));
        main->Show();
        wxTheApp->SetTopWindow(main);
        Pump(5);
    }
    void TearDown() override {
        wxTheApp->SetTopWindow(nullptr);
        main->Destroy();
        Pump(5);
    }
    // Work of ten steps.
    static void TenSteps(CBackgroundJob& job) {
        for (uint64_t i = 0; i <= 10; ++i)
            if (!job.Step(i, 10)) return;
    }

    wxFrame* main = nullptr;
};

}  // namespace

// The window thread's events go on while the work runs; the progress window
// comes only once the wait has lasted half a second, shows how far the work
// got, and each of its ways to cancel stops the work.
TEST_F(BackgroundWaitTest, WindowsGoOnAndTheProgressComesWhenDueAndCancels) {
    bool painted = false;
    main->Bind(wxEVT_PAINT, [&painted](wxPaintEvent& event) {
        painted = true;
        event.Skip();
    });
    for (const CancelBy how : {CancelBy::Button, CancelBy::Esc, CancelBy::ClosingTheWindow}) {
        SCOPED_TRACE(static_cast<int>(how));
        CTestClock clock;
        CJobGate gate;
        painted = false;
        Meanwhile(gate, [&] {
            EXPECT_TRUE(CBackgroundWait::IsWaiting());
            main->Refresh();
            ASSERT_TRUE(PumpUntil([&painted] { return painted; })) << "the windows paint meanwhile";
            EXPECT_EQ(CBackgroundWait::GetProgress(), nullptr) << "not due yet";
            clock.now += CBackgroundWait::kShowProgressAfter;
            ASSERT_TRUE(PumpUntil([] { return CBackgroundWait::GetProgress() != nullptr; }));
            CProgressWnd& progress = *CBackgroundWait::GetProgress();
            EXPECT_EQ(progress.GetTitle(), U("Работа"));
            auto* text = wxDynamicCast(progress.GetWindow()->FindWindow(CProgressWnd::ID_TEXT), wxStaticText);
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(text->GetLabel(), U("Идёт работа"));
            EXPECT_TRUE(main->IsEnabled()) << "the main window stays usable";
            Cancel(progress, how);
        });
        const CBackgroundWait::End end = CBackgroundWait::Run(U("Работа"), U("Идёт работа"), &TenSteps);
        EXPECT_EQ(end, CBackgroundWait::End::Cancelled);
        EXPECT_FALSE(CBackgroundWait::IsWaiting());
        EXPECT_EQ(CBackgroundWait::GetProgress(), nullptr);
        Pump(5);
    }
    // Work that ends before the half second shows nothing and is done.
    CTestClock clock;
    EXPECT_EQ(CBackgroundWait::Run(U("Работа"), U("Идёт работа"), &TenSteps), CBackgroundWait::End::Done);
}

// A wait inside another (a second file opened meanwhile): the program's
// cancel stops both, and what waits for no wait to run comes after the
// outer one only.
TEST_F(BackgroundWaitTest, AWaitInsideAnotherIsCancelledWithItAndWhatFollowsComesAfterBoth) {
    CJobGate gate;
    int after = 0;
    CBackgroundWait::End inner = CBackgroundWait::End::Done;
    Meanwhile(gate, [&] {
        CBackgroundWait::WhenNoneWaiting([&after] { ++after; });
        // The program's cancel, from the window thread's events while the inner wait runs.
        wxTheApp->CallAfter([] { CBackgroundWait::CancelAll(); });
        inner = CBackgroundWait::Run(U("Вторая"), U("Вторая работа"), [](CBackgroundJob& job) {
            while (job.Step(0, 1)) {
            }
        });
        EXPECT_EQ(after, 0) << "the outer wait still runs";
    });
    const CBackgroundWait::End outer = CBackgroundWait::Run(U("Первая"), U("Первая работа"), &TenSteps);
    EXPECT_EQ(inner, CBackgroundWait::End::Cancelled);
    EXPECT_EQ(outer, CBackgroundWait::End::Cancelled);
    EXPECT_EQ(after, 1);
    // With no wait running it comes at once.
    CBackgroundWait::WhenNoneWaiting([&after] { ++after; });
    EXPECT_EQ(after, 2);
}

namespace {

// The program's main window with the chromatogram template, under a window manager.
class OpeningFilesWithWm : public ChromatogramTest {
protected:
    void SetUp() override {
        ChromatogramTest::SetUp();
        docs = new CTalveroDocManager;
        docs->AddTemplate(129, wxCLASSINFO(CTalveroDoc), wxCLASSINFO(CTalveroView));
        devices = std::make_unique<CADCManager>(&store);
        frame = new CMainFrame(docs, *devices, m_dir.Str());
        wxTheApp->SetTopWindow(frame);
        GetLogger().Start();
    }
    void TearDown() override {
        GetLogger().Stop();
        if (frame) {
            docs->CloseDocuments(true);
            frame->Destroy();
        }
        Pump();
        wxTheApp->SetTopWindow(nullptr);
        delete docs;
        devices.reset();
        ChromatogramTest::TearDown();
    }
    void Show() {
        frame->SetSize(wxRect(40, 30, 900, 700));
        frame->Show();
        Pump();
    }
    wxString Sample(const char* name) {
        CChromatogram c;
        FillSample(c);
        const wxString path = m_dir.File(name);
        EXPECT_TRUE(c.WriteStg(path));
        return path;
    }
    static wxString Log() { return cp1251::Decode(ReadText(GetLogger().GetPath())); }
    // The chromatogram window of a document; null.
    static CChildFrame* Window(wxDocument* doc) {
        wxView* view = doc ? doc->GetFirstView() : nullptr;
        return view ? dynamic_cast<CChildFrame*>(view->GetFrame()) : nullptr;
    }

    CSettingsStore store{m_dir.File("user.conf"), true};
    CTalveroDocManager* docs = nullptr;
    std::unique_ptr<CADCManager> devices;
    wxWeakRef<CMainFrame> frame;
};

}  // namespace

// A start with a chromatogram of 16,000,000 samples, as the program does it:
// the main window shown maximized, the file opened once it shows. The screen
// never shows a black window while the file is read and its chart is first
// drawn, the progress window comes with the time the read takes, and the
// chromatogram opens whole.
TEST_F(OpeningFilesWithWm, ALargeFileAtStartKeepsTheWindowPaintedAndShowsItsProgress) {
    constexpr int kSamples = 16000000;
    const wxString path = m_dir.File("large.stg");
    {
        CChromatogram large;
        FillSample(large);
        SampleVector& samples = large.m_lattice.Samples();
        samples.resize(kSamples);
        for (int i = 0; i < kSamples; ++i) samples[static_cast<size_t>(i)] = static_cast<float>(i % 4000) * 0.01f;
        ASSERT_TRUE(large.WriteStg(path));
    }

    CScreenSampler sampler;
    CJobGate gate;
    // The chart has been drawn: a paint of it that did not wait for its signal's summary.
    bool drawn = false;
    CPaintWatch paints([&drawn](wxWindow& window) {
        const auto* chart = dynamic_cast<CAutoCtrl*>(&window);
        if (chart && chart->GetGraph(CTalveroView::kGraphSignal).GetCount() == kSamples && !chart->IsSummarising())
            drawn = true;
    });
    // Looks, from the window thread's events, for the progress window; lets
    // the read go on once it has shown and the screen was sampled with it.
    wxString progressTitle;
    int sampledBefore = -1;
    wxTimer look;
    look.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (const CProgressWnd* progress = CBackgroundWait::GetProgress()) {
            progressTitle = progress->GetWindow()->GetTitle();
            if (sampledBefore < 0) sampledBefore = sampler.whileOpening;
        }
        if (sampledBefore >= 0 && sampler.whileOpening >= sampledBefore + 3) gate.Open();
    });
    look.Start(50);

    wxDocument* doc = nullptr;
    bool ended = false;
    frame->SetSize(wxDisplay(0u).GetClientArea());
    frame->Maximize(true);
    frame->Show();
    frame->Update();
    OpenFilesOnceShown(
        *frame, {path},
        [&](const wxString& file) {
            sampler.opening = true;
            doc = frame->OpenFile(file);
            ended = true;
            return doc != nullptr;
        },
        [] {});
    ASSERT_TRUE(PumpUntil([&ended] { return ended; }));
    look.Stop();
    // The screen is sampled until it has had the drawn chart for a while.
    ASSERT_TRUE(PumpUntil([&drawn] { return drawn; }));
    const int sampledWhenDrawn = sampler.whileOpening;
    ASSERT_TRUE(PumpUntil([&] { return sampler.whileOpening >= sampledWhenDrawn + 3; }));
    sampler.opening = false;
    sampler.Stop();
    ASSERT_TRUE(sampler.IsSampling()) << "the display's screen could not be read";

    EXPECT_TRUE(progressTitle.StartsWith(U("Открытие хроматограммы"))) << progressTitle;
    EXPECT_GE(sampler.whileOpening, 3);
    EXPECT_EQ(sampler.blackWhileOpening, 0)
        << "of " << sampler.whileOpening << " samples while the file was read and its chart first drawn";
    ASSERT_NE(doc, nullptr);
    auto* chromatogram = dynamic_cast<CTalveroDoc*>(doc);
    ASSERT_NE(chromatogram, nullptr);
    EXPECT_EQ(chromatogram->m_lattice.GetSize(), kSamples);
    EXPECT_NE(Window(doc), nullptr);
    EXPECT_EQ(CBackgroundWait::GetProgress(), nullptr) << "the progress window goes with the read";
    EXPECT_TRUE(m_prompts.Prompts().empty());
}

// While a file is read the user opens another file (it opens), the same file
// again (one window comes of it) and closes the main window: the read stops,
// says so in the work log, and the main window closes once it has ended.
TEST_F(OpeningFilesWithWm, MeanwhileAnotherFileOpensTheSameOneOnceAndClosingTheMainWindowWaitsForTheRead) {
    Show();
    const wxString a = Sample("a.stg"), b = Sample("b.stg");
    CJobGate gate;
    wxDocument* again = nullptr;
    bool againDropped = false;
    wxDocument* other = nullptr;
    bool stillThere = false;
    Meanwhile(gate, [&] {
        again = frame->OpenFile(a);
        againDropped = docs->LastOpenDropped();
        other = frame->OpenFile(b);
        EXPECT_NE(Window(other), nullptr);
        frame->Close();
        Pump(5);
        stillThere = frame && !frame->IsBeingDeleted();
    });
    wxDocument* first = frame->OpenFile(a);
    EXPECT_EQ(again, nullptr);
    EXPECT_TRUE(againDropped);
    EXPECT_NE(other, nullptr);
    EXPECT_TRUE(stillThere) << "the main window stays while a file is read";
    EXPECT_EQ(first, nullptr) << "closing the main window stopped the read";
    EXPECT_TRUE(docs->LastOpenDropped());
    ASSERT_TRUE(PumpUntil([this] { return !frame; })) << "the main window closes after the read";
    EXPECT_TRUE(m_prompts.Prompts().empty());
    const wxString log = Log();
    EXPECT_NE(log.find(U(". Открытие файла ") + a + U(" отменено")), wxString::npos) << log;
    EXPECT_NE(log.find(U(". Открыт файл ") + b), wxString::npos) << log;
    EXPECT_EQ(log.find(U(". Открыт файл ") + a), wxString::npos) << log;
}

// A file that cannot be read is told with its reason; a read the user cancels leaves nothing but its line in the
// work log.
TEST_F(OpeningFilesWithWm, AFileThatCannotBeReadSaysWhyAndACancelledOneLeavesNoWindow) {
    Show();
    const wxString cut = m_dir.File("cut.stg");
    {
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(ReadFileBytes(Sample("whole.stg"), bytes));
        bytes.resize(bytes.size() / 2);
        ASSERT_TRUE(WriteFileAtomically(cut, bytes));
    }
    EXPECT_EQ(frame->OpenFile(cut), nullptr);
    EXPECT_FALSE(docs->LastOpenDropped());
    ASSERT_EQ(m_prompts.Prompts().size(), 1u);
    EXPECT_TRUE(m_prompts.Prompts()[0].text.StartsWith(U("Ошибка открытия хроматограммы ") + cut +
                                                       U(".\nФайл обрезан: в нём ")))
        << m_prompts.Prompts()[0].text;
    EXPECT_NE(Log().find(U("! Файл ") + cut + U(" не открыт")), wxString::npos);
    EXPECT_TRUE(docs->GetDocumentsVector().empty());

    m_prompts.Clear();
    const wxString a = Sample("a.stg");
    CTestClock clock;
    CJobGate gate;
    Meanwhile(gate, [&] {
        clock.now += CBackgroundWait::kShowProgressAfter;
        ASSERT_TRUE(PumpUntil([] { return CBackgroundWait::GetProgress() != nullptr; }));
        Cancel(*CBackgroundWait::GetProgress(), CancelBy::Button);
    });
    EXPECT_EQ(frame->OpenFile(a), nullptr);
    EXPECT_TRUE(docs->LastOpenDropped());
    EXPECT_TRUE(docs->GetDocumentsVector().empty());
    EXPECT_TRUE(m_prompts.Prompts().empty());
    EXPECT_NE(Log().find(U(". Открытие файла ") + a + U(" отменено")), wxString::npos);
    EXPECT_EQ(docs->GetHistoryFilesCount(), 0u) << "a file not opened is not a recent one";
}

// The progress window of an opening shows without taking the focus: Esc,
// pressed as the user presses it, goes to the main window, and cancels the
// opening there as the progress window's text says. No window comes of the
// file, and the work log names it.
TEST_F(OpeningFilesWithWm, EscInTheMainWindowCancelsAnOpeningWhoseProgressShows) {
    Show();
    frame->Raise();
    ASSERT_TRUE(PumpUntil([this] { return frame->IsActive(); }));
    const wxString a = Sample("a.stg");
    bool escSeen = false;
    CKeyWatch keys([&escSeen](const wxKeyEvent& key) { escSeen = escSeen || key.GetKeyCode() == WXK_ESCAPE; });
    CTestClock clock;
    CJobGate gate;
    Meanwhile(gate, [&] {
        clock.now += CBackgroundWait::kShowProgressAfter;
        ASSERT_TRUE(PumpUntil([] { return CBackgroundWait::GetProgress() != nullptr; }));
        CProgressWnd& progress = *CBackgroundWait::GetProgress();
        ASSERT_TRUE(PumpUntil([&progress] { return progress.GetWindow()->IsShownOnScreen(); }));
        Pump(5);
        EXPECT_TRUE(frame->IsActive()) << "the progress window leaves the focus where it was";
        wxUIActionSimulator().Char(WXK_ESCAPE);
        ASSERT_TRUE(PumpUntil([&escSeen] { return escSeen; }));
        Pump(5);
        EXPECT_TRUE(progress.Cancelled());
    });
    EXPECT_EQ(frame->OpenFile(a), nullptr);
    EXPECT_TRUE(docs->LastOpenDropped());
    EXPECT_TRUE(docs->GetDocumentsVector().empty());
    EXPECT_TRUE(m_prompts.Prompts().empty());
    EXPECT_NE(Log().find(U(". Открытие файла ") + a + U(" отменено")), wxString::npos) << Log();
}
