// The verification window in a real display: one window at a time, the
// lists and labels that follow the norm set, the detector and the dosing
// device, chromatogram files and a zero line added through the open
// dialog's chooser, the kept inputs in the settings file and at the next
// opening, and an open chromatogram with unsaved changes saved before it
// is read.
#include <gtest/gtest.h>

#include <filesystem>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/docview.h>
#include <wx/ffile.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "base/ProgrammSetup.h"
#include "base/SettingsStore.h"
#include "chromatogram/ui/TalveroDoc.h"
#include "gui/ChromatogramDocFixture.h"
#include "gui/GuiPump.h"
#include "reports/verification/ui/PoverkaDlg.h"
#include "ui/GridCtrl.h"
#include "views/ui/OpenChrmDlg.h"

namespace {

using Model = CPoverkaModel;

// Fixture for the window tests. It puts known values into the program's options and replaces the
// file chooser for one test, then restores both. The static helpers reach the window through
// g_pPoverkaDlg, so a test must call Open() and see a window before it uses them, and must not use
// them after the window is closed.
class PoverkaDlgTest : public ChromatogramDocTest {
protected:
    void SetUp() override {
        ChromatogramDocTest::SetUp();
        ProgrammSetup& o = GetProgrammSetup();
        // The order KK, C0, Qgn, V, PDoza, TKrana is the order TearDown reads back by index 0 to
        // 5. A new option must be added at the same place in both lists.
        m_kept = {o.KK, o.C0, o.Qgn, o.V, o.PDoza, o.TKrana};
        m_keptDosing = o.UseKK;
        // The tests compare against these values: 0.5 and 760 must appear in the edits of a new
        // window, and UseKK 0 makes the first dosing entry the chosen one.
        o.UseKK = 0;
        o.KK = 40;
        o.C0 = 0.5;
        o.Qgn = 30;
        o.V = 1;
        o.PDoza = 760;
        o.TKrana = 25;
        // Stands in for the user's choice of files: it notes whether one or several files were
        // asked for and hands out m_chosen. An empty m_chosen gives false, so a test must fill it
        // before it presses a button that asks for files.
        COpenChrmDlg::SetChooser([this](COpenChrmDlg::Selection selection, std::vector<wxString>& chosen) {
            m_selections.push_back(selection);
            chosen = m_chosen;
            return !m_chosen.empty();
        });
    }
    void TearDown() override {
        // The chooser's lambda holds this fixture's pointer, so it is removed before the fixture
        // goes away.
        COpenChrmDlg::SetChooser({});
        // A test may end with its window still open. Destroy() on a top-level window only
        // schedules the deletion, so the events are pumped before the pointer is expected to be
        // null.
        if (g_pPoverkaDlg) g_pPoverkaDlg->Destroy();
        Pump(5);
        EXPECT_EQ(g_pPoverkaDlg, nullptr);
        ProgrammSetup& o = GetProgrammSetup();
        o.UseKK = m_keptDosing;
        o.KK = m_kept[0];
        o.C0 = m_kept[1];
        o.Qgn = m_kept[2];
        o.V = m_kept[3];
        o.PDoza = m_kept[4];
        o.TKrana = m_kept[5];
        ChromatogramDocTest::TearDown();
    }

    // The path passed is the test's own directory. The result is the global pointer, read after
    // the pending events have run.
    CPoverkaDlg* Open() {
        ShowPoverkaDlg(m_dir.Str());
        Pump(5);
        return g_pPoverkaDlg;
    }
    // A missing control and a control of another class both give null here, and the failure
    // message carries the id.
    template <typename T>
    static T* Ctrl(int id) {
        auto* control = dynamic_cast<T*>(g_pPoverkaDlg->FindWindow(id));
        EXPECT_NE(control, nullptr) << id;
        return control;
    }
    // Copied into a std::vector so that a whole list can be compared with a literal one in a
    // single check.
    static std::vector<wxString> Items(int id) {
        std::vector<wxString> items;
        for (const wxString& s : Ctrl<wxChoice>(id)->GetStrings()) items.push_back(s);
        return items;
    }
    // The operator picks an entry.
    static void Choose(int id, int entry) {
        wxChoice* choice = Ctrl<wxChoice>(id);
        // SetSelection sends no event in wxWidgets. The choice event is therefore built and
        // handled by hand, otherwise the window would not learn of the new entry.
        choice->SetSelection(entry);
        wxCommandEvent event(wxEVT_CHOICE, id);
        event.SetEventObject(choice);
        event.SetInt(entry);
        choice->HandleWindowEvent(event);
    }
    // The event goes straight to the button and its handler has finished when HandleWindowEvent
    // returns. The pump then lets postponed work run, such as the deletion of a closed window, and
    // nothing after it touches the window.
    static void Press(int id) {
        wxCommandEvent event(wxEVT_BUTTON, id);
        event.SetEventObject(g_pPoverkaDlg->FindWindow(id));
        g_pPoverkaDlg->FindWindow(id)->HandleWindowEvent(event);
        Pump(2);
    }
    // The operator types a text into an edit (one change).
    static void Type(int id, const char* text) { Ctrl<wxTextCtrl>(id)->SetValue(U(text)); }
    static wxString Text(int id) { return Ctrl<wxTextCtrl>(id)->GetValue(); }
    static wxString Label(int id) { return g_pPoverkaDlg->FindWindow(id)->GetLabel(); }
    static bool Enabled(int id) { return g_pPoverkaDlg->FindWindow(id)->IsEnabled(); }

    // A chromatogram file with one peak, the substance's, of that apex time
    // and height on a flat baseline (the area follows the height).
    wxString Write(const std::string& name, const char* substance, double time, double height, const char* sample) {
        CChromatogram c;
        SyntheticSignal g;
        g.samples = 1000;
        g.offset = 1.0;
        g.peaks = {{time, height, 0.05}};
        c.m_lattice = g.Make();
        // The step is taken from the generator, so the times in the file agree with the times at
        // which the signal was made.
        c.m_dStoredStep = g.step;
        c.m_peaks.clear();
        // The marks lie 0.4 on either side of the apex: a peak at 5.0 runs from 4.6 to 5.4. The
        // list is cleared first, so the added peak is at index 0, where the name and concentration
        // are set.
        c.m_peaks.AddPeak(time - 0.4, time + 0.4, true, 0);
        c.m_peaks[0].m_strName = U(substance);
        c.m_peaks[0].m_dConc = 1.0;
        c.m_passport.m_strSample = U(sample);
        // These three texts are the same in each file written here, so the window's labels can be
        // checked without regard to which file supplies them.
        c.m_passport.m_strColumn = U("HP-5 30 м");
        c.m_passport.m_strEluent = U("He 25 мл/мин");
        c.m_passport.m_strReagent = U("Колонка 60 °C");
        const std::filesystem::path file = m_dir.Path() / name;
        // The name may contain folders, as in "Data/Поверка/a.stg", and these must exist before
        // the file is written.
        std::filesystem::create_directories(file.parent_path());
        const wxString path = wxString::FromUTF8(file.string());
        // EXPECT and not ASSERT, because GoogleTest's ASSERT macros return without a value and
        // cannot be used in a function that returns one.
        EXPECT_TRUE(c.WriteStg(path));
        return path;
    }
    // A zero line without peaks: a slope and one spike.
    wxString WriteZeroLine(const std::string& name) {
        CChromatogram c;
        SyntheticSignal g;
        g.samples = 1001;
        g.offset = 2.0;
        g.slope = 0.01;
        c.m_lattice = g.Make();
        // With 1001 samples index 500 is the exact middle, with 500 samples on each side, so the
        // spike is far from both ends of the line.
        c.m_lattice.GetData()[500] += 0.5f;
        c.m_dStoredStep = g.step;
        c.m_peaks.clear();
        const wxString path = m_dir.File(name);
        EXPECT_TRUE(c.WriteStg(path));
        return path;
    }

    // What the replaced chooser hands out. It stays the same from press to press until a test sets
    // it again.
    std::vector<wxString> m_chosen;
    // One entry for each time the chooser was asked, oldest first.
    std::vector<COpenChrmDlg::Selection> m_selections;

private:
    // Holds the six floating-point options; the integer UseKK is kept on its own below.
    std::vector<double> m_kept;
    int m_keptDosing = 0;
};

}  // namespace

TEST_F(PoverkaDlgTest, OneWindowWithItsControlsListsAndLabels) {
    CPoverkaDlg* dlg = Open();
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(dlg->IsShown());
    EXPECT_EQ(dlg->GetTitle(), U("Поверка"));
    EXPECT_TRUE(dlg->HasFlag(wxMINIMIZE_BOX));
    EXPECT_TRUE(dlg->HasFlag(wxMAXIMIZE_BOX));
    // A second request while the window is open must keep the same window. The pointer alone would
    // not show a second one left beside it, so the top-level windows are counted too.
    ShowPoverkaDlg(m_dir.Str());
    Pump(2);
    EXPECT_EQ(g_pPoverkaDlg, dlg);
    int windows = 0;
    // A destroyed window stays in wxTopLevelWindows until it is really deleted, so windows on
    // their way out are not counted. Each match adds 1.
    for (wxWindow* w : wxTopLevelWindows) windows += dynamic_cast<CPoverkaDlg*>(w) != nullptr && !w->IsBeingDeleted();
    EXPECT_EQ(windows, 1);

    // At the opening: set 0, its first row, the template's dosing entries,
    // the defaults and the kept inputs.
    EXPECT_EQ(Items(CPoverkaDlg::IDC_NORM_SET).size(), 6u);
    EXPECT_EQ(Ctrl<wxChoice>(CPoverkaDlg::IDC_NORM_SET)->GetSelection(), 0);
    EXPECT_EQ(Items(CPoverkaDlg::IDC_DETECTOR).size(), 18u);
    EXPECT_EQ(Ctrl<wxChoice>(CPoverkaDlg::IDC_DETECTOR)->GetSelection(), 0);
    EXPECT_EQ(Items(CPoverkaDlg::IDC_DOSING),
              (std::vector<wxString>{U("испаритель"), U("испаритель капиллярный")}));
    EXPECT_EQ(Items(CPoverkaDlg::IDC_MIXTURE), std::vector<wxString>{U("гептан в нонане")});
    // The mains, pressure and temperature texts are the window's own defaults, while the
    // concentration and the dose pressure below come from the options set in SetUp.
    EXPECT_EQ(Text(CPoverkaDlg::IDC_MAINS_VOLTAGE), "220");
    EXPECT_EQ(Text(CPoverkaDlg::IDC_MAINS_FREQUENCY), "50");
    EXPECT_EQ(Text(CPoverkaDlg::IDC_ATM_PRESSURE), "103.45");
    EXPECT_EQ(Text(CPoverkaDlg::IDC_AMBIENT_TEMP), "20");
    EXPECT_EQ(Text(CPoverkaDlg::IDC_CONCENTRATION), "0.5");
    EXPECT_EQ(Text(CPoverkaDlg::IDC_DOSE_PRESSURE), "760");
    // The list is still empty, so there is no chromatogram to open.
    EXPECT_FALSE(Enabled(CPoverkaDlg::IDC_OPEN));
    EXPECT_EQ(dlg->GetResults()->GetItemCount(), 7);
    EXPECT_EQ(dlg->GetResults()->GetItemText(6, 0), U("Предел детектирования"));
    EXPECT_EQ(dlg->GetResults()->GetItemText(6, 1), wxString());
    EXPECT_EQ(dlg->GetResults()->GetColumnText(3), U("Поверка пройдена"));
    EXPECT_EQ(dlg->GetList()->GetColumnText(5), U("Концентрация"));
    for (int id : {CPoverkaDlg::IDC_DEVICE_NUMBER, CPoverkaDlg::IDC_CHANNEL_NUMBER, CPoverkaDlg::IDC_DETECTOR_NUMBER,
                   CPoverkaDlg::IDC_SPLIT_RATIO, CPoverkaDlg::IDC_FLOW, CPoverkaDlg::IDC_VOLUME,
                   CPoverkaDlg::IDC_VALVE_TEMP})
        EXPECT_NE(dlg->FindWindow(id), nullptr) << id;
    EXPECT_EQ(Label(CPoverkaDlg::IDC_CONCENTRATION_LABEL), U("Концентрация гептана, мг/мл"));
    EXPECT_EQ(Label(CPoverkaDlg::IDC_VOLUME_LABEL), U("Объем пробы, мкл"));
    EXPECT_FALSE(Enabled(CPoverkaDlg::IDC_SPLIT_RATIO));
    EXPECT_FALSE(Enabled(CPoverkaDlg::IDC_DOSE_PRESSURE));
    EXPECT_FALSE(Enabled(CPoverkaDlg::IDC_FLOW));

    // The second dosing device enables the split ratio.
    Choose(CPoverkaDlg::IDC_DOSING, 1);
    EXPECT_TRUE(Enabled(CPoverkaDlg::IDC_SPLIT_RATIO));

    // A gas sample on a concentration detector: the valve and the flow.
    Choose(CPoverkaDlg::IDC_DETECTOR, 3);
    EXPECT_EQ(Items(CPoverkaDlg::IDC_DOSING), (std::vector<wxString>{U("Кран"), U("Кран c делителем")}));
    // The detector change replaced the dosing entries but kept the chosen index: entry 1 was
    // "испаритель капиллярный" and is now the valve with a splitter.
    EXPECT_EQ(Ctrl<wxChoice>(CPoverkaDlg::IDC_DOSING)->GetSelection(), 1);
    EXPECT_TRUE(Enabled(CPoverkaDlg::IDC_DOSE_PRESSURE));
    EXPECT_TRUE(Enabled(CPoverkaDlg::IDC_VALVE_TEMP));
    EXPECT_TRUE(Enabled(CPoverkaDlg::IDC_FLOW));
    EXPECT_EQ(Label(CPoverkaDlg::IDC_CONCENTRATION_LABEL), U("Концентрация пропана, об%"));
    EXPECT_EQ(Label(CPoverkaDlg::IDC_VOLUME_LABEL), U("Объем пробы, см3"));
    Choose(CPoverkaDlg::IDC_DOSING, 0);
    EXPECT_FALSE(Enabled(CPoverkaDlg::IDC_SPLIT_RATIO));

    // Row 17 offers no mixture; set 5 then has no detector chosen and its row 0 current.
    Choose(CPoverkaDlg::IDC_DETECTOR, 17);
    EXPECT_TRUE(Items(CPoverkaDlg::IDC_MIXTURE).empty());
    Choose(CPoverkaDlg::IDC_NORM_SET, 5);
    EXPECT_EQ(Items(CPoverkaDlg::IDC_DETECTOR).size(), 3u);
    EXPECT_EQ(Ctrl<wxChoice>(CPoverkaDlg::IDC_DETECTOR)->GetSelection(), wxNOT_FOUND);
    // The detector choice shows nothing at this point, so the current row is read from the model.
    // The mixture and dosing lists below already follow that row.
    EXPECT_EQ(U(dlg->GetModel().GetTestCase().Name), U("ДТП по азоту"));
    EXPECT_EQ(Items(CPoverkaDlg::IDC_MIXTURE), std::vector<wxString>{U("азот в гелии")});
    EXPECT_EQ(Items(CPoverkaDlg::IDC_DOSING), std::vector<wxString>{U("Кран")});
    EXPECT_EQ(Label(CPoverkaDlg::IDC_FLOW_LABEL), U("Расход газа-носителя, см3/мин"));

    // The liquid chromatograph's wording.
    Choose(CPoverkaDlg::IDC_NORM_SET, 4);
    EXPECT_EQ(Label(CPoverkaDlg::IDC_FLOW_LABEL), U("Расход элюента, см3/мин"));
    EXPECT_EQ(Label(CPoverkaDlg::IDC_GAS_PARAMS_CAPTION), U("Элюент"));
    EXPECT_EQ(Label(CPoverkaDlg::IDC_TEMP_PARAMS_CAPTION), U("Реагент"));
    EXPECT_EQ(dlg->GetResults()->GetItemText(0, 2), "3%");
    // Going back to a gas set shows that the captions and the norm are set anew at each change and
    // do not keep the liquid wording.
    Choose(CPoverkaDlg::IDC_NORM_SET, 1);
    EXPECT_EQ(Label(CPoverkaDlg::IDC_GAS_PARAMS_CAPTION), U("Газовые параметры"));
    EXPECT_EQ(dlg->GetResults()->GetItemText(0, 2), "1%");

    // Закрыть ends the window and clears the pointer.
    Press(CPoverkaDlg::IDC_CLOSE);
    // The window is deleted during the pumping, so dlg must not be used from here on.
    Pump(5);
    EXPECT_EQ(g_pPoverkaDlg, nullptr);
}

TEST_F(PoverkaDlgTest, ChromatogramsAndZeroLineFillTheListAndTheResults) {
    CPoverkaDlg* dlg = Open();
    ASSERT_NE(dlg, nullptr);
    // The substance is spelled in three letter cases, and all three must be matched with the
    // heptane of the current mixture. Times and heights are spread evenly about 5.0 and 100 to
    // give round results below.
    const wxString a = Write("Data/Поверка/a.stg", "Гептан", 5.0, 100, "Смесь 1");
    const wxString b = Write("Data/Поверка/b.stg", "гептан", 5.02, 103, "Смесь 2");
    const wxString c = Write("other/c.stg", "ГЕПТАН", 4.98, 97, "Смесь 3");
    // Handed over as c, a, b, while the list is expected to show a, b, c: its order does not
    // depend on the order of choosing.
    m_chosen = {c, a, b};
    Press(CPoverkaDlg::IDC_ADD);
    EXPECT_EQ(m_selections, std::vector<COpenChrmDlg::Selection>{COpenChrmDlg::Selection::Several});

    CGridCtrl* list = dlg->GetList();
    ASSERT_EQ(list->GetItemCount(), 3);
    // A file below the Data folder is shown by its path from there, while c.stg, which lies
    // outside it, is shown with its full path.
    EXPECT_EQ(list->GetItemText(0, CPoverkaDlg::COL_FILE), U("Поверка/a.stg"));
    EXPECT_EQ(list->GetItemText(0, CPoverkaDlg::COL_SAMPLE), U("Смесь 1"));
    EXPECT_EQ(list->GetItemText(0, CPoverkaDlg::COL_HEIGHT), "100.0000");
    EXPECT_EQ(list->GetItemText(0, CPoverkaDlg::COL_CONC), "1.0000");
    EXPECT_EQ(list->GetItemText(1, CPoverkaDlg::COL_TIME), "5.0200");
    EXPECT_EQ(list->GetItemText(2, CPoverkaDlg::COL_FILE), c);
    EXPECT_EQ(list->GetItemText(2, CPoverkaDlg::COL_HEIGHT), "97.0000");
    EXPECT_TRUE(Enabled(CPoverkaDlg::IDC_OPEN));
    EXPECT_EQ(Label(CPoverkaDlg::IDC_COLUMN_TEXT), U("HP-5 30 м"));
    EXPECT_EQ(Label(CPoverkaDlg::IDC_GAS_PARAMS_TEXT), U("He 25 мл/мин"));
    EXPECT_EQ(Label(CPoverkaDlg::IDC_TEMP_PARAMS_TEXT), U("Колонка 60 °C"));

    // The zero line: one file.
    m_chosen = {WriteZeroLine("zero.stg")};
    Press(CPoverkaDlg::IDC_ZERO_LINE_BUTTON);
    EXPECT_EQ(m_selections.back(), COpenChrmDlg::Selection::One);
    EXPECT_EQ(Text(CPoverkaDlg::IDC_ZERO_LINE), m_dir.File("zero.stg"));
    // 0.5 * 32 / 33 is about 0.48485, a little less than the spike of 0.5. The slope of the line
    // must not add to it. The same digits return in the noise row below as 4.848e-14.
    EXPECT_NEAR(dlg->GetModel().m_dNoise, 0.5 * 32 / 33, 1e-5);

    // The grid holds the model's 21 texts: here the liquid row of set 0.
    CGridCtrl* grid = dlg->GetResults();
    // First the grid is compared with the model cell by cell, then chosen cells with fixed texts,
    // so that an error common to both would still be seen.
    for (int row = 0; row < Model::kResultRows; ++row) {
        const Model::CResult& r = dlg->GetModel().GetResult(row);
        EXPECT_EQ(grid->GetItemText(row, CPoverkaDlg::COL_ACTUAL), r.actual) << row;
        EXPECT_EQ(grid->GetItemText(row, CPoverkaDlg::COL_NORM), r.norm) << row;
        EXPECT_EQ(grid->GetItemText(row, CPoverkaDlg::COL_VERDICT), r.verdict) << row;
    }
    // The times 5.0, 5.02 and 4.98 have the mean 5.0 and lie up to 0.02 from it, which is 0.4 %.
    // The areas follow the heights 100, 103 and 97, up to 3 from a mean of 100, which is 3 % and
    // over the norm of 2%.
    EXPECT_EQ(grid->GetItemText(Model::RowTime, CPoverkaDlg::COL_ACTUAL), "0.4 %");
    EXPECT_EQ(grid->GetItemText(Model::RowArea, CPoverkaDlg::COL_ACTUAL), "3 %");
    EXPECT_EQ(grid->GetItemText(Model::RowArea, CPoverkaDlg::COL_NORM), "2%");
    EXPECT_EQ(grid->GetItemText(Model::RowArea, CPoverkaDlg::COL_VERDICT), U("Нет"));
    EXPECT_EQ(grid->GetItemText(Model::RowNoise, CPoverkaDlg::COL_ACTUAL), U("4.848e-14 А"));
    EXPECT_EQ(grid->GetItemText(Model::RowNoise, CPoverkaDlg::COL_VERDICT), U("Нет"));

    // A limit input recomputes: the capillary evaporator's area norm passes.
    Choose(CPoverkaDlg::IDC_DOSING, 1);
    // The area result is still 3 %; only the norm has moved, from 2% to 4%, and this turns the
    // verdict.
    EXPECT_EQ(grid->GetItemText(Model::RowArea, CPoverkaDlg::COL_NORM), "4%");
    EXPECT_EQ(grid->GetItemText(Model::RowArea, CPoverkaDlg::COL_VERDICT), U("Да"));
    const wxString limit = grid->GetItemText(Model::RowLimit, CPoverkaDlg::COL_ACTUAL);
    // Replaces the 40 from SetUp. The new limit must appear without any button being pressed.
    Type(CPoverkaDlg::IDC_SPLIT_RATIO, "9");
    EXPECT_NE(grid->GetItemText(Model::RowLimit, CPoverkaDlg::COL_ACTUAL), limit);
    EXPECT_EQ(dlg->GetModel().GetResult(Model::RowLimit).actual, grid->GetItemText(Model::RowLimit, 1));

    // Another detector empties the substance columns.
    Choose(CPoverkaDlg::IDC_DETECTOR, 1);
    // The files stay in the list, but their peak does not count for this detector's substance, so
    // a dash takes the place of the value. Returning to detector 0 restores the earlier state for
    // the next steps.
    EXPECT_EQ(list->GetItemText(0, CPoverkaDlg::COL_AREA), "-");
    Choose(CPoverkaDlg::IDC_DETECTOR, 0);

    // Deleting the selected rows, then all.
    list->SelectItem(1);
    Press(CPoverkaDlg::IDC_DELETE);
    ASSERT_EQ(list->GetItemCount(), 2);
    EXPECT_EQ(list->GetItemText(1, CPoverkaDlg::COL_FILE), c);
    EXPECT_EQ(dlg->GetModel().GetChromatograms().count(b), 0u);
    list->SelectItem(1);
    Press(CPoverkaDlg::IDC_DELETE);
    EXPECT_EQ(dlg->GetModel().GetChromatograms().count(c), 0u);
    // Only a.stg is left here, and nothing is selected for this button.
    Press(CPoverkaDlg::IDC_DELETE_ALL);
    EXPECT_EQ(list->GetItemCount(), 0);
    EXPECT_TRUE(dlg->GetModel().GetChromatograms().empty());
    EXPECT_FALSE(Enabled(CPoverkaDlg::IDC_OPEN));
}

TEST_F(PoverkaDlgTest, OpenChromatogramWithUnsavedChangesIsSavedBeforeItIsRead) {
    const wxString path = Write("Data/open.stg", "гептан", 5.0, 100, "Открыта");
    // wxDOC_SILENT opens the given path without asking the user. The document belongs to the
    // manager, so the test does not delete it.
    auto* doc = dynamic_cast<CTalveroDoc*>(m_manager->CreateDocument(path, wxDOC_SILENT));
    ASSERT_NE(doc, nullptr);
    // The file on disk still holds the concentration 1.0 from Write, so 123.25 in the list can
    // only come from the changed document. The number is exact in binary, which allows the plain
    // comparison at the end.
    doc->m_peaks[0].m_dConc = 123.25;
    doc->SetModifiedFlag(true);

    CPoverkaDlg* dlg = Open();
    ASSERT_NE(dlg, nullptr);
    m_chosen = {path};
    Press(CPoverkaDlg::IDC_ADD);
    ASSERT_EQ(dlg->GetList()->GetItemCount(), 1);
    EXPECT_EQ(dlg->GetList()->GetItemText(0, CPoverkaDlg::COL_CONC), "123.2500");
    EXPECT_FALSE(doc->IsModifiedFlag());
    // A separate object reads the file again, so the check does not depend on what the open
    // document has in memory.
    CChromatogram stored;
    ASSERT_TRUE(stored.OpenFile(path));
    EXPECT_EQ(stored.m_peaks[0].m_dConc, 123.25);
}

TEST_F(PoverkaDlgTest, KeptInputsReachTheSettingsFileAndTheNextWindow) {
    Open();
    ASSERT_NE(g_pPoverkaDlg, nullptr);
    // Chosen first because the split ratio can be edited only with this dosing device.
    Choose(CPoverkaDlg::IDC_DOSING, 1);
    // SetValue sends the text event itself, so unlike Choose no event is made by hand. It also
    // works on a disabled edit, which matters for the flow and the dose pressure: both are
    // disabled when the window opens.
    Type(CPoverkaDlg::IDC_SPLIT_RATIO, "25");
    Type(CPoverkaDlg::IDC_CONCENTRATION, "0.75");
    Type(CPoverkaDlg::IDC_FLOW, "12.5");
    Type(CPoverkaDlg::IDC_VOLUME, "2");
    Type(CPoverkaDlg::IDC_DOSE_PRESSURE, "740");
    Type(CPoverkaDlg::IDC_VALVE_TEMP, "31.5");
    // The mains voltage is not among the saved options; the end of the test expects it to be back
    // at its default.
    Type(CPoverkaDlg::IDC_MAINS_VOLTAGE, "231");
    EXPECT_TRUE(m_prompts.Prompts().empty());
    // The options already hold the typed values while the window is open, not only after it is
    // closed.
    EXPECT_EQ(GetProgrammSetup().KK, 25);
    EXPECT_EQ(GetProgrammSetup().TKrana, 31.5);

    // A text that is no number: the message, and the value stays.
    Type(CPoverkaDlg::IDC_CONCENTRATION, "0,7x");
    // One change of the text gives one message. The last good value, 0.75, stays in both the model
    // and the options.
    ASSERT_EQ(m_prompts.Prompts().size(), 1u);
    EXPECT_EQ(m_prompts.Prompts()[0].text, U("Введите число."));
    EXPECT_EQ(g_pPoverkaDlg->GetModel().m_dConcentration, 0.75);
    EXPECT_EQ(GetProgrammSetup().C0, 0.75);
    Type(CPoverkaDlg::IDC_CONCENTRATION, "0.75");
    Press(CPoverkaDlg::IDC_CLOSE);
    Pump(5);
    ASSERT_EQ(g_pPoverkaDlg, nullptr);
    EXPECT_EQ(GetProgrammSetup().UseKK, 1);

    // The options are saved at the program's end.
    GetProgrammSetup().Save();
    // The store is flushed before the file is opened, since the check below needs the values on
    // disk and not just in memory.
    ASSERT_TRUE(CSettingsStore::User().Flush());
    wxString settings;
    // The file is read as raw text, past the settings store, to see what was really written. Whole
    // numbers are stored as dword, the others as text with six decimals, so 25 becomes 25.000000.
    wxFFile(wxGetenv("TALVERO_USER_CONFIG"), "rb").ReadAll(&settings);
    for (const char* value : {"UseKK=dword:1", "KK=sz:25.000000", "C0=sz:0.750000", "Qgn=sz:12.500000",
                              "V=sz:2.000000", "PDoza=sz:740.000000", "TKrana=sz:31.500000"})
        EXPECT_NE(settings.Find(value), wxNOT_FOUND) << value;

    // The next start reads them, and the next window shows them; the
    // protocol data start anew.
    ProgrammSetup& o = GetProgrammSetup();
    // Cleared first, so that the values shown in the next window can only have come from Load().
    o.UseKK = 0;
    o.KK = o.C0 = o.Qgn = o.V = o.PDoza = o.TKrana = 0;
    o.Load();
    Open();
    ASSERT_NE(g_pPoverkaDlg, nullptr);
    EXPECT_EQ(Ctrl<wxChoice>(CPoverkaDlg::IDC_DOSING)->GetSelection(), 1);
    EXPECT_EQ(Text(CPoverkaDlg::IDC_SPLIT_RATIO), "25");
    EXPECT_EQ(Text(CPoverkaDlg::IDC_CONCENTRATION), "0.75");
    EXPECT_EQ(Text(CPoverkaDlg::IDC_FLOW), "12.5");
    EXPECT_EQ(Text(CPoverkaDlg::IDC_VOLUME), "2");
    EXPECT_EQ(Text(CPoverkaDlg::IDC_DOSE_PRESSURE), "740");
    EXPECT_EQ(Text(CPoverkaDlg::IDC_VALVE_TEMP), "31.5");
    // The 231 typed earlier is gone, while the options above have survived.
    EXPECT_EQ(Text(CPoverkaDlg::IDC_MAINS_VOLTAGE), "220");
}
