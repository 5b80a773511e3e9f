// The calibration window in a real display, on a method of three components
// with four levels each, one of them the standard: the table and its edits,
// deleting levels, the coefficient mode and form, the clipboard, dragging
// the chart with Shift, resizing, and opening a level's chromatogram.
#include <gtest/gtest.h>

#include <wx/dcscreen.h>

#include <vector>

#include <wx/choice.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "base/Cp1251.h"
#include "base/FileUtil.h"
#include "base/Logger.h"
#include "base/Prompt.h"
#include "base/StringTable.h"
#include "gui/GuiPump.h"
#include "gui/TextFit.h"
#include "gui/JournalWindows.h"
#include "gui/RecordingMdiHost.h"
#include "helpers/CalibLevels.h"
#include "method/ui/CalibDlg.h"
#include "ui/GridCtrl.h"

namespace {

// Chooses an item of a drop-down list as the user does.
void Choose(wxWindow* dlg, int id, int item) {
    // FindWindow searches the children by id and the cast gives null for another kind of control.
    // The assertion then leaves only this helper, and the calling test goes on.
    auto* choice = wxDynamicCast(dlg->FindWindow(id), wxChoice);
    ASSERT_NE(choice, nullptr) << id;
    // SetSelection sends no event in wxWidgets, so the dialog would not learn of the choice. The
    // event is therefore built by hand, with the same id, source and item as a real one, and
    // handed to the control's handler.
    choice->SetSelection(item);
    wxCommandEvent event(wxEVT_CHOICE, id);
    event.SetEventObject(choice);
    event.SetInt(item);
    choice->GetEventHandler()->ProcessEvent(event);
}

// Gives null when the id is missing or belongs to a control that is not a text field; callers use
// the result without checking it.
wxTextCtrl* Edit(wxWindow* dlg, int id) { return wxDynamicCast(dlg->FindWindow(id), wxTextCtrl); }

// A locked clipboard and one without text give two different marker strings, so a failed
// comparison shows which of them happened. The locker closes the clipboard on return.
wxString ClipboardText() {
    wxClipboardLocker locker;
    if (!locker) return "(no clipboard)";
    wxTextDataObject data;
    return wxTheClipboard->GetData(data) ? data.GetText() : wxString("(no text)");
}

// Keeps the file's bytes undecoded: the tests search them for text they have encoded to CP1251
// themselves.
std::string LogText(const wxString& path) {
    std::vector<uint8_t> bytes;
    ReadFileBytes(path, bytes);
    return std::string(bytes.begin(), bytes.end());
}

// Each test starts with a fresh page of components, runs the dialog on it through Run, and checks
// both the controls and the page, which the dialog edits in place.
class CalibDlgTest : public testing::Test {
protected:
    // The first number of each level is its area, and the tests rely on these values: 50 is the
    // third level of Benzene(), and 35 moves into second place when Toluene() loses its second
    // level.
    void SetUp() override {
        m_page.m_nCalcMethod = CalcIntStdClassic;
        m_page.m_strStandard = U("Стандарт");
        Add("Бензол", {Level(20, 1), Level(30, 2), Level(50, 3), Level(60, 5)});
        Add("Стандарт", {Level(10, 1), Level(20, 2), Level(30, 3), Level(40, 4)});
        Add("Толуол", {Level(15, 1), Level(25, 1), Level(35, 2), Level(45, 2)});
    }
    // Takes the levels by value so that it can give them all one retention time before moving them
    // on. That time appears as "1,5" in the copied text. The helper needs the leading :: because
    // this method hides its name.
    void Add(const char* name, std::vector<CCalibPoint> levels) {
        for (CCalibPoint& p : levels) p.m_dRetTime = 1.5;
        ::Add(m_page, name, std::move(levels));
    }
    // The indexes here and in Toluene() follow the order of the Add calls in SetUp; the standard
    // sits between them at 1.
    CComponent& Benzene() { return m_page.m_components[0]; }
    CComponent& Toluene() { return m_page.m_components[2]; }

    // Runs the dialog on a component with the script inside its modal loop.
    void Run(CComponent& shown, const std::function<void(CCalibDlg&)>& script) {
        // The dialog lives on the stack and gets plain pointers into the fixture, so they must be
        // set before the modal loop starts. A failed ASSERT in the script leaves only the script,
        // and whatever follows Run in the test is still executed.
        CCalibDlg dlg(nullptr);
        dlg.m_pPage = &m_page;
        dlg.m_pComponent = &shown;
        dlg.m_nResponse = ResponseArea;
        RunModal(dlg, [&] {
            // Lets the pending events be handled first, so the script meets a dialog that is
            // already shown and laid out.
            Pump();
            script(dlg);
        });
    }
    // Types a text into a cell's editor and presses Enter.
    static void TypeIntoCell(CGridCtrl* table, int row, int col, const wxString& text) {
        // EditCell gives null for a cell that opens no editor, so this helper suits only the cells
        // edited as text.
        CGridCtrlEditCell* editor = table->EditCell(row, col);
        ASSERT_NE(editor, nullptr) << row << " " << col;
        Pump();
        // ChangeValue replaces the text without a text event, so the new value is taken over only
        // by the Enter below. That Enter is a simulated key press that goes to the focused window,
        // hence the Pump before it.
        editor->ChangeValue(text);
        wxUIActionSimulator().Char(WXK_RETURN);
        Pump();
    }

    // The dialog writes its edits straight into this object, which is why the tests can read the
    // results here while the dialog is still open.
    CMtdComponents m_page;
    CScriptedPrompt m_prompts;
    // Must stay declared after m_prompts: members are built in order and destroyed in reverse, so
    // the prompt object exists for the whole life of the scope that points to it.
    CPromptScope m_promptScope{&m_prompts};
};

}  // namespace

TEST_F(CalibDlgTest, TableShowsTheLevelsAndItsEditsActAtOnce) {
    Run(Benzene(), [&](CCalibDlg& dlg) {
        auto* list = wxDynamicCast(dlg.FindWindow(CCalibDlg::ID_COMPONENT), wxChoice);
        EXPECT_EQ(list->GetStringSelection(), U("Бензол"));
        EXPECT_EQ(list->GetString(1), U("Стандарт (стандарт)"));
        CGridCtrl* table = dlg.GetTable();
        ASSERT_EQ(table->GetItemCount(), 4);
        EXPECT_EQ(table->GetColumnText(CALIB_COL_COEFFICIENT), U("Градуир.коэфф"));
        Pump();
        EXPECT_EQ(CutTexts(table), std::vector<std::string>{});  // every header and cell shows its whole text
        // The statistics show all six lines: the correlation's value under its title too.
        auto* statistics = dlg.FindWindow(CCalibDlg::ID_STATISTICS);
        const wxString text = dlg.GetModel()->GetStatisticsText();
        ASSERT_NE(text.find(U("Коэфф. корреляции\n")), wxString::npos);
        // Measures the text in the control's own font; with another font the height would say
        // nothing about whether the last line is cut off.
        wxScreenDC dc;
        dc.SetFont(statistics->GetFont());
        EXPECT_GE(statistics->GetSize().y, dc.GetMultiLineTextExtent(text).y);
        // Compares a whole row with the model, and the literal area below ties that row to the
        // third level from SetUp, so an error shared by table and model would still show.
        for (int col = 0; col < CALIB_COL_COUNT; ++col)
            EXPECT_EQ(table->GetItemText(2, col), dlg.GetModel()->GetCellText(2, col)) << col;
        EXPECT_EQ(table->GetItemText(2, CALIB_COL_AREA), "50.000");
        // Not a least-squares kind: k1 alone.
        EXPECT_TRUE(dlg.FindWindow(CCalibDlg::ID_K1)->IsShown());
        EXPECT_FALSE(dlg.FindWindow(CCalibDlg::ID_K0)->IsShown());
        EXPECT_FALSE(dlg.FindWindow(CCalibDlg::ID_K3_LABEL)->IsShown());

        // The edit gesture on "Исп." switches the level out and refits.
        CAutoCtrl* chart = dlg.GetChart();
        // The levels graph holds only the levels in use, so it drops from 4 points to 3 further
        // down, while the curve has a fixed number of points whatever the levels.
        EXPECT_EQ(chart->GetGraph(CCalibDlg::GRAPH_LEVELS).GetCount(), 4);
        EXPECT_EQ(chart->GetGraph(CCalibDlg::GRAPH_UNCORRECTED).GetCount(), 4);
        EXPECT_EQ(chart->GetGraph(CCalibDlg::GRAPH_CURVE).GetCount(), CCalibModel::kCurvePoints);
        // Kept from before the switch, so that the refit can be seen as a changed coefficient.
        const double k1 = Benzene().m_k[1];
        // Null is the expected result here: the cell flips its value at once instead of opening an
        // editor. The level itself stays in the component and in the table, only marked as unused.
        EXPECT_EQ(table->EditCell(1, CALIB_COL_USED), nullptr);
        Pump();
        EXPECT_EQ(Benzene()[1].m_bUsed, 0);
        EXPECT_EQ(table->GetItemText(1, CALIB_COL_USED), U("Нет"));
        EXPECT_EQ(chart->GetGraph(CCalibDlg::GRAPH_LEVELS).GetCount(), 3);
        EXPECT_NE(Benzene().m_k[1], k1);
        EXPECT_EQ(Edit(&dlg, CCalibDlg::ID_K1)->GetValue(), CCalibModel::FormatCoefficient(Benzene().m_k[1]));
        for (int col : {CALIB_COL_NUMBER, CALIB_COL_COEFFICIENT}) EXPECT_EQ(table->EditCell(0, col), nullptr);

        // A negative quantity is stored positive; a letter beeps and changes nothing.
        TypeIntoCell(table, 0, CALIB_COL_QUANTITY, "-7");
        EXPECT_EQ(Benzene()[0].m_dQuantity, 7.0);
        EXPECT_EQ(table->GetItemText(0, CALIB_COL_QUANTITY), "7.000");
        EXPECT_EQ(table->GetSelectedItem(), 0);
        EXPECT_TRUE(dlg.IsModal());  // Enter stays in the table
        TypeIntoCell(table, 0, CALIB_COL_AREA, "x");
        EXPECT_EQ(m_prompts.Beeps(), 1);
        EXPECT_EQ(Benzene()[0].m_dArea, 20.0);
        EXPECT_EQ(table->GetItemText(0, CALIB_COL_AREA), "20.000");
        // The second Enter is pressed with the focus on the table and no editor open; it must not
        // reach the dialog's default button and close the window.
        table->SetFocus();
        Pump();
        wxUIActionSimulator().Char(WXK_RETURN);
        Pump();
        EXPECT_TRUE(dlg.IsModal());
    });
}

TEST_F(CalibDlgTest, DeletingLevelsShortensEveryComponentAndIsLogged) {
    GetLogger().Start();
    const wxString log = GetLogger().GetPath();
    Run(Toluene(), [&](CCalibDlg& dlg) {
        CGridCtrl* table = dlg.GetTable();
        Click(&dlg, CCalibDlg::ID_DELETE_LEVEL);  // nothing selected: nothing happens
        EXPECT_EQ(Toluene().size(), 4u);
        table->SelectItem(1);
        Pump();
        Click(&dlg, CCalibDlg::ID_DELETE_LEVEL);
        // Levels are matched by position across the components, so deleting the second one in the
        // shown component takes the second from each of them, 4 becoming 3.
        for (const CComponent& c : m_page.m_components) EXPECT_EQ(c.size(), 3u) << c.m_strName;
        EXPECT_EQ(table->GetItemCount(), 3);
        // The areas were 15, 25, 35, 45; with 25 gone, 35 has moved up to index 1.
        EXPECT_EQ(Toluene()[1].m_dArea, 35.0);
        Click(&dlg, CCalibDlg::ID_ADD_LEVEL);
        for (const CComponent& c : m_page.m_components) EXPECT_EQ(c.size(), 4u) << c.m_strName;
        EXPECT_EQ(table->GetItemCount(), 4);
        Click(&dlg, CCalibDlg::ID_DELETE_ALL);
        EXPECT_EQ(table->GetItemCount(), 0);
        for (const CComponent& c : m_page.m_components) EXPECT_TRUE(c.empty()) << c.m_strName;
        EXPECT_FALSE(dlg.FindWindow(CCalibDlg::ID_DELETE_LEVEL)->IsEnabled());
        EXPECT_FALSE(dlg.FindWindow(CCalibDlg::ID_DELETE_ALL)->IsEnabled());
        EXPECT_EQ(dlg.GetChart()->GetGraph(CCalibDlg::GRAPH_LEVELS).GetCount(), 0);
    });
    GetLogger().Stop();
    const std::string text = LogText(log);
    const std::string one = cp1251::Encode(U(" ~ Оператор удалил уровень в градуировке\r\n"));
    EXPECT_NE(text.find(one), std::string::npos);
    // The second search starts one character after the first hit, so the record must occur exactly
    // once: the click with nothing selected left none, and deleting all levels has a wording of
    // its own.
    EXPECT_EQ(text.find(one, text.find(one) + 1), std::string::npos);
    EXPECT_NE(text.find(cp1251::Encode(U(" ~ Оператор удалил все уровни в градуировке"))), std::string::npos);
}

TEST_F(CalibDlgTest, ManualModeTakesTheTypedCoefficientsOfTheForm) {
    // With this method all four coefficients are shown, unlike the method from SetUp, which shows
    // k1 alone.
    m_page.m_nCalcMethod = CalcIntStdAbsolute;
    Run(Benzene(), [&](CCalibDlg& dlg) {
        wxTextCtrl* k[4] = {Edit(&dlg, CCalibDlg::ID_K0), Edit(&dlg, CCalibDlg::ID_K1), Edit(&dlg, CCalibDlg::ID_K2),
                            Edit(&dlg, CCalibDlg::ID_K3)};
        for (wxTextCtrl* edit : k) {
            EXPECT_TRUE(edit->IsShown());
            EXPECT_FALSE(edit->IsEditable());  // fitted automatically
        }
        k[3]->ChangeValue("9");  // a leftover the form does not have
        Choose(&dlg, CCalibDlg::ID_MODE, CalibCoefManual);
        EXPECT_EQ(Benzene().m_nCoefMode, CalibCoefManual);
        Choose(&dlg, CCalibDlg::ID_FORM, 3);
        EXPECT_EQ(Benzene().m_nForm, 3);
        EXPECT_TRUE(k[0]->IsEnabled());
        EXPECT_TRUE(k[2]->IsEnabled());
        EXPECT_FALSE(k[3]->IsEnabled());
        // Choosing the form clears the leftover 9 both in the field and in the component.
        EXPECT_EQ(k[3]->GetValue(), "0");
        EXPECT_EQ(Benzene().m_k[3], 0.0);
        for (wxTextCtrl* edit : k) EXPECT_TRUE(edit->IsEditable());

        // SetValue, unlike ChangeValue, sends a text event, so the dialog takes the number over as
        // if it were typed. A decimal comma is read here, and a point in the extra factor below.
        k[1]->SetValue("2,5");
        k[0]->SetValue("-1");
        EXPECT_EQ(Benzene().m_k[1], 2.5);
        EXPECT_EQ(Benzene().m_k[0], -1.0);
        EXPECT_EQ(k[1]->GetValue(), "2,5");  // the typed text stays
        const CAutoGraph& curve = dlg.GetChart()->GetGraph(CCalibDlg::GRAPH_CURVE);
        // The curve must follow the typed numbers, with nothing added by k2 or k3: at x = 4, for
        // instance, the expected value is -1 + 2.5 * 4 = 9.
        EXPECT_NEAR(curve.GetY(10), -1 + 2.5 * curve.GetX(10), 1e-4);
        Edit(&dlg, CCalibDlg::ID_EXTRA)->SetValue("1.25");
        EXPECT_EQ(Benzene().m_dExtraFactor, 1.25);

        // Another component shows its own mode; the first keeps manual.
        Choose(&dlg, CCalibDlg::ID_COMPONENT, 2);
        EXPECT_EQ(dlg.m_pComponent, &Toluene());
        EXPECT_EQ(wxDynamicCast(dlg.FindWindow(CCalibDlg::ID_MODE), wxChoice)->GetSelection(), CalibCoefAuto);
        EXPECT_EQ(Benzene().m_nCoefMode, CalibCoefManual);
        EXPECT_EQ(Benzene().m_k[1], 2.5);
        EXPECT_FALSE(k[1]->IsEditable());

        // Relative: the form list gives way to the components.
        Choose(&dlg, CCalibDlg::ID_MODE, CalibCoefRelative);
        EXPECT_FALSE(dlg.FindWindow(CCalibDlg::ID_FORM)->IsShown());
        EXPECT_TRUE(dlg.FindWindow(CCalibDlg::ID_RELATIVE)->IsShown());
        auto* relative = wxDynamicCast(dlg.FindWindow(CCalibDlg::ID_RELATIVE), wxComboBox);
        relative->SetValue(U("Бензол"));
        // Naming the component is enough to take over its coefficients and form: the 2.5 and the
        // form 3 are those set by hand for Benzene() above, so this part depends on the earlier
        // steps.
        EXPECT_EQ(Toluene().m_strRelative, U("Бензол"));
        EXPECT_EQ(Toluene().m_k[1], 2.5);
        EXPECT_EQ(Toluene().m_nForm, 3);
    });
}

TEST_F(CalibDlgTest, CopiesToTheClipboardAndShiftDragMovesTheChart) {
    Run(Benzene(), [&](CCalibDlg& dlg) {
        const wxString expected = dlg.GetModel()->GetClipboardText();
        // The copied numbers have a decimal comma, although the table shows the same area as
        // "20.000".
        EXPECT_TRUE(expected.StartsWith(U("1\tДа\t\t1,5\t2,000\t20,000\t\t")));
        Click(&dlg, CCalibDlg::ID_COPY);
        EXPECT_EQ(ClipboardText(), expected);
        {
            // Overwrites the clipboard, since otherwise the text left by the button would satisfy
            // the check of Ctrl+C. The clipboard takes ownership of the data object, and the block
            // ends the lock before the dialog needs the clipboard.
            wxClipboardLocker locker;
            wxTheClipboard->SetData(new wxTextDataObject("старое"));
        }
        dlg.GetTable()->SetFocus();
        Pump();
        wxUIActionSimulator sim;
        sim.Char('c', wxMOD_CONTROL);
        Pump();
        EXPECT_EQ(ClipboardText(), expected);

        CAutoCtrl* chart = dlg.GetChart();
        chart->Update();
        Pump();
        // The ranges and the scroll step are read before the drag, as the expected shift is worked
        // out from them.
        double x0, x1, y0, y1;
        chart->GetXRange(x0, x1);
        chart->GetYRange(y0, y1);
        const double xStep = chart->GetXScrollStep();
        const wxPoint mid = chart->ClientToScreen(wxPoint(chart->GetClientSize().x / 2, chart->GetClientSize().y / 2));
        sim.MouseMove(mid);
        sim.KeyDown(WXK_SHIFT);
        sim.MouseDown();
        for (int i = 1; i <= 3; ++i) {
            // The pointer goes 20, 40 and 60 pixels left of the middle, with events handled after
            // each move so that the chart sees three separate moves.
            sim.MouseMove(mid - wxPoint(20 * i, 0));
            Pump(5);
        }
        sim.MouseUp();
        // Shift is released explicitly, or it would stay pressed for whatever input comes next.
        sim.KeyUp(WXK_SHIFT);
        chart->Update();
        Pump();
        double nx0, nx1, ny0, ny1;
        chart->GetXRange(nx0, nx1);
        chart->GetYRange(ny0, ny1);
        // The first move only starts the drag: dragged left by 40 pixels.
        EXPECT_NEAR(nx0 - x0, 40 * xStep / 30, 1e-9);
        // Both ends move up by the same amount, so the width of the range is kept. With a scroll
        // step of 3, for example, 40 pixels shift it by 40 * 3 / 30 = 4.
        EXPECT_NEAR(nx1 - x1, 40 * xStep / 30, 1e-9);
        EXPECT_NEAR(ny0, y0, 1e-9);
        EXPECT_NEAR(ny1, y1, 1e-9);
    });
}

TEST_F(CalibDlgTest, ResizingGrowsTheChartAndMovesTheButtons) {
    Run(Benzene(), [&](CCalibDlg& dlg) {
        const wxRect chart = dlg.GetChart()->GetRect(), table = dlg.GetTable()->GetRect();
        const wxRect close = dlg.FindWindow(wxID_OK)->GetRect(), form = dlg.FindWindow(CCalibDlg::ID_FORM)->GetRect();
        const wxSize size = dlg.GetSize();
        dlg.SetSize(size + wxSize(100, 80));
        Pump();
        // Only the chart grows both ways. The table keeps its height, moving down 80 and widening
        // by 100; the close button moves by both amounts and the form list only to the right.
        EXPECT_EQ(dlg.GetChart()->GetRect(), wxRect(chart.GetPosition(), chart.GetSize() + wxSize(100, 80)));
        EXPECT_EQ(dlg.GetTable()->GetRect(), wxRect(table.GetPosition() + wxPoint(0, 80), table.GetSize() + wxSize(100, 0)));
        EXPECT_EQ(dlg.FindWindow(wxID_OK)->GetRect(), wxRect(close.GetPosition() + wxPoint(100, 80), close.GetSize()));
        EXPECT_EQ(dlg.FindWindow(CCalibDlg::ID_FORM)->GetRect(), wxRect(form.GetPosition() + wxPoint(100, 0), form.GetSize()));
        // Asks for less than the first size in both directions; the dialog stops at that size,
        // although it was larger a moment ago.
        dlg.SetSize(size - wxSize(100, 100));
        Pump();
        EXPECT_EQ(dlg.GetSize(), size);  // never smaller than at first
    });
}

TEST_F(CalibDlgTest, ChromatogramOpensTheLevelsFile) {
    // Only the third level gets a source file, so just one of the three clicks below has something
    // to open.
    Benzene()[2].m_strSource = U("/данные/градуировка 3.stg");
    CRecordingMdiHost host;
    Run(Benzene(), [&](CCalibDlg& dlg) {
        Click(&dlg, CCalibDlg::ID_CHROMATOGRAM);  // nothing selected
        dlg.GetTable()->SelectItem(0);            // a level without a file
        Pump();
        Click(&dlg, CCalibDlg::ID_CHROMATOGRAM);
        dlg.GetTable()->SelectItem(2);
        Pump();
        EXPECT_EQ(dlg.GetChart()->GetGraph(CCalibDlg::GRAPH_SELECTED).GetCount(), 1);
        // The chart's horizontal axis is the area, so the selected level's point lies at 50.
        EXPECT_EQ(dlg.GetChart()->GetGraph(CCalibDlg::GRAPH_SELECTED).GetX(0), 50.0);
        Click(&dlg, CCalibDlg::ID_CHROMATOGRAM);
    });
    // Comparing the whole list also proves that the first two clicks opened nothing.
    EXPECT_EQ(host.opened, (std::vector<wxString>{U("/данные/градуировка 3.stg")}));
}
