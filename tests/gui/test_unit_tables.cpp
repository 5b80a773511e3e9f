// The merge dialog and the densities list in a real display, over real
// chromatogram, table and density files that are read back.
#include <gtest/gtest.h>

#include <filesystem>

#include <wx/docview.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include "base/Cp1251.h"
#include "base/FileUtil.h"
#include "chromatogram/ui/TalveroDoc.h"
#include "gui/ChromatogramDocFixture.h"
#include "gui/GuiPump.h"
#include "method/ui/UnitTable2.h"
#include "method/ui/VolumeProc.h"
#include "ui/GridCtrl.h"

namespace {

// Edits a cell as the operator does: the editor opens (when the owner lets
// it), takes the text and is ended with Enter. False when it did not open.
bool EditCell(CGridCtrl* grid, int row, int col, const wxString& text) {
    // The grid hands back no editor for a cell its owner keeps closed, and the tests use that
    // false to check read-only cells.
    CGridCtrlEditCell* editor = grid->EditCell(row, col);
    if (!editor) return false;
    editor->ChangeValue(text);
    // The Enter is built by hand and given straight to the editor's handler, so the edit does not
    // depend on the keyboard focus of the display.
    wxKeyEvent enter(wxEVT_CHAR_HOOK);
    enter.m_keyCode = WXK_RETURN;
    enter.SetEventObject(editor);
    editor->GetEventHandler()->ProcessEvent(enter);
    Pump(3);
    return true;
}

// Sends the button's event to the control itself, from where a command event climbs to the dialog.
// The handler has run when this returns, so the next line can check its result. The id must belong
// to a window of dlg, as the found pointer is used unchecked.
void Click(wxWindow* dlg, int id) {
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(dlg->FindWindow(id));
    dlg->FindWindow(id)->GetEventHandler()->ProcessEvent(click);
}

// Takes one column in row order, so that a single comparison covers both the values and the number
// of rows.
std::vector<wxString> Column(const CUnitTable& table, int col) {
    std::vector<wxString> out;
    for (const CUnitRow& row : table) out.push_back(row[static_cast<size_t>(col)]);
    return out;
}

// Uses EXPECT_TRUE because gtest's ASSERT macros cannot be used in a function that returns a
// value; a failed read marks the test and the comparison still runs.
std::string FileBytes(const wxString& path) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(ReadFileBytes(path, bytes));
    return std::string(bytes.begin(), bytes.end());
}

class UnitTablesTest : public ChromatogramDocTest {
protected:
    // The sample chromatogram with the concentrations 40 and 60, sample "Проба 7".
    wxString Sample(const std::string& relative) {
        // FillSample has to come first and give at least two peaks: the lines after it replace the
        // concentrations of peaks 0 and 1, whose sum of 100 keeps the merge easy to reckon.
        CChromatogram c;
        FillSample(c);
        c.m_peaks[0].m_dConc = 40.0;
        c.m_peaks[1].m_dConc = 60.0;
        c.m_passport.m_strSample = U("Проба 7");
        // Makes the subfolder a name such as "Data/2024/x.stg" needs; for a plain "open.stg" the
        // parent is the test's own folder, and creating an existing folder is no error.
        std::filesystem::create_directories((m_dir.Path() / relative).parent_path());
        const wxString path = m_dir.File(relative);
        EXPECT_TRUE(c.WriteStg(path));
        return path;
    }
};

}  // namespace

// Follows one dialog from the empty tables through loading, typing, merging, saving and reading
// back. The steps build on each other: the row counts and the prompts checked later depend on what
// the earlier ones left. The density file is written before the dialog is made, and its one gas
// gives the density expected further down.
TEST_F(UnitTablesTest, MergesAChromatogramWithHandEnteredGases) {
    ASSERT_TRUE(WriteDensitiesFile(GetDensenessPath(m_dir.Str()), {{U("Азот"), 1.25}}));
    const wxString path = Sample("Data/2024/x.stg");
    UnitTable2 dlg(nullptr, m_dir.Str());
    dlg.Show();
    Pump(3);
    EXPECT_EQ(dlg.GetCaption(UnitTable2::IDC_SOURCE_CAPTION), U("Исходная таблица: нет..."));
    EXPECT_EQ(dlg.GetCaption(UnitTable2::IDC_FINAL_CAPTION), U("Итоговая таблица: нет..."));
    EXPECT_TRUE(wxDynamicCast(dlg.FindWindow(UnitTable2::IDC_MASS), wxRadioButton)->GetValue());
    EXPECT_EQ(dlg.GetGrid(UnitTable2::IDC_SOURCE)->GetColumnText(6), U("Плотность"));

    dlg.LoadSource(path);
    // The caption shows the path below the Data folder, followed by the sample's name from the
    // file.
    EXPECT_EQ(dlg.GetCaption(UnitTable2::IDC_SOURCE_CAPTION), U("Исходная таблица: 2024/x.stg Проба 7"));
    const CUnitTable source = dlg.GetTable(UnitTable2::IDC_SOURCE);
    ASSERT_EQ(source.size(), 2u);
    EXPECT_EQ(source[0][UNIT_NUMBER], "1");
    EXPECT_EQ(source[0][UNIT_CONCENTRATION], "40.000");
    EXPECT_EQ(source[0][UNIT_COMPONENT], U("Метан"));
    EXPECT_EQ(source[1][UNIT_TIME].Left(3), "6.0");
    EXPECT_EQ(source[1][UNIT_DENSITY], "");

    // Rows to add: 0 to 255.
    auto* rows = wxDynamicCast(dlg.FindWindow(UnitTable2::IDC_ROWS), wxTextCtrl);
    EXPECT_EQ(rows->GetValue(), "1");
    // 256 is the first number past the range: no row is added and the operator gets one prompt.
    // The 3 typed next is accepted, and the new rows are numbered from 1.
    rows->ChangeValue("256");
    Click(&dlg, UnitTable2::IDC_ADD_ROWS);
    EXPECT_EQ(dlg.GetGrid(UnitTable2::IDC_HAND)->GetItemCount(), 0);
    ASSERT_EQ(m_prompts.Prompts().size(), 1u);
    EXPECT_EQ(m_prompts.Prompts()[0].text, U("Введите число от 0 до 255."));
    rows->ChangeValue("3");
    Click(&dlg, UnitTable2::IDC_ADD_ROWS);
    CGridCtrl* hand = dlg.GetGrid(UnitTable2::IDC_HAND);
    ASSERT_EQ(hand->GetItemCount(), 3);
    EXPECT_EQ(hand->GetItemText(2, UNIT_NUMBER), "3");

    // The gases typed in; a known name takes its density, a new density is kept.
    EXPECT_FALSE(EditCell(hand, 0, UNIT_NUMBER, "9"));
    // The name alone fills in the density from the file, 1.25 shown with three decimals. Кислород
    // is not in the file, so its density is typed, and it joins the dialog's map without being
    // written yet.
    ASSERT_TRUE(EditCell(hand, 0, UNIT_COMPONENT, U("Азот")));
    EXPECT_EQ(hand->GetItemText(0, UNIT_DENSITY), "1.250");
    ASSERT_TRUE(EditCell(hand, 0, UNIT_CONCENTRATION, "10"));
    ASSERT_TRUE(EditCell(hand, 1, UNIT_COMPONENT, U("Кислород")));
    ASSERT_TRUE(EditCell(hand, 1, UNIT_DENSITY, "1.43"));
    ASSERT_TRUE(EditCell(hand, 1, UNIT_CONCENTRATION, "15"));
    EXPECT_EQ(dlg.GetDensities(), (CDensityMap{{U("Азот"), 1.25}, {U("Кислород"), 1.43}}));
    EXPECT_FALSE(EditCell(dlg.GetGrid(UnitTable2::IDC_FINAL), 0, 1, "x"));

    // SetValue sends no radio button event, so the dialog can learn of the choice only by looking
    // at the button later.
    wxDynamicCast(dlg.FindWindow(UnitTable2::IDC_VOLUME), wxRadioButton)->SetValue(true);
    Click(&dlg, UnitTable2::IDC_RECALCULATE);
    EXPECT_EQ(dlg.GetCaption(UnitTable2::IDC_FINAL_CAPTION), U("Итоговая таблица"));
    const CUnitTable final = dlg.GetTable(UnitTable2::IDC_FINAL);
    // The typed gases keep their text and take 10 + 15 = 25 percent. The remaining 75 are shared
    // among the source rows in their old proportion: 40 * 0.75 = 30 and 60 * 0.75 = 45. The third
    // hand row has no concentration and stays blank.
    EXPECT_EQ(Column(final, UNIT_CONCENTRATION),
              (std::vector<wxString>{"30.000", "45.000", "10", "15", ""}));
    EXPECT_EQ(Column(final, UNIT_NUMBER), (std::vector<wxString>{"1", "2", "3", "4", "5"}));

    // Saved and opened again as the second table, whatever the case of "et".
    ASSERT_TRUE(dlg.SaveFinalTable(m_dir.File("ИТОГ.ET")));
    // Loading replaces the three typed rows with the five of the saved table, it does not append
    // to them.
    dlg.LoadSecond(m_dir.File("ИТОГ.ET"));
    EXPECT_EQ(dlg.GetTable(UnitTable2::IDC_HAND), final);
    EXPECT_EQ(dlg.GetCaption(UnitTable2::IDC_HAND_CAPTION),
              U("Рукописный ввод (постоянные газы, объемные концентрации): ИТОГ.ET"));
    // Clears the earlier prompt, so that the count below is that of the refused file name alone.
    m_prompts.Clear();
    EXPECT_FALSE(dlg.SaveFinalTable(m_dir.File("итог.txt")));
    EXPECT_EQ(m_prompts.Prompts().size(), 1u);
    EXPECT_FALSE(wxFileExists(m_dir.File("итог.txt")));

    // The hand-entered table loses its empty rows when it is saved.
    rows->ChangeValue("2");
    // Five loaded rows and two new ones make seven. Saving drops the two from the file and from
    // the grid, while the fifth row stays although its concentration is blank: a blank
    // concentration alone does not make a row empty.
    Click(&dlg, UnitTable2::IDC_ADD_ROWS);
    ASSERT_EQ(dlg.GetGrid(UnitTable2::IDC_HAND)->GetItemCount(), 7);
    ASSERT_TRUE(dlg.SaveHandTable(m_dir.File("газы.et")));
    CUnitTable saved;
    ASSERT_EQ(ReadUnitTableFile(m_dir.File("газы.et"), saved), UNIT_FILE_READ);
    EXPECT_EQ(saved, final);
    EXPECT_EQ(dlg.GetGrid(UnitTable2::IDC_HAND)->GetItemCount(), 5);

    // A damaged table is told and changes nothing.
    ASSERT_TRUE(WriteFileAtomically(m_dir.File("плохо.et"), std::vector<uint8_t>{9, 0, 0, 0, 1}));
    m_prompts.Clear();
    dlg.LoadSecond(m_dir.File("плохо.et"));
    EXPECT_EQ(dlg.GetGrid(UnitTable2::IDC_HAND)->GetItemCount(), 5);
    ASSERT_EQ(m_prompts.Prompts().size(), 1u);
    EXPECT_TRUE(m_prompts.Prompts()[0].text.EndsWith(m_dir.File("плохо.et")));

    // The densities go to the program folder only when asked.
    ASSERT_TRUE(dlg.SaveDensities());
    // The same file held just Азот at the start, so equality with the dialog's map shows that
    // Кислород was added to it.
    CDensityMap densities;
    ASSERT_EQ(ReadDensitiesFile(GetDensenessPath(m_dir.Str()), densities), UNIT_FILE_READ);
    EXPECT_EQ(densities, dlg.GetDensities());
    dlg.Hide();
}

TEST_F(UnitTablesTest, AnOpenChromatogramIsSavedFirstAndStaysOpen) {
    const wxString path = Sample("open.stg");
    auto* doc = dynamic_cast<CTalveroDoc*>(m_manager->CreateDocument(path, wxDOC_SILENT));
    ASSERT_NE(doc, nullptr);
    // The change is made in memory only, while the file still says 60. Writing the field does not
    // go through the document, hence the flag set by hand.
    doc->m_peaks[1].m_dConc = 55.0;
    doc->SetModifiedFlag();

    UnitTable2::CUnitTable2Chrm record;
    ASSERT_TRUE(record.Load(path));
    ASSERT_EQ(record.m_peaks.size(), 2u);
    // 55 and not 60: Load saved the open document before taking its data, which also cleared the
    // modified flag. The document count of 1 shows that no second document was left for the same
    // file.
    EXPECT_EQ(record.m_peaks[1].m_dConc, 55.0);
    EXPECT_EQ(record.m_strSample, U("Проба 7"));
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(m_manager->GetDocumentsVector().size(), 1u);
    CChromatogram onDisk;
    ASSERT_TRUE(onDisk.ReadStg(path));
    EXPECT_EQ(onDisk.m_peaks[1].m_dConc, 55.0);

    // A file nobody has open is read by a document of its own, which goes afterwards.
    const wxString other = Sample("other.stg");
    ASSERT_TRUE(record.Load(other));
    EXPECT_EQ(record.m_peaks[1].m_dConc, 60.0);
    EXPECT_EQ(m_manager->GetDocumentsVector().size(), 1u);
    // A failed load also empties the record, so the peaks of the file read before cannot be taken
    // for those of the missing one.
    EXPECT_FALSE(record.Load(m_dir.File("нет.stg")));
    EXPECT_TRUE(record.m_peaks.empty());
}

TEST_F(UnitTablesTest, DensitiesListIsEditedAndWrittenOnExit) {
    const wxString path = m_dir.File("density.txt");
    // Names and densities alternate line by line in code page 1251. The last line has no line end
    // here and is still read as a value.
    const std::string before = cp1251::Encode(U("Азот\r\n1250\r\nМетан\r\n0.717"));
    ASSERT_TRUE(WriteFileAtomically(path, before.data(), before.size()));

    {  // Esc leaves the file as it was.
        // The block ends this dialog's life before the second one opens on the same file.
        CVolumeProc dlg(nullptr);
        dlg.Show();
        Pump(3);
        ASSERT_EQ(dlg.GetList()->GetItemCount(), 2);
        EXPECT_EQ(dlg.GetList()->GetItemText(1, 1), "0.717");
        ASSERT_TRUE(EditCell(dlg.GetList(), 0, 1, "1"));
        wxKeyEvent esc(wxEVT_CHAR_HOOK);
        esc.m_keyCode = WXK_ESCAPE;
        esc.SetEventObject(dlg.GetList());
        dlg.GetList()->GetEventHandler()->ProcessEvent(esc);
        EXPECT_FALSE(dlg.IsShown());
        EXPECT_EQ(FileBytes(path), before);
    }

    CVolumeProc dlg(nullptr);
    dlg.Show();
    Pump(3);
    CGridCtrl* list = dlg.GetList();
    Click(&dlg, CVolumeProc::IDC_ADD);
    ASSERT_EQ(list->GetItemCount(), 3);
    EXPECT_EQ(list->GetSelectedItem(), 2);
    ASSERT_TRUE(EditCell(list, 2, 0, U("Гелий")));

    // Half filled: told, and the dialog stays open.
    Click(&dlg, wxID_OK);
    // Row index 2 is reported as row 3, counted from one. Nothing is written as long as a row is
    // half filled, not even the good rows.
    EXPECT_TRUE(dlg.IsShown());
    ASSERT_EQ(m_prompts.Prompts().size(), 1u);
    EXPECT_TRUE(m_prompts.Prompts()[0].text.StartsWith(U("Строка 3:")));
    EXPECT_EQ(FileBytes(path), before);

    // The density is kept as typed, with its comma and unit, and appears in the file unchanged.
    ASSERT_TRUE(EditCell(list, 2, 1, U("0,18 кг")));
    list->SelectItem(0);
    Click(&dlg, CVolumeProc::IDC_DELETE);
    Click(&dlg, CVolumeProc::IDC_ADD);  // an empty row is left out
    Click(&dlg, wxID_OK);
    EXPECT_FALSE(dlg.IsShown());
    EXPECT_EQ(FileBytes(path), cp1251::Encode(U("Метан\r\n0.717\r\nГелий\r\n0,18 кг\r\n")));
}
