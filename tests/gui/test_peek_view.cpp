// The peak table under a stand-in of the chromatogram view, in a test frame
// split like the chromatogram window, on a chromatogram file written by the
// test; the component change dialog over the document's method.
#include <gtest/gtest.h>

#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/radiobut.h>
#include <wx/splitter.h>

#include <fstream>
#include <sstream>

#include "base/CommandIds.h"
#include "base/SettingsStore.h"
#include "chromatogram/ui/TalveroDoc.h"
#include "db/ui/ParamsDlg.h"
#include "db/ui/SmartList.h"
#include "gui/ChromatogramDocFixture.h"
#include "gui/GuiPump.h"
#include "gui/UiScript.h"
#include "ui/GridCtrl.h"
#include "views/ui/DlgChangeComp.h"
#include "views/ui/PeekView.h"

namespace {

// What the table needs of the chromatogram view: the peak it selects, and
// its command 33185 on the selected peak.
class CChartStandIn : public wxView {
public:
    void OnDraw(wxDC*) override {}
    void Select(int peak) {
        selected = peak;
        ++selections;
    }
    int selected = -1;
    int selections = 0;
};

std::string FileBytes(const wxString& path) {
    std::ifstream in(path.utf8_string(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class PeekViewTest : public ChromatogramDocTest {
protected:
    void SetUp() override {
        ChromatogramDocTest::SetUp();
        ProgrammSetup& o = GetProgrammSetup();
        for (int c = 0; c < 20; ++c) m_widths.push_back(o.GetColumnWidth(c));
        m_order.resize(static_cast<size_t>(o.GetColumnOrderCount()));
        o.GetColumnOrder(m_order.data(), static_cast<int>(m_order.size()));
        m_journalPath = m_dir.File("Talvero.db");
        m_journal = std::make_unique<CSharedJournal>(m_journalPath);
        Sqlite(m_journalPath, "INSERT INTO Parametres(Parametr, Quant, DefValue) VALUES ('Метан', 'ppm', 0);");

        CMethodSheet method;
        for (const auto& [name, index] : std::vector<std::pair<const char*, double>>{{"Метан", 300}, {"Бутан", 640}}) {
            CComponent comp;
            comp.m_strName = U(name);
            comp.m_dIndex = index;
            comp.m_dRetTime = index / 100.0;
            method.m_calcPage.m_components.push_back(comp);
        }
        WriteMethod(U("Метод ТП"), method);
    }
    void TearDown() override {
        if (m_frame) m_frame->Destroy();
        Pump();
        ProgrammSetup& o = GetProgrammSetup();
        for (int c = 0; c < 20; ++c) o.SetColumnWidth(c, m_widths[static_cast<size_t>(c)]);
        o.SetColumnOrder(m_order.data(), static_cast<int>(m_order.size()));
        ChromatogramDocTest::TearDown();
        m_journal.reset();
    }

    // The sample chromatogram (peaks at 3 and 6 min, the second with index
    // 612) of "Метод ТП", written and opened; a calibration edits every row.
    CTalveroDoc* OpenSample(bool calibration) {
        CChromatogram c;
        FillSample(c);
        c.m_passport.m_strMethod = U("Метод ТП");
        c.m_passport.m_bCalibration = calibration ? 1 : 0;
        c.m_peaks[1].SetDopParam(U("Индекс"), "612");
        const wxString path = m_dir.File("sample.stg");
        EXPECT_TRUE(c.WriteStg(path, false));
        m_doc = dynamic_cast<CTalveroDoc*>(m_manager->CreateDocument(path, wxDOC_SILENT));
        EXPECT_NE(m_doc, nullptr);
        return m_doc;
    }
    // A frame split like the chromatogram window: the stand-in above, the table below.
    void ShowFrame() {
        m_frame = new wxFrame(nullptr, wxID_ANY, "peaks", wxDefaultPosition, wxSize(900, 600));
        auto* split = new wxSplitterWindow(m_frame, wxID_ANY);
        auto* chart = new wxWindow(split, wxID_ANY);
        m_table = new CPeekView;
        m_table->Create(m_doc, split);
        split->SplitHorizontally(chart, m_table->GetGrid(), 300);
        m_table->SetChromatogramView(&m_chart, [this](int peak) { m_chart.Select(peak); });
        m_table->m_beep = [this] { ++m_beeps; };
        m_chart.Bind(wxEVT_MENU, [this](wxCommandEvent&) { m_doc->ChangePeakComponent(m_chart.selected); },
                     cmd::ToWx(33185));
        m_frame->Show();
        Pump();
        m_grid = m_table->GetGrid();
    }
    void CloseFrame() {
        m_frame->Destroy();
        m_frame = nullptr;
        Pump();
        delete m_table;
        m_table = nullptr;
    }
    wxPoint CellPoint(int row, int col) {
        const wxRect r = m_grid->CellToRect(row, col);
        return m_grid->CalcScrolledPosition(wxPoint(r.x + r.width / 2, r.y + r.height / 2));
    }
    void TypeInto(int row, int col, const char* text) {
        ASSERT_NE(m_grid->EditCell(row, col), nullptr);
        Pump();
        wxUIActionSimulator sim;
        sim.Text(text);
        Pump();
        sim.Char(WXK_RETURN);
        Pump();
    }
    void SendToTable(int id) {
        wxCommandEvent event(wxEVT_MENU, cmd::ToWx(id));
        m_table->ProcessEvent(event);
    }

    wxString m_journalPath;
    std::unique_ptr<CSharedJournal> m_journal;
    CTalveroDoc* m_doc = nullptr;
    wxFrame* m_frame = nullptr;
    CPeekView* m_table = nullptr;
    CGridCtrl* m_grid = nullptr;
    CChartStandIn m_chart;
    int m_beeps = 0;
    std::vector<int> m_widths, m_order;
};

TEST_F(PeekViewTest, SelectionFollowsBothWays) {
    OpenSample(false);
    ShowFrame();
    ASSERT_EQ(m_grid->GetItemCount(), 2);
    ClickOn(m_grid->GetGridWindow(), CellPoint(1, 1));
    Pump();
    EXPECT_EQ(m_chart.selected, 1);
    // A click on a peak in the view selects its row, which comes back to the view.
    m_table->SelectPeak(0);
    Pump();
    EXPECT_TRUE(m_grid->IsItemSelected(0));
    EXPECT_FALSE(m_grid->IsItemSelected(1));
    EXPECT_EQ(m_chart.selected, 0);
    const int before = m_chart.selections;
    m_table->SelectPeak(2);  // no such peak
    EXPECT_EQ(m_chart.selections, before);
    EXPECT_EQ(m_table->GetTableText(true).BeforeFirst('\t'), "1");
}

TEST_F(PeekViewTest, ColumnsShownStoredAndReadBack) {
    OpenSample(false);
    GetProgrammSetup().SetColumnWidth(9, 0);
    ShowFrame();
    EXPECT_EQ(m_grid->GetColumnWidth(9), 0);
    {
        const std::unique_ptr<wxMenu> menu = m_table->MakeHeaderMenu();
        EXPECT_TRUE(menu->IsChecked(CPeekView::ID_COLUMN_FIRST + 0));
        EXPECT_FALSE(menu->IsChecked(CPeekView::ID_COLUMN_FIRST + 9));
        EXPECT_EQ(menu->GetLabelText(CPeekView::ID_COLUMN_FIRST + 9), U("Ед. измерения"));
        EXPECT_FALSE(menu->IsEnabled(cmd::ToWx(CPeekView::ID_HEADING_TABLE)));
    }
    // The header menu's item shows the hidden column with width 80.
    wxCommandEvent show(wxEVT_MENU, CPeekView::ID_COLUMN_FIRST + 9);
    show.SetEventObject(m_grid);
    m_grid->ProcessWindowEvent(show);
    EXPECT_EQ(m_grid->GetColumnWidth(9), 80);
    EXPECT_EQ(GetProgrammSetup().GetColumnWidth(9), 80);

    // A column resized and one moved by the user.
    m_grid->SetColSize(1, 133);
    wxGridSizeEvent sized(m_grid->GetId(), wxEVT_GRID_COL_SIZE, m_grid, 1);
    m_grid->ProcessWindowEvent(sized);
    wxGridEvent moved(m_grid->GetId(), wxEVT_GRID_COL_MOVE, m_grid, -1, 6);
    m_grid->ProcessWindowEvent(moved);
    m_grid->SetColPos(6, 0);
    Pump();
    CloseFrame();

    ProgrammSetup& o = GetProgrammSetup();
    o.Save();
    {
        CSettingsStore file(CSettingsStore::User().GetFile(), false);
        CSettingsStore none(m_dir.File("no-machine.conf"), false);
        ProgrammSetup read(file, none);
        EXPECT_EQ(read.GetColumnWidth(1), 133);
        EXPECT_EQ(read.GetColumnWidth(9), 80);
        int order[3] = {};
        ASSERT_EQ(read.GetColumnOrder(order, 3), 3);
        EXPECT_EQ(order[0], 6);
        EXPECT_EQ(order[1], 0);
    }
    // Forgotten in memory, read again from the settings: the new table has them.
    o.SetColumnWidth(1, 80);
    const int plain[2] = {0, 1};
    o.SetColumnOrder(plain, 2);
    o.Load();
    ShowFrame();
    EXPECT_EQ(m_grid->GetColumnWidth(1), 133);
    EXPECT_EQ(m_grid->GetColAt(0), 6);
    EXPECT_EQ(m_grid->GetColAt(1), 0);
}

TEST_F(PeekViewTest, ConcentrationTypedIntoTheTable) {
    OpenSample(true);
    ShowFrame();
    m_doc->SetModifiedFlag(false);
    TypeInto(0, PTC_CONC, "1,5");
    EXPECT_DOUBLE_EQ(m_doc->m_peaks[0].m_dConc, 1.5);
    EXPECT_TRUE(m_doc->IsModifiedFlag());
    EXPECT_EQ(m_grid->GetItemText(0, PTC_CONC), "1.500");
    EXPECT_EQ(m_beeps, 0);
    TypeInto(0, PTC_CONC, "abc");
    EXPECT_EQ(m_beeps, 1);
    EXPECT_DOUBLE_EQ(m_doc->m_peaks[0].m_dConc, 1.5);
    EXPECT_EQ(m_grid->GetItemText(0, PTC_CONC), "1.500");
    // In an analysis a measured peak's concentration cannot be edited.
    m_doc->m_passport.m_bCalibration = 0;
    EXPECT_EQ(m_grid->EditCell(0, PTC_CONC), nullptr);
}

// The component chooser of column 6: Cancel changes nothing and adds nothing
// to the dictionary; OK names the peak and adds the new name.
TEST_F(PeekViewTest, ComponentChosenForAPeak) {
    OpenSample(true);
    ShowFrame();
    auto choose = [&](const char* name, int answer) {
        CUiScript script;
        script.Then([] { return FindShown<CParamInput>() != nullptr; },
                    [name, answer] {
                        CParamInput* dialog = FindShown<CParamInput>();
                        dialog->GetNameList()->SetValue(U(name));
                        if (answer == wxID_OK) {
                            wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
                            dialog->ProcessWindowEvent(ok);
                        } else {
                            dialog->EndModal(wxID_CANCEL);
                        }
                    });
        script.Run([&] { EXPECT_EQ(m_grid->EditCell(1, PTC_NAME), nullptr); });
        Pump();
    };
    const std::string count = "SELECT count(*) FROM Parametres;";
    choose("Неон", wxID_CANCEL);
    EXPECT_EQ(Sqlite(m_journalPath, count), "1\n");
    EXPECT_EQ(m_doc->m_peaks[1].m_strName, "");
    choose("Неон", wxID_OK);
    EXPECT_EQ(m_doc->m_peaks[1].m_strName, U("Неон"));
    EXPECT_EQ(m_grid->GetItemText(1, PTC_NAME), U("Неон"));
    EXPECT_EQ(Sqlite(m_journalPath, "SELECT Parametr, Quant, DefValue FROM Parametres ORDER BY KeyParametr;"),
              U("Метан|ppm|0.0\nНеон||0.0\n").utf8_string());
    // The name moves: the peak that had it loses it; a known name is not added again.
    choose("Метан", wxID_OK);
    EXPECT_EQ(m_doc->m_peaks[1].m_strName, U("Метан"));
    EXPECT_EQ(m_doc->m_peaks[0].m_strName, "");
    EXPECT_EQ(Sqlite(m_journalPath, count), "2\n");
}

// 33185 through the table to the view: the dialog on the selected peak; OK
// with row 1 writes the peak's time, index and window into the method file,
// Cancel leaves the file as it was.
// The component dialog lists only the method's components near the peak: a
// row with none is not shown (no "0.00 0.00 0.00 Название компонента" that
// looks like a candidate), and a method with none says so.
TEST_F(PeekViewTest, TheComponentDialogOffersOnlyTheMethodsComponents) {
    CMethodSheet method;
    for (const auto& [name, index] : std::vector<std::pair<const char*, double>>{{"Метан", 300}, {"Бутан", 640}}) {
        CComponent comp;
        comp.m_strName = U(name);
        comp.m_dIndex = index;
        method.m_calcPage.m_components.push_back(comp);
    }
    auto shownRows = [](CDlgChangeComp& dialog) {
        int shown = 0;
        for (int r = 0; r < CChangeCompModel::kRows; ++r) {
            const bool row = dialog.FindWindow(CDlgChangeComp::ID_ROW_RADIO + r)->IsShown();
            for (int id : {CDlgChangeComp::ID_TIME, CDlgChangeComp::ID_INDEX, CDlgChangeComp::ID_WINDOW,
                           CDlgChangeComp::ID_ROW_NAME})
                EXPECT_EQ(dialog.FindWindow(id + r)->IsShown(), row) << r;
            if (row) {
                EXPECT_GE(dialog.GetModel().GetNearest(r), 0) << r;
                ++shown;
            }
        }
        return shown;
    };
    {
        CDlgChangeComp dialog(6.0, 612.0, method, nullptr);
        EXPECT_EQ(shownRows(dialog), 2);
        EXPECT_EQ(dialog.FindWindow(CDlgChangeComp::ID_NO_CANDIDATES), nullptr);
    }
    {
        CMethodSheet empty;
        CDlgChangeComp dialog(6.0, 612.0, empty, nullptr);
        EXPECT_EQ(shownRows(dialog), 0);
        wxWindow* note = dialog.FindWindow(CDlgChangeComp::ID_NO_CANDIDATES);
        ASSERT_NE(note, nullptr);
        EXPECT_TRUE(note->IsShown());
    }
}

TEST_F(PeekViewTest, ComponentChangeDialogWritesTheMethod) {
    OpenSample(false);
    ShowFrame();
    m_table->SelectPeak(1);
    ASSERT_EQ(m_chart.selected, 1);
    const wxString file = MethodFilePath(U("Метод ТП"));
    const std::string before = FileBytes(file);

    CUiScript cancel;
    cancel.Then([] { return FindShown<CDlgChangeComp>() != nullptr; },
                [] {
                    CDlgChangeComp* dialog = FindShown<CDlgChangeComp>();
                    dialog->ChooseRow(0);
                    dialog->EndModal(wxID_CANCEL);
                });
    cancel.Run([&] { SendToTable(33185); });
    EXPECT_EQ(FileBytes(file), before);

    CUiScript ok;
    ok.Then([] { return FindShown<CDlgChangeComp>() != nullptr; },
            [] {
                CDlgChangeComp* dialog = FindShown<CDlgChangeComp>();
                EXPECT_EQ(dialog->GetModel().GetNearest(0), 1);  // "Бутан" at 640
                auto* radio = wxDynamicCast(dialog->FindWindow(CDlgChangeComp::ID_ROW_RADIO), wxRadioButton);
                radio->SetValue(true);
                wxCommandEvent pick(wxEVT_RADIOBUTTON, CDlgChangeComp::ID_ROW_RADIO);
                pick.SetEventObject(radio);
                radio->ProcessWindowEvent(pick);
                dialog->GetWindowEdit()->ChangeValue("2.5");
                wxCommandEvent press(wxEVT_BUTTON, wxID_OK);
                dialog->ProcessWindowEvent(press);
            });
    ok.Run([&] { SendToTable(33185); });
    CMethodSheet method;
    ASSERT_TRUE(method.LoadMethod(U("Метод ТП")));
    const CComponent* butane = method.FindComponent(U("Бутан"));
    ASSERT_NE(butane, nullptr);
    EXPECT_NEAR(butane->m_dRetTime, m_doc->m_peaks[1].m_dTime, 1e-9);
    EXPECT_EQ(butane->m_dIndex, 612.0);
    EXPECT_EQ(butane->m_dWindow, 2.5);
    EXPECT_EQ(m_doc->m_peaks[1].m_strName, U("Бутан"));
}

}  // namespace
