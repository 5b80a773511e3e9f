// The calculation page of the method editor (its cells, names from the
// components dictionary, new components, the clipboard, the controls of each
// calculation kind, deletions in the work log, the calibration button) and
// the timed-event dialogs.
#include <gtest/gtest.h>

#include <wx/clipbrd.h>
#include <wx/listbox.h>
#include <wx/stattext.h>

#include "base/Cp1251.h"
#include "base/Logger.h"
#include "base/NumberFormat.h"
#include "db/ui/SmartList.h"
#include "gui/MethodEditorFixture.h"
#include "helpers/TestLog.h"
#include "method/ui/CalcPage.h"
#include "method/ui/CalibDlg.h"
#include "method/ui/EventsDlg.h"
#include "method/ui/MethodPages.h"

namespace {

// Only the name, the retention time and the number of calibration levels are set; the other fields
// keep the defaults of CComponent, and the tests below count on them: a window of 1, an index of
// 100 and no reference mark. The number of levels must not be negative, because the cast to size_t
// would turn it into a huge size.
CComponent Component(const wxString& name, double time, int levels = 0) {
    CComponent c;
    c.m_strName = name;
    c.m_dRetTime = time;
    c.resize(static_cast<size_t>(levels));
    return c;
}

// Answers every component chooser with a typed name.
CWhenModal<CParamInput> ChooseName(const wxString& name, bool* listDisabled = nullptr) {
    // The lambda runs later, when a chooser opens, so the name is captured by value. The pointer
    // is captured as it is, which means that the caller's flag has to outlive the returned object.
    return CWhenModal<CParamInput>([name, listDisabled](CParamInput& d) {
        if (listDisabled) {
            // The cast gives null when the chooser's parent is some other window. The flag then
            // becomes false, so a test that waits for true fails instead of crashing.
            auto* page = dynamic_cast<CMtdComponentsPage*>(d.GetParent());
            *listDisabled = page && !page->GetList()->IsEnabled();
        }
        d.GetNameList()->ChangeValue(name);
        Click(&d, wxID_OK);
    });
}

// Tests on this fixture edit through the page and look at the sheet in two ways: inside the
// script, while the edits are in force, or after it, when Cancel has put the old values back. What
// has to survive the dialog must be saved by the script with OK and read from the file.
class CalcPageTest : public MethodEditorTest {
protected:
    // The editor on the calculation page of the sheet while script runs.
    void OnCalcPage(CMethodSheet& sheet, const std::function<void(CMtdComponentsPage&, CMethodSheetDlg&)>& script) {
        // The sheet is edited in place, and the last argument makes the editor open on the
        // calculation page, so scripts need not switch to it. The call returns after the dialog
        // has closed.
        Edit(
            sheet,
            [&](CMethodSheetDlg& dlg) {
                auto* page = dynamic_cast<CMtdComponentsPage*>(dlg.GetActivePage());
                // An ASSERT leaves just the function it stands in, here the lambda. It stops the
                // script from being called with a null page, but the test body after OnCalcPage
                // still runs.
                ASSERT_NE(page, nullptr);
                script(*page, dlg);
                // A script that clicked OK has already ended the modal loop, so Cancel is clicked
                // only if the dialog is still open. Scripts can therefore finish without closing
                // it, at the price that their edits are undone.
                if (dlg.IsModal()) Click(&dlg, wxID_CANCEL);
            },
            CMethodSheetDlg::kCalcPage);
    }
    // Collects the texts as the table shows them, top row first, so rounding and formatting are
    // part of the comparison. An empty table gives an empty vector.
    static std::vector<wxString> Column(CGridCtrl* grid, int col) {
        std::vector<wxString> texts;
        for (int r = 0; r < grid->GetItemCount(); ++r) texts.push_back(grid->GetItemText(r, col));
        return texts;
    }
};

}  // namespace

// The first editor run checks what the cells show and ends in Cancel; the second repeats three of
// the edits on a fresh sheet, saves, and checks the numbers read back from the file.
TEST_F(CalcPageTest, CellsTakeAbsoluteValuesAndAStarFillsTheWindowsBelow) {
    CMethodSheet sheet;
    // Row r gets the retention time r + 1, so the times are 1 to 5 and a value that lands in the
    // wrong row is noticed.
    for (int i = 0; i < 5; ++i) sheet.m_calcPage.m_components.push_back(Component(wxString::Format("K%d", i), i + 1.0));
    OnCalcPage(sheet, [&](CMtdComponentsPage& page, CMethodSheetDlg& dlg) {
        CGridCtrl* grid = page.GetList();
        // Escape in the cell editor drops the edit; the sheet stays open.
        const wxString before = grid->GetItemText(0, CMtdComponentsPage::ColIndex);
        // A text cell returns its open editor here, which lets the test type without committing.
        // The helper EditCell used below does the whole edit in one call.
        CGridCtrlEditCell* editor = grid->EditCell(0, CMtdComponentsPage::ColIndex);
        ASSERT_NE(editor, nullptr);
        editor->ChangeValue("9");
        // Escape is also the key that cancels a dialog. It has to be used up by the cell editor,
        // and the events are pumped first so that a wrongly closed sheet would show in IsModal.
        PressKey(editor, WXK_ESCAPE);
        Pump(3);
        EXPECT_TRUE(dlg.IsModal());
        EXPECT_EQ(grid->GetItemText(0, CMtdComponentsPage::ColIndex), before);
        // The leading blank is accepted before the star. The value goes to the edited row and each
        // row under it: rows 2, 3 and 4 become 2, while rows 0 and 1 keep the default 1.
        EXPECT_TRUE(EditCell(grid, 2, CMtdComponentsPage::ColWindow, " *2"));
        EXPECT_EQ(Column(grid, CMtdComponentsPage::ColWindow), (std::vector<wxString>{"1", "1", "2", "2", "2"}));
        // A minus sign is dropped, so -0.5 becomes 0.5 and -350 becomes 350. Blanks round a number
        // are ignored, and the time column shows three decimals: 7.123456 appears as 7.123.
        EXPECT_TRUE(EditCell(grid, 0, CMtdComponentsPage::ColTime, "-0.5"));
        EXPECT_TRUE(EditCell(grid, 1, CMtdComponentsPage::ColTime, " 7.123456 "));
        EXPECT_TRUE(EditCell(grid, 3, CMtdComponentsPage::ColIndex, "-350"));
        EXPECT_EQ(Column(grid, CMtdComponentsPage::ColTime), (std::vector<wxString>{"0.5", "7.123", "3", "4", "5"}));
        EXPECT_EQ(grid->GetItemText(3, CMtdComponentsPage::ColIndex), "350");
        // A text that is no number beeps and changes nothing; the number column is not edited.
        EXPECT_TRUE(EditCell(grid, 1, CMtdComponentsPage::ColIndex, "сто"));
        // The edit above returned true because the cell did open; the refusal shows in the beep
        // and in the old value 100 that stays in the cell.
        EXPECT_EQ(m_prompts.Beeps(), 1);
        EXPECT_EQ(grid->GetItemText(1, CMtdComponentsPage::ColIndex), "100");
        EXPECT_FALSE(EditCell(grid, 1, CMtdComponentsPage::ColNumber, "9"));
        // The reference cell toggles.
        EXPECT_EQ(grid->EditCell(4, CMtdComponentsPage::ColReference), nullptr);
        EXPECT_EQ(grid->GetItemText(4, CMtdComponentsPage::ColReference), U("Да"));
    });
    // Cancel undid it all; the values as the page took them, before that:
    const CMtdComponents& c = sheet.m_calcPage;
    // The star edit had put 2 into this row on the page; Cancel brought back the 1 from before the
    // editor was opened.
    EXPECT_EQ(c.m_components[2].m_dWindow, 1.0);
    CMethodSheet taken;
    for (int i = 0; i < 5; ++i) taken.m_calcPage.m_components.push_back(Component(wxString::Format("K%d", i), i + 1.0));
    // The sheet has no name yet, so OK asks where to save. The path is queued beforehand because
    // the question comes up inside the click.
    m_saveAsPaths = {U("Ячейки.mtd")};
    OnCalcPage(taken, [&](CMtdComponentsPage& page, CMethodSheetDlg& dlg) {
        EditCell(page.GetList(), 2, CMtdComponentsPage::ColWindow, "*2");
        EditCell(page.GetList(), 0, CMtdComponentsPage::ColTime, "-0.5");
        EditCell(page.GetList(), 3, CMtdComponentsPage::ColIndex, "-350");
        Click(&dlg, wxID_OK);
    });
    CMethodSheet read;
    // This has to stop the test on failure, since the checks below index the components that were
    // read.
    ASSERT_TRUE(read.LoadMethod(U("Ячейки")));
    const std::vector<CComponent>& r = read.m_calcPage.m_components;
    EXPECT_EQ(r[0].m_dRetTime, 0.5);
    // Row 1 lies above the star edit and keeps 1; the last row lies below it and has 2 in the file
    // as well, so the fill reached the data and not just the cells.
    EXPECT_EQ(r[1].m_dWindow, 1.0);
    EXPECT_EQ(r[4].m_dWindow, 2.0);
    EXPECT_EQ(r[3].m_dIndex, 350.0);
}

// Names are compared without regard to case, but a component is not compared with itself.
// Otherwise the case of a name could not be corrected.
TEST_F(CalcPageTest, ANameAnotherComponentHasIsRefused) {
    CMethodSheet sheet;
    sheet.m_calcPage.m_components = {Component(U("Метан"), 1), Component(U("Этан"), 2)};
    OnCalcPage(sheet, [&](CMtdComponentsPage& page, CMethodSheetDlg&) {
        CGridCtrl* grid = page.GetList();
        {
            // The block ends the life of this chooser answer before the next one is set up, so
            // that each opening of the chooser meets a single answer.
            bool disabled = false;
            CWhenModal<CParamInput> chooser = ChooseName(U("МЕТАН"), &disabled);
            // The name cell opens the chooser in place of a cell editor, so null is the normal
            // result and the run count tells that the chooser did appear.
            EXPECT_EQ(grid->EditCell(1, CMtdComponentsPage::ColName), nullptr);
            EXPECT_EQ(chooser.Runs(), 1);
            EXPECT_TRUE(disabled);  // the table waits while the chooser is open
        }
        EXPECT_EQ(m_prompts.Beeps(), 1);
        EXPECT_EQ(grid->GetItemText(1, CMtdComponentsPage::ColName), U("Этан"));
        EXPECT_TRUE(grid->IsEnabled());
        {
            CWhenModal<CParamInput> chooser = ChooseName(U("этан"));  // its own name in other letters
            grid->EditCell(1, CMtdComponentsPage::ColName);
        }
        // The count is still the one from the refusal above: taking the new spelling of its own
        // name made no second beep.
        EXPECT_EQ(m_prompts.Beeps(), 1);
        EXPECT_EQ(grid->GetItemText(1, CMtdComponentsPage::ColName), U("этан"));
        // The name reaches the sheet at once. It is checked here, inside the script, because the
        // Cancel that follows restores the old one.
        EXPECT_EQ(sheet.m_calcPage.m_components[1].m_strName, U("этан"));
    });
}

TEST_F(CalcPageTest, ANewComponentsWindowFollowsThePassportKind) {
    // Each case pairs a passport kind with the window a component added under it must get: 5 for a
    // liquid, 1 for a gas. A fresh sheet is built for each, so the cases do not affect one
    // another.
    const struct {
        int passport;
        double window;
    } cases[] = {{CMtdCapture::PassportLiquid, 5.0}, {CMtdCapture::PassportGas, 1.0}};
    for (const auto& c : cases) {
        CMethodSheet sheet;
        sheet.m_capturePage.m_nPassportKind = c.passport;
        // The existing component has three levels, which is what the levels field must still show
        // after the addition, when the new row is selected.
        sheet.m_calcPage.m_components = {Component(U("Метан"), 1, 3)};
        OnCalcPage(sheet, [&](CMtdComponentsPage& page, CMethodSheetDlg&) {
            CWhenModal<CParamInput> chooser = ChooseName(U("Новый"));
            page.OnAdd();
            EXPECT_EQ(chooser.Runs(), 1);
            ASSERT_EQ(sheet.m_calcPage.GetComponentCount(), 2);
            const CComponent& added = sheet.m_calcPage.m_components[1];
            EXPECT_EQ(added.m_strName, U("Новый"));
            EXPECT_EQ(added.m_dWindow, c.window);
            // The cell is compared with the number printed by %g, which drops trailing zeros: 5.0
            // must appear as 5.
            EXPECT_EQ(page.GetList()->GetItemText(1, CMtdComponentsPage::ColWindow), FormatC("%g", c.window));
            // The new component is appended after the existing one and becomes the selected row,
            // so index 1 is both its place and the selection.
            EXPECT_EQ(page.GetList()->GetSelectedItem(), 1);
            EXPECT_EQ(TextOf(&page, CMtdComponentsPage::IDC_LEVELS), "3");
        });
    }
}

TEST_F(CalcPageTest, CtrlCPutsTheTableOnTheClipboard) {
    CMethodSheet sheet;
    sheet.m_calcPage.m_components = {Component(U("Метан"), 1.25), Component(U("Этан"), 2.5)};
    sheet.m_calcPage.m_components[0].m_bReference = 1;
    sheet.m_calcPage.m_components[1].m_dWindow = 3;
    OnCalcPage(sheet, [&](CMtdComponentsPage& page, CMethodSheetDlg&) {
        // The key goes to the dead time field and not to the table, so the page has to catch the
        // shortcut whichever of the two has the focus.
        PressKey(page.FindWindow(CMtdComponentsPage::IDC_DEAD_TIME), 'C', wxMOD_CONTROL);
        Pump(5);
    });
    wxString text;
    {
        // The locker opens the clipboard and closes it at the end of the block. It can be tested
        // just through its operator!, which is true when opening failed, hence the double negation
        // in the next line.
        wxClipboardLocker lock;
        ASSERT_FALSE(!lock);
        wxTextDataObject data;
        ASSERT_TRUE(wxTheClipboard->GetData(data));
        text = data.GetText();
    }
    // The columns are number, name, time, window, reference and index, separated by tabs, with CR
    // LF after each row. Unlike the table, the text uses a decimal comma and writes the reference
    // mark as 1 or 0.
    EXPECT_EQ(text, U("1\tМетан\t1,25\t1\t1\t100\r\n2\tЭтан\t2,5\t3\t0\t100\r\n"));
}

TEST_F(CalcPageTest, TheCalculationKindEnablesItsControls) {
    // The rows are looked up by the value of the calculation kind, so their order must follow that
    // enumeration. A kind added without a row here would be zero-filled and expect all three
    // controls to be disabled.
    const struct {
        bool calibration, standard, normalization;
    } expected[CalcMethodCount] = {
        {true, false, false}, {true, false, false}, {true, true, false}, {true, true, false}, {false, false, true},
        {true, false, true},  {true, true, true},   {true, true, false},  {false, true, false},
    };
    CMethodSheet sheet;
    sheet.m_calcPage.m_components = {Component(U("Метан"), 1)};
    OnCalcPage(sheet, [&](CMtdComponentsPage& page, CMethodSheetDlg&) {
        for (int kind = 0; kind < CalcMethodCount; ++kind) {
            // The choice must reach the sheet as soon as it is made, without leaving the page, and
            // the controls must follow it in both directions as the loop steps through the kinds.
            ChooseItem(&page, CMtdComponentsPage::IDC_CALC_METHOD, kind);
            EXPECT_EQ(sheet.m_calcPage.m_nCalcMethod, kind);
            EXPECT_EQ(EnabledOf(&page, CMtdComponentsPage::IDC_CALIBRATION), expected[kind].calibration) << kind;
            EXPECT_EQ(EnabledOf(&page, CMtdComponentsPage::IDC_STANDARD), expected[kind].standard) << kind;
            EXPECT_EQ(EnabledOf(&page, CMtdComponentsPage::IDC_NORM_IDENTIFIED), expected[kind].normalization) << kind;
        }
        EXPECT_FALSE(EnabledOf(&page, CMtdComponentsPage::IDC_REF_IDENT));  // no reference component
    });
}

TEST_F(CalcPageTest, DeletionsAreLoggedWithTheMethodsName) {
    CMethodSheet sheet;
    sheet.m_calcPage.m_components = {Component(U("Метан"), 1), Component(U("Этан"), 2), Component(U("Пропан"), 3)};
    // Saving and loading gives the sheet the method name that the log lines have to quote. The
    // logger is started after this, so the preparation is not part of the deletions being logged.
    ASSERT_TRUE(sheet.SaveTo(U("Газы")));
    ASSERT_TRUE(sheet.LoadMethod(U("Газы")));
    GetLogger().Start();
    OnCalcPage(sheet, [&](CMtdComponentsPage& page, CMethodSheetDlg&) {
        page.OnDelete();  // nothing selected
        EXPECT_EQ(page.GetList()->GetItemCount(), 3);
        // Deleting the middle row leaves a gap that must be closed: the two remaining rows are
        // numbered 1 and 2, not 1 and 3.
        page.GetList()->SelectItem(1);
        page.OnDelete();
        EXPECT_EQ(Column(page.GetList(), CMtdComponentsPage::ColName), (std::vector<wxString>{U("Метан"), U("Пропан")}));
        EXPECT_EQ(Column(page.GetList(), CMtdComponentsPage::ColNumber), (std::vector<wxString>{"1", "2"}));
        page.OnDeleteAll();
        EXPECT_EQ(page.GetList()->GetItemCount(), 0);
        EXPECT_FALSE(EnabledOf(&page, CMtdComponentsPage::IDC_DELETE_ALL));
    });
    // The file is read before the logger is stopped, so each line has to be on disk as soon as it
    // is logged. The bytes are in code page 1251 and are decoded before the search.
    const wxString log = cp1251::Decode(ReadText(GetLogger().GetPath()));
    GetLogger().Stop();
    // Counts the places where the text occurs; each search starts one character after the last
    // hit, so the loop moves on and ends at npos.
    const auto count = [&log](const wxString& line) {
        size_t n = 0;
        for (size_t at = log.find(line); at != wxString::npos; at = log.find(line, at + 1)) ++n;
        return n;
    };
    // OnDelete was called twice, but the first call had no selection and must not leave a line.
    // The line for deleting all has other wording and is not counted here.
    EXPECT_EQ(count(U("~ Оператор удалил компонент из метода Газы")), 1u) << log;
    EXPECT_NE(log.Find(U("~ Оператор удалил все компоненты из метода Газы")), wxNOT_FOUND) << log;
}

TEST_F(CalcPageTest, TheCalibrationButtonOpensItsDialogOnTheChosenComponent) {
    std::vector<wxString> opened;
    // The setter returns the dialog it replaces. The new one refers to a local vector, so the old
    // one is put back before this test ends.
    const CMtdComponentsPage::CalibrationDialog old =
        CMtdComponentsPage::SetCalibrationDialog([&](wxWindow*, CMtdComponents& page, CComponent& c, int response) {
            // Each entry is name, response and number of components, so the first call gives
            // Метан/0/2. The name is then changed so that the test can see whether the table is
            // refreshed after the dialog.
            opened.push_back(c.m_strName + wxString::Format("/%d/%d", response, page.GetComponentCount()));
            c.m_strName += U(" (изменён)");
        });
    CMethodSheet sheet;
    sheet.m_calcPage.m_nCalcMethod = CalcAbsClassic;
    sheet.m_calcPage.m_nResponse = ResponseHeight;
    sheet.m_calcPage.m_components = {Component(U("Метан"), 1), Component(U("Этан"), 2)};
    OnCalcPage(sheet, [&](CMtdComponentsPage& page, CMethodSheetDlg&) {
        page.OnCalibration();  // none selected: the first
        // The row is selected explicitly after the first call, so the second call is sure to work
        // on the second component.
        page.GetList()->SelectItem(1);
        page.OnCalibration();
        // The table shows what the dialog changed.
        EXPECT_EQ(Column(page.GetList(), CMtdComponentsPage::ColName),
                  (std::vector<wxString>{U("Метан (изменён)"), U("Этан (изменён)")}));
        // A value the page refuses keeps the dialog closed.
        Type(&page, CMtdComponentsPage::IDC_DEAD_TIME, "x");
        // With x in the dead time field the page cannot take its values, and the call has to
        // return without opening anything. The list of opened dialogs, checked at the end,
        // therefore has two entries.
        page.OnCalibration();
    });
    CMtdComponentsPage::SetCalibrationDialog(old);
    EXPECT_EQ(opened, (std::vector<wxString>{U("Метан/0/2"), U("Этан/0/2")}));
}

TEST_F(CalcPageTest, TheCalibrationButtonRunsTheCalibrationDialog) {
    CMethodSheet sheet;
    sheet.m_calcPage.m_nCalcMethod = CalcAbsClassic;
    sheet.m_calcPage.m_nResponse = ResponseHeight;
    sheet.m_calcPage.m_components = {Component(U("Метан"), 1, 3), Component(U("Этан"), 2, 3)};
    std::vector<wxString> shown;
    // The real dialog is used here, while the test before replaces it. The handler is set up
    // before the editor opens, because the click on the button does not return until the dialog is
    // closed.
    CWhenModal<CCalibDlg> calibration([&](CCalibDlg& d) {
        // The table has one row for each calibration level, so three levels give the 3 in
        // Этан/0/3.
        shown.push_back(d.m_pComponent->m_strName + wxString::Format("/%d/%d", d.m_nResponse, d.GetTable()->GetItemCount()));
        Click(&d, CCalibDlg::ID_ADD_LEVEL);
        Click(&d, wxID_OK);
    });
    OnCalcPage(sheet, [&](CMtdComponentsPage& page, CMethodSheetDlg&) {
        page.GetList()->SelectItem(1);
        Click(&page, CMtdComponentsPage::IDC_CALIBRATION);
        // The page shows the level the dialog added.
        EXPECT_EQ(wxDynamicCast(page.FindWindow(CMtdComponentsPage::IDC_LEVELS), wxTextCtrl)->GetValue(), "4");
        // The selection is gone after the dialog, so the next action on the page needs a row to be
        // selected again.
        EXPECT_EQ(page.GetList()->GetSelectedItem(), -1);
    });
    EXPECT_EQ(calibration.Runs(), 1);
    EXPECT_EQ(shown, (std::vector<wxString>{U("Этан/0/3")}));
}

// ---- the timed events ------------------------------------------------------

class EventsDlgTest : public MethodEditorTest {
protected:
    // The events dialog over the events while script runs.
    void OnEvents(WEvents& events, const std::function<void(CEventsDlg&)>& script) {
        // The dialog works on the caller's list. Each script is followed by OK, so the tests can
        // check the events after this function returns; a script must leave the dialog open for
        // that click.
        CEventsDlg dlg(nullptr, events);
        RunModal(dlg, [&] {
            script(dlg);
            Click(&dlg, wxID_OK);
        });
    }
    static std::vector<wxString> Lines(CEventsDlg& dlg) {
        std::vector<wxString> lines;
        for (unsigned i = 0; i < dlg.GetList()->GetCount(); ++i) lines.push_back(dlg.GetList()->GetString(i));
        return lines;
    }
    // Adds an event through the add dialog.
    static void AddThrough(CEventsDlg& dlg, int kind, const char* start, const char* value = nullptr) {
        // The answer is prepared before OnAdd, which opens the dialog and comes back after it has
        // been closed. The value is typed for callers that pass one; kinds without a value leave
        // that field alone.
        CWhenModal<AddEvent> add([&](AddEvent& a) {
            ChooseItem(&a, AddEvent::IDC_KIND, kind);
            Type(&a, AddEvent::IDC_START, start);
            if (value) Type(&a, AddEvent::IDC_VALUE, value);
            Click(&a, wxID_OK);
        });
        dlg.OnAdd();
    }
};

TEST_F(EventsDlgTest, AddedEventsAreListedInTimeOrder) {
    WEvents events;
    OnEvents(events, [&](CEventsDlg& dlg) {
        // The events are added at 5, 0.5, 2 and 1 minutes and must be listed at 0.5, 1, 2 and 5,
        // so each new line has to find its place instead of going to the end.
        AddThrough(dlg, evForbidMarking, "5");
        AddThrough(dlg, evMaxWidth, "0.5", "1.5");
        AddThrough(dlg, evMinHeight, "2", "0.25");
        AddThrough(dlg, evForbidMarking, "1");
        EXPECT_EQ(Lines(dlg), (std::vector<wxString>{
                                  U("Максимальная ширина 1.500 с 0.500 мин"),
                                  U("Запретить разметку пиков с 1.000 мин"),
                                  U("Минимальная высота 0.250 с 2.000 мин"),
                                  U("Запретить разметку пиков с 5.000 мин"),
                              }));
    });
    ASSERT_EQ(events.GetCount(), 4);
    // The list itself is in time order too, not just its display. The value flag follows the kind:
    // set for the maximum width, clear for the ban on marking.
    EXPECT_EQ(events.Lookup(0)->m_nKind, evMaxWidth);
    EXPECT_TRUE(events.Lookup(0)->m_bValue);
    EXPECT_FALSE(events.Lookup(1)->m_bValue);
    EXPECT_EQ(events.Lookup(3)->m_dTime, 5.0);
}

TEST_F(EventsDlgTest, DeletingTheLastAndTheOnlyLine) {
    WEvents events;
    // The three events differ in nothing but their time, so the time in a line tells which of them
    // is left.
    for (double t : {1.0, 2.0, 3.0}) events.Add(WEvents::MakeEvent(evJoinPeaks, t, 0));
    OnEvents(events, [&](CEventsDlg& dlg) {
        dlg.OnDelete();  // nothing selected
        EXPECT_EQ(dlg.GetList()->GetCount(), 3u);
        dlg.GetList()->SetSelection(1);
        dlg.OnDelete();  // a middle line: the next takes its place
        // The deletions that follow make no selection of their own. They rely on the one the
        // dialog leaves behind, which is how a user can clear the list by pressing the button
        // repeatedly.
        EXPECT_EQ(dlg.GetList()->GetSelection(), 1);
        EXPECT_EQ(dlg.GetList()->GetString(1), U("Объединить пики с 3.000 мин"));
        dlg.OnDelete();  // the last line: the new last is selected
        EXPECT_EQ(dlg.GetList()->GetSelection(), 0);
        dlg.OnDelete();  // the only line: nothing is left to select
        EXPECT_EQ(dlg.GetList()->GetCount(), 0u);
        EXPECT_EQ(dlg.GetList()->GetSelection(), wxNOT_FOUND);
    });
    EXPECT_EQ(events.GetCount(), 0);
}

TEST_F(EventsDlgTest, ChangingOpensWithTheSelectedEvent) {
    WEvents events;
    events.Add(WEvents::MakeEvent(evForbidMarking, 0.2, 0));
    events.Add(WEvents::MakeEvent(evMaxWidth, 0.5, 1.5));
    OnEvents(events, [&](CEventsDlg& dlg) {
        dlg.GetList()->SetSelection(1);
        CWhenModal<AddEvent> change([&](AddEvent& a) {
            // The entries of the kind list stand in the order of the kind numbers, so the selected
            // index can be compared with the kind directly.
            EXPECT_EQ(CtrlOf<wxChoice>(&a, AddEvent::IDC_KIND)->GetSelection(), evMaxWidth);
            EXPECT_EQ(TextOf(&a, AddEvent::IDC_START), "0.5");
            EXPECT_EQ(TextOf(&a, AddEvent::IDC_VALUE), "1.5");
            // The new time 0.1 lies before the other event at 0.2, so the changed event must move
            // from the second line to the first.
            Type(&a, AddEvent::IDC_START, "0.1");
            Type(&a, AddEvent::IDC_VALUE, "2");
            Click(&a, wxID_OK);
        });
        dlg.OnChange();
        EXPECT_EQ(change.Runs(), 1);
        EXPECT_EQ(Lines(dlg), (std::vector<wxString>{U("Максимальная ширина 2.000 с 0.100 мин"),
                                                     U("Запретить разметку пиков с 0.200 мин")}));
    });
}

TEST_F(EventsDlgTest, TheValueIsAskedOnlyForKindsThatCarryOne) {
    AddEvent dlg(nullptr);
    RunModal(dlg, [&] {
        for (int kind = 0; kind <= evNegativeOff; ++kind) {
            ChooseItem(&dlg, AddEvent::IDC_KIND, kind);
            // Kinds 4 to 10 carry a value, the ones before and after them do not. The field must
            // be switched for each choice, since the loop passes from one group to the other and
            // back.
            EXPECT_EQ(EnabledOf(&dlg, AddEvent::IDC_VALUE), kind >= 4 && kind <= 10) << kind;
        }
        const struct {
            int kind;
            const char* caption;
        } captions[] = {{evForbidMarking, "Дополнительный параметр"},
                        {evMaxSeparation, "Макс.расст.между пиками с общ.баз.линией"},
                        {evMinArea, "Минимальная площадь"},
                        {evNegativeOn, "Включить разметку отрицательных пиков"}};
        for (const auto& c : captions) {
            ChooseItem(&dlg, AddEvent::IDC_KIND, c.kind);
            EXPECT_EQ(CtrlOf<wxStaticText>(&dlg, AddEvent::IDC_CAPTION)->GetLabel(), U(c.caption));
        }
        Click(&dlg, wxID_CANCEL);
    });

    AddEvent2 range(nullptr);
    // The fields set here must appear in the controls when the dialog opens, and OK writes the
    // controls back into the same fields.
    range.m_dStart = 1.5;
    range.m_dEnd = 4;
    RunModal(range, [&] {
        EXPECT_EQ(TextOf(&range, AddEvent2::IDC_START), "1.5");
        EXPECT_EQ(TextOf(&range, AddEvent2::IDC_END), "4");
        EXPECT_FALSE(EnabledOf(&range, AddEvent2::IDC_VALUE));
        const struct {
            int entry;
            bool value;
            // This dialog numbers its entries in its own way, not by the event kinds: here entry 2
            // is the maximum width with a value and entry 9 the marking of negative peaks without
            // one.
            const char* caption;
        } entries[] = {{1, false, "Дополнительный параметр"},
                       {2, true, "Максимальная ширина"},
                       {8, true, "Увеличение ширины вдвое"},
                       {9, false, "Разметить отрицательные пики"}};
        for (const auto& e : entries) {
            ChooseItem(&range, AddEvent2::IDC_ENTRY, e.entry);
            EXPECT_EQ(EnabledOf(&range, AddEvent2::IDC_VALUE), e.value) << e.entry;
            EXPECT_EQ(CtrlOf<wxStaticText>(&range, AddEvent2::IDC_CAPTION)->GetLabel(), U(e.caption)) << e.entry;
        }
        // The loop ends on entry 9, whose value field is disabled. The text is nevertheless taken
        // by OK, as the check for 0.3 shows, so the field is read whatever its state.
        Type(&range, AddEvent2::IDC_VALUE, "0.3");
        Type(&range, AddEvent2::IDC_END, "6");
        Click(&range, wxID_OK);
    });
    EXPECT_EQ(range.m_nEntry, 9);
    EXPECT_EQ(range.m_dValue, 0.3);
    EXPECT_EQ(range.m_dEnd, 6.0);
}

TEST_F(EventsDlgTest, AnEventReadFromAFileIsNamedByItsKind) {
    CMethodSheet sheet;
    sheet.m_peeksPage.m_events.Add(WEvents::MakeEvent(evMinHeight, 1, 0.2));
    EXPECT_EQ(WEvents::FormatLine(*sheet.m_peeksPage.m_events.Lookup(0)), U("Минимальная высота 0.200 с 1.000 мин"));
    // The event goes through a file, so the dialog below has to build its line from what was read
    // and not from the object made above.
    ASSERT_TRUE(sheet.SaveTo(U("События")));
    CMethodSheet read;
    ASSERT_TRUE(read.LoadMethod(U("События")));
    // The events dialog opens from the marking page's button.
    CWhenModal<CEventsDlg> events([](CEventsDlg& d) {
        EXPECT_EQ(d.GetList()->GetCount(), 1u);
        EXPECT_EQ(d.GetList()->GetString(0), U("Минимальную высота 0.200 с 1.000 мин"));
        Click(&d, wxID_OK);
    });
    Edit(read, [&](CMethodSheetDlg& dlg) {
        // Show returns the page, which is where the button is looked for. The click comes back
        // after the events dialog has been closed by its handler, and then the editor is
        // cancelled.
        Click(Show(dlg, CMethodSheetDlg::kPeeksPage), CMtdPeeksPage::IDC_EVENTS);
        Click(&dlg, wxID_CANCEL);
    });
    EXPECT_EQ(events.Runs(), 1);
}
