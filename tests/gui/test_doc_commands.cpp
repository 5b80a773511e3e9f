// The commands of the chromatogram window: a chromatogram opened through the
// program's template in the main window, its commands sent to its frame and
// their enabling asked of it; the external-component dialog.
#include <gtest/gtest.h>

#include <wx/textctrl.h>

#include "app/ui/DocTemplates.h"
#include "app/ui/MainFrame.h"
#include "base/CommandIds.h"
#include "base/SettingsStore.h"
#include "chromatogram/ChromatogramFixture.h"
#include "chromatogram/ui/TalveroDoc.h"
#include "db/ui/SmartList.h"
#include "devices/ADCManager.h"
#include "gui/GuiPump.h"
#include "gui/UiScript.h"
#include "method/ui/AddExtPeek.h"
#include "views/ui/TalveroView.h"

namespace {

// Each test builds a document manager, a device manager and a main frame over a temporary folder,
// writes a sample chromatogram to disk and opens it by its path, so document and window come from
// the registered template. Commands and update queries then go to the document's frame as
// synthetic wxWidgets events, and results are read from the document's fields and the program-wide
// options. FrameOf has to come before Send or Ask when another document was active, because it
// makes its document's view the current one. The second test also drives a modal dialog through
// scripted steps and checks the peak list and the name stored in the settings.
class DocCommands : public ChromatogramTest {
protected:
    void SetUp() override {
        ChromatogramTest::SetUp();
        CMethodSheet method;
        // Saved under the same name that OpenSample puts in the passport, so the method is there
        // to load when a sample opens.
        WriteMethod(U("Метод ДК"), method);
        docs = new CTalveroDocManager;
        docs->AddTemplate(129, wxCLASSINFO(CTalveroDoc), wxCLASSINFO(CTalveroView));
        devices = std::make_unique<CADCManager>(&store);
        frame = new CMainFrame(docs, *devices, m_dir.Str());
        frame->Show();
        Pump();
    }
    void TearDown() override {
        // Forced, so a document that objects to closing does not stop the teardown.
        docs->CloseDocuments(true);
        Pump();
        // Destroy on a top-level window defers the deletion, so events are pumped before the two
        // managers the frame was given are deleted.
        frame->Destroy();
        Pump();
        delete docs;
        devices.reset();
        // The option is program-wide: a test that stops halfway through its toggling would
        // otherwise leave it on for the next one.
        GetProgrammSetup().SetHideRepers(0);
        ChromatogramTest::TearDown();
    }
    // A sample chromatogram of the method saved and opened; its document.
    CTalveroDoc* OpenSample(bool calibration = false) {
        CChromatogram c;
        FillSample(c);
        c.m_passport.m_strMethod = U("Метод ДК");
        c.m_passport.m_bCalibration = calibration ? 1 : 0;
        // Two file names let an analysis and a calibration be open side by side in one test.
        const wxString path = m_dir.File(calibration ? "calibration.stg" : "analysis.stg");
        EXPECT_TRUE(c.WriteStg(path, false));
        // With wxDOC_SILENT the given path is opened without a file selector. A failed opening
        // gives null, which the tests check before using the document.
        auto* doc = dynamic_cast<CTalveroDoc*>(docs->CreateDocument(path, wxDOC_SILENT));
        Pump();
        return doc;
    }
    // The document's window, made the active one: the framework routes the
    // commands of a window to the active view's document.
    static wxWindow* FrameOf(CTalveroDoc* doc) {
        wxView* view = doc->GetFirstView();
        if (auto* child = dynamic_cast<wxMDIChildFrame*>(view->GetFrame())) child->Activate();
        // Tells the document manager directly, so the routing does not wait for an activation
        // event from the window system.
        view->Activate(true);
        Pump();
        return view->GetFrame();
    }
    static void Send(wxWindow* window, int id) {
        wxCommandEvent event(wxEVT_MENU, cmd::ToWx(id));
        event.SetEventObject(window);
        // The event is handled before this returns, so a test can check the effect right after
        // Send.
        window->ProcessWindowEvent(event);
    }
    struct State {
        bool enabled;
        bool checked;
    };
    static State Ask(wxWindow* window, int id) {
        wxUpdateUIEvent event(cmd::ToWx(id));
        event.SetEventObject(window);
        window->ProcessWindowEvent(event);
        // GetSetEnabled is true only when a handler called Enable, so a command nobody answers
        // counts as disabled. The check mark is read the same way.
        return {event.GetSetEnabled() && event.GetEnabled(), event.GetSetChecked() && event.GetChecked()};
    }

    // Declared before devices, which keeps a pointer to it.
    CSettingsStore store{m_dir.File("user.conf"), true};
    CTalveroDocManager* docs = nullptr;
    std::unique_ptr<CADCManager> devices;
    CMainFrame* frame = nullptr;
};

}  // namespace

TEST_F(DocCommands, EnablingFollowsTheDocument) {
    CTalveroDoc* analysis = OpenSample();
    ASSERT_NE(analysis, nullptr);
    ASSERT_TRUE(analysis->m_bMethodLoaded);
    wxWindow* window = FrameOf(analysis);

    // Every bound command answers its update; those without a rule are on.
    const std::vector<int> conditional = {57603, 57643, 32805, 32864, 32865, 32863, 32861, 33181, 33109};
    for (int id : CTalveroDoc::CommandIds()) {
        const bool ruled = std::find(conditional.begin(), conditional.end(), id) != conditional.end();
        if (!ruled) {
            EXPECT_TRUE(Ask(window, id).enabled) << id;
        }
    }
    struct Rule {
        int id;
        bool enabled;
    };
    // A freshly opened analysis with its method loaded: three commands are on and six are off,
    // among them undo and save, since nothing has changed yet.
    for (const Rule& r : {Rule{32805, true}, Rule{32864, true}, Rule{32865, true}, Rule{32863, false}, Rule{32861, false},
                          Rule{33181, false}, Rule{33109, false}, Rule{57643, false}, Rule{57603, false}})
        EXPECT_EQ(Ask(window, r.id).enabled, r.enabled) << "analysis " << r.id;

    // The flag is flipped in memory to test this one condition, then set back because the later
    // steps use the same document.
    analysis->m_bMethodLoaded = false;
    EXPECT_FALSE(Ask(window, 32805).enabled);
    EXPECT_FALSE(Ask(window, 32864).enabled);
    analysis->m_bMethodLoaded = true;

    // Only a calibration with its method adds to the method.
    CTalveroDoc* calibration = OpenSample(true);
    ASSERT_NE(calibration, nullptr);
    calibration->m_passport.m_nAnalysisKey = 7;
    wxWindow* calWindow = FrameOf(calibration);
    for (int id : {32863, 32861, 33181}) EXPECT_TRUE(Ask(calWindow, id).enabled) << id;
    EXPECT_TRUE(Ask(calWindow, 33109).enabled);  // it has a journal key
    // Still a calibration, but without its method the same three commands go off: both conditions
    // are needed.
    calibration->m_bMethodLoaded = false;
    for (int id : {32863, 32861, 33181}) EXPECT_FALSE(Ask(calWindow, id).enabled) << id;

    // Undo only after a change of the signal, sent through the window.
    window = FrameOf(analysis);
    // One point of the signal stands for the whole curve.
    const float before = analysis->m_lattice[100];
    Send(window, 33145);  // drift compensation
    EXPECT_NE(analysis->m_lattice[100], before);
    EXPECT_TRUE(analysis->IsModified());
    EXPECT_TRUE(Ask(window, 57603).enabled);  // something to save
    EXPECT_TRUE(Ask(window, 57643).enabled);
    Send(window, 57643);
    // The comparison is exact: undo has to bring back the very same value, not a close one.
    EXPECT_EQ(analysis->m_lattice[100], before);

    // The check mark of "Скрывать не реперы" follows its option.
    EXPECT_FALSE(Ask(window, 33184).checked);
    // The command toggles: the option goes from 0 to 1 here and back to 0 with the second sending.
    Send(window, 33184);
    EXPECT_EQ(GetProgrammSetup().GetHideRepers(), 1);
    EXPECT_TRUE(Ask(window, 33184).checked);
    Send(window, 33184);
    EXPECT_EQ(GetProgrammSetup().GetHideRepers(), 0);
    EXPECT_FALSE(Ask(window, 33184).checked);
    // The fixture does not fix the starting value of this option, so only a change from it is
    // asserted.
    const int groups = GetProgrammSetup().GetViewGroup();
    Send(window, 33153);
    EXPECT_NE(GetProgrammSetup().GetViewGroup(), groups);
    Send(window, 33153);

    // Commands reach their own document only.
    Send(window, 33173);  // the unnamed peak goes
    // The sample has two peaks, so one is left here while the calibration keeps both.
    EXPECT_EQ(analysis->m_peaks.GetCount(), 1);
    EXPECT_EQ(calibration->m_peaks.GetCount(), 2);
    // The calibration has to be made active again first, or the command would be routed to the
    // analysis.
    calWindow = FrameOf(calibration);
    Send(calWindow, 32813);
    EXPECT_TRUE(calibration->m_peaks.empty());
    EXPECT_EQ(analysis->m_peaks.GetCount(), 1);
}

TEST_F(DocCommands, ExternalComponentDialog) {
    CSharedJournal journal(m_dir.File("Talvero.db"));
    {
        CParametrSet set;
        set.Open(CDaoRecordset::dbOpenDynaset);
        // These two rows are the whole dictionary, hence the count of 2 expected in the dialog's
        // list.
        for (const char* name : {"Propan", "Butan"}) {
            set.AddNew();
            set.m_Parametr = name;
            set.Update();
        }
        set.Close();
    }
    {
        CRegKey key;
        ASSERT_TRUE(key.Create(CSettingsStore::User(), wxString(kTalveroKey) + "\\History"));
        // The last name used is kept per method. This one is not in the dictionary, so the dialog
        // can show it only if it was read from here.
        RegWriteString(key, U("Метод ДК"), U("Этан"));
    }
    CTalveroDoc* doc = OpenSample();
    ASSERT_NE(doc, nullptr);
    wxWindow* window = FrameOf(doc);
    // Opens the key anew at each call, so it sees what the dialog has just written; the name stays
    // empty if the key does not open.
    auto history = [] {
        CRegKey key;
        wxString name;
        if (key.Open(CSettingsStore::User(), wxString(kTalveroKey) + "\\History")) RegReadString(name, key, U("Метод ДК"));
        return name;
    };

    // Cancel: nothing changes.
    doc->Modify(false);
    {
        CUiScript script;
        // Each Then pairs a condition to wait for with the step to run once it holds. The steps
        // have to run while the dialog is modal, because Send does not return until it ends.
        script.Then([] { return FindShown<CAddExtPeek>() != nullptr; },
                    [] {
                        CAddExtPeek* dialog = FindShown<CAddExtPeek>();
                        EXPECT_EQ(dialog->GetNameList()->GetValue(), U("Этан"));
                        EXPECT_EQ(dialog->GetNameList()->GetCount(), 2u);
                        // A name different from the stored one, so the check of the history after
                        // Cancel means something.
                        dialog->GetNameList()->ChangeValue("Other");
                        dialog->EndModal(wxID_CANCEL);
                    });
        script.Run([&] { Send(window, 33171); });
    }
    EXPECT_EQ(doc->m_peaks.GetCount(), 2);
    EXPECT_EQ(history(), U("Этан"));
    EXPECT_FALSE(doc->IsModified());

    // A concentration that does not read keeps the dialog open; a typed
    // prefix completes from the dictionary; OK appends the external peak.
    {
        CUiScript script;
        // Starts false, so the test also fails if the step that sets it never runs.
        bool stayed = false;
        script
            .Then([] { return FindShown<CAddExtPeek>() != nullptr; },
                  [] {
                      CAddExtPeek* dialog = FindShown<CAddExtPeek>();
                      // ChangeValue sends no text event, so emptying the prefilled name does not
                      // set off the completion; SetValue below does send one.
                      dialog->GetNameList()->ChangeValue(wxString());
                      dialog->GetNameList()->m_strLast.clear();
                      // As typed: the text changes with its notice.
                      dialog->GetNameList()->SetValue("pr");
                  })
            .Then([] { return FindShown<CAddExtPeek>()->GetNameList()->GetValue() == "Propan"; },
                  [] {
                      // Reached only once "pr" has become "Propan": the match ignores case and the
                      // dictionary's spelling replaces what was typed.
                      CAddExtPeek* dialog = FindShown<CAddExtPeek>();
                      dialog->GetConcEdit()->ChangeValue("abc");
                      wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
                      ok.SetEventObject(dialog);
                      dialog->ProcessWindowEvent(ok);
                  })
            .Then([this] { return !m_prompts.Prompts().empty(); },
                  [&] {
                      CAddExtPeek* dialog = FindShown<CAddExtPeek>();
                      // The prompt about "abc" has appeared by now; a dialog that is still modal
                      // was not ended by the first OK.
                      stayed = dialog != nullptr && dialog->IsModal();
                      dialog->GetConcEdit()->ChangeValue("2.5");
                      wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
                      ok.SetEventObject(dialog);
                      dialog->ProcessWindowEvent(ok);
                  });
        script.Run([&] { Send(window, 33171); });
        EXPECT_TRUE(stayed);
    }
    // Two sample peaks and the added one. The assertion stops the test before index 2 is read from
    // a shorter list.
    ASSERT_EQ(doc->m_peaks.GetCount(), 3);
    const cmpeek& added = doc->m_peaks[2];
    EXPECT_EQ(added.m_strName, "Propan");
    EXPECT_DOUBLE_EQ(added.m_dConc, 2.5);
    EXPECT_TRUE(added.IsEmpty());
    // OK replaces the stored "Этан", which Cancel had left alone.
    EXPECT_EQ(history(), "Propan");
    EXPECT_TRUE(doc->IsModified());
}
