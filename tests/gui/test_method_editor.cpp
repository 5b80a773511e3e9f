// The method editor in a real window: every page shows a stored method, a new
// one shows the defaults, OK writes what LoadMethod reads back, Cancel undoes
// every kind of edit, refused values, access levels, save-as, the device
// blocks, the folder test, the filter kinds, the report and group pages, help,
// and the pages alone for a chromatogram.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include <wx/button.h>
#include <wx/checklst.h>
#include <wx/combobox.h>
#include <wx/listbox.h>

#include "base/SettingsStore.h"
#include "chromatogram/ui/TalveroDoc.h"
#include "gui/ChromatogramDocFixture.h"
#include "gui/HelpPages.h"
#include "gui/MethodEditorFixture.h"
#include "method/CurrentMethod.h"
#include "method/ui/CalcPage.h"
#include "method/ui/EventsDlg.h"
#include "method/ui/MethodBlockEditors.h"
#include "method/ui/MethodPages.h"
#include "method/ui/ReportPages.h"
#include "ui/DirDialog.h"

namespace {

// The value may be left out for kinds that carry none; it is then 0.
CompEvent Event(int kind, double time, double value = 0) { return WEvents::MakeEvent(kind, time, value); }

// Takes the data behind the five editable table columns. The levels are not set, which is why the
// calculation page shows 0 of them for a filled method.
CComponent Component(const char* name, double time, double window, int reference, double index) {
    CComponent c;
    c.m_strName = U(name);
    c.m_dRetTime = time;
    c.m_dWindow = window;
    c.m_bReference = reference;
    c.m_dIndex = index;
    return c;
}

// A method with a value off its default on every page, and a detector block.
void Fill(CMethodSheet& s) {
    s.m_infoPage.m_strDescription = U("Бензины");
    s.m_infoPage.m_strComment = U("Колонка 50 м\nгелий");
    CMtdCapture& cap = s.m_capturePage;
    cap.m_fAnalysisTime = 32.5f;
    cap.m_fSampleRate = 50.0f;
    cap.m_nPassportKind = CMtdCapture::PassportLiquid;
    cap.m_bUseSaveFolder = 1;
    cap.m_strSaveFolder = U("/data/хром");
    cap.m_bFixedBounds = 1;
    cap.m_fMin = -5.0f;
    cap.m_fMax = 120.0f;
    cap.m_fDelay = 2.5f;
    cap.m_bAlarm1 = 1;
    // The first alarm is on and the second is off, but both have their seconds set. The number of
    // a switched-off alarm must still be shown and stored.
    cap.m_nAlarm1Sec = 30;
    cap.m_nAlarm2Sec = 15;
    CMtdFilteringPg& f = s.m_filteringPage;
    // Kind 3 is the one the page shows as the Gauss radio button. Its threshold field is not in
    // use for this kind, but the value is stored and expected on the page all the same.
    f.m_nFilterKind = 3;
    f.m_fWindow = 2.5f;
    f.m_fThreshold = 0.5f;
    f.m_bSubtractZero = 1;
    f.m_strZeroFile = U("/data/ноль.stg");
    CMtdPeeksPg& p = s.m_peeksPage;
    p.m_fWidth = 0.05f;
    p.m_fWidthDoubling = 10.0f;
    // A negative number is a legal value for this field and has to survive the page unchanged.
    p.m_fMaxBaseDist = -1.0f;
    p.m_fMaxRiderArea = 2.0f;
    p.m_fMarkStart = 0.5f;
    p.m_fMinHeight = 0.02f;
    p.m_fMinArea = 0.03f;
    p.m_fMaxWidth = 3.0f;
    // The two events are at 0.5 and 1 minute. The first is the one that the Cancel test deletes
    // through the events dialog.
    p.m_events.Add(Event(evMaxWidth, 0.5, 1.5));
    p.m_events.Add(Event(evForbidMarking, 1.0));
    CMtdComponents& c = s.m_calcPage;
    c.m_nCalcMethod = CalcNormSimple;
    c.m_nResponse = ResponseHeight;
    // The standard and the main substance are named by text, so both names must be among the
    // components set below; otherwise the choice list for the standard could not show it as
    // selected.
    c.m_strStandard = U("Этан");
    c.m_nRefIdentBy = RefByTime;
    c.m_bMainAsRest = 1;
    c.m_strMainSubstance = U("Метан");
    c.m_dDeadTime = 0.75;
    c.m_bNormIdentifiedOnly = 1;
    c.m_components = {Component("Метан", 1.25, 2, 1, 100), Component("Этан", 2.5, 3, 0, 200)};
    CMtdReport& r = s.m_reportPage;
    // Five sections are switched off here. The chromatogram, column, eluent and comment sections
    // are not touched and stay on by default, which is why kFilledOn lists them.
    r.m_bGeneralInfo = 0;
    r.m_bSample = 0;
    r.m_bProcedure = 0;
    r.m_bReagent = 0;
    r.m_bComponentTable = 0;
    r.m_nPictureSize = CMtdReport::Picture13x18;
    r.m_bLabelNumber = 1;
    r.m_bLabelName = 0;
    r.m_bLabelTime = 1;
    r.m_nLabelOrientation = 0;
    r.m_bGroups = 1;
    r.m_bCalibration = 1;
    // The names match the two components, and one is ticked while the other is not, so that a
    // mix-up of the ticks would be seen.
    r.m_calibList = {{U("Метан"), 1}, {U("Этан"), 0}};
    r.m_bAutoGenerate = 1;
    r.m_bAutoExport = 1;
    s.m_dopCalcPage.m_nExtraCalc = CMtdDopCalc::ExtraNormalization;
    s.m_dopCalcPage.m_bShowNotFound = 1;
    s.m_peekGroupPage.AddPair(U("Метан"), U("Г1"));
    s.m_peekGroupPage.AddPair(U("Этан"), U("Г2"));
    // Just the detector gets a block. The sheet has no instrument block, so the first test can see
    // both states of the rows on the capture page: delete offered for one, create for the others.
    EHDSettings detector;
    detector.m_mode = 1;
    s.SetDetectorSettings(detector);
}

// Stores a method of Fill under the name and loads it into the sheet; the file's bytes.
std::vector<uint8_t> StoreFilled(const wxString& name, CMethodSheet& sheet, const std::filesystem::path& file) {
    // The method is filled in a sheet of its own and reaches the caller's sheet through the file,
    // so the tests start from loaded data. The checks are EXPECT and not ASSERT, because an ASSERT
    // cannot be used in a function that returns a value.
    CMethodSheet original;
    Fill(original);
    EXPECT_TRUE(original.SaveTo(name));
    EXPECT_TRUE(sheet.LoadMethod(name));
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(ReadFileBytes(wxString::FromUTF8(file.string()), bytes));
    return bytes;
}

// The text controls of each page as a method of Fill shows them.
struct Shown {
    // An entry is found by page and control id together. The text is used for text controls; the
    // list of switches leaves it empty, since being in that list already means on.
    int page;
    int id;
    const char* text;
};
// These texts follow the numbers in Fill, printed without trailing zeros: 50.0f appears as 50 and
// 0.05f as 0.05. A value changed in Fill has to be changed here as well.
const Shown kFilledTexts[] = {
    {CMethodSheetDlg::kInfoPage, CMtdInfoPage::IDC_DESCRIPTION, "Бензины"},
    {CMethodSheetDlg::kInfoPage, CMtdInfoPage::IDC_COMMENT, "Колонка 50 м\nгелий"},
    {CMethodSheetDlg::kCapturePage, CMtdCapturePage::IDC_ANALYSIS_TIME, "32.5"},
    {CMethodSheetDlg::kCapturePage, CMtdCapturePage::IDC_SAMPLE_RATE, "50"},
    {CMethodSheetDlg::kCapturePage, CMtdCapturePage::IDC_FOLDER, "/data/хром"},
    {CMethodSheetDlg::kCapturePage, CMtdCapturePage::IDC_MAX, "120"},
    {CMethodSheetDlg::kCapturePage, CMtdCapturePage::IDC_MIN, "-5"},
    {CMethodSheetDlg::kCapturePage, CMtdCapturePage::IDC_DELAY, "2.5"},
    {CMethodSheetDlg::kCapturePage, CMtdCapturePage::IDC_ALARM1_SEC, "30"},
    {CMethodSheetDlg::kCapturePage, CMtdCapturePage::IDC_ALARM2_SEC, "15"},
    {CMethodSheetDlg::kFilteringPage, CMtdFilteringPage::IDC_WINDOW, "2.5"},
    {CMethodSheetDlg::kFilteringPage, CMtdFilteringPage::IDC_THRESHOLD, "0.5"},
    {CMethodSheetDlg::kFilteringPage, CMtdFilteringPage::IDC_ZERO_FILE, "/data/ноль.stg"},
    {CMethodSheetDlg::kPeeksPage, CMtdPeeksPage::IDC_WIDTH, "0.05"},
    {CMethodSheetDlg::kPeeksPage, CMtdPeeksPage::IDC_WIDTH_DOUBLING, "10"},
    {CMethodSheetDlg::kPeeksPage, CMtdPeeksPage::IDC_MAX_BASE_DIST, "-1"},
    {CMethodSheetDlg::kPeeksPage, CMtdPeeksPage::IDC_MAX_RIDER_AREA, "2"},
    {CMethodSheetDlg::kPeeksPage, CMtdPeeksPage::IDC_MARK_START, "0.5"},
    {CMethodSheetDlg::kPeeksPage, CMtdPeeksPage::IDC_MIN_HEIGHT, "0.02"},
    {CMethodSheetDlg::kPeeksPage, CMtdPeeksPage::IDC_MIN_AREA, "0.03"},
    {CMethodSheetDlg::kPeeksPage, CMtdPeeksPage::IDC_MAX_WIDTH, "3"},
    {CMethodSheetDlg::kCalcPage, CMtdComponentsPage::IDC_DEAD_TIME, "0.75"},
    {CMethodSheetDlg::kCalcPage, CMtdComponentsPage::IDC_LEVELS, "0"},
};
// The check boxes and radio buttons that are on for such a method; the
// others of the same pages are off.
const Shown kFilledOn[] = {
    {CMethodSheetDlg::kCapturePage, CMtdCapturePage::IDC_LIQUID, ""},
    {CMethodSheetDlg::kCapturePage, CMtdCapturePage::IDC_USE_FOLDER, ""},
    {CMethodSheetDlg::kCapturePage, CMtdCapturePage::IDC_FIXED_BOUNDS, ""},
    {CMethodSheetDlg::kCapturePage, CMtdCapturePage::IDC_ALARM1, ""},
    {CMethodSheetDlg::kFilteringPage, CMtdFilteringPage::IDC_GAUSS, ""},
    {CMethodSheetDlg::kFilteringPage, CMtdFilteringPage::IDC_SUBTRACT, ""},
    {CMethodSheetDlg::kCalcPage, CMtdComponentsPage::IDC_MAIN_AS_REST, ""},
    {CMethodSheetDlg::kCalcPage, CMtdComponentsPage::IDC_NORM_IDENTIFIED, ""},
    {CMethodSheetDlg::kReportPage, CMtdReportPage::IDC_CHROMATOGRAM, ""},
    {CMethodSheetDlg::kReportPage, CMtdReportPage::IDC_COLUMN, ""},
    {CMethodSheetDlg::kReportPage, CMtdReportPage::IDC_ELUENT, ""},
    {CMethodSheetDlg::kReportPage, CMtdReportPage::IDC_COMMENT, ""},
    {CMethodSheetDlg::kReportPage, CMtdReportPage::IDC_PICTURE_13X18, ""},
    {CMethodSheetDlg::kReportPage, CMtdReportPage::IDC_LABEL_NUMBER, ""},
    {CMethodSheetDlg::kReportPage, CMtdReportPage::IDC_LABEL_TIME, ""},
    {CMethodSheetDlg::kReportPage, CMtdReportPage::IDC_HORIZONTAL, ""},
    {CMethodSheetDlg::kReportPage, CMtdReportPage::IDC_GROUPS, ""},
    {CMethodSheetDlg::kReportPage, CMtdReportPage::IDC_CALIBRATION, ""},
    {CMethodSheetDlg::kReportPage, CMtdReportPage::IDC_AUTO_GENERATE, ""},
    {CMethodSheetDlg::kReportPage, CMtdReportPage::IDC_AUTO_EXPORT, ""},
    {CMethodSheetDlg::kDopCalcPage, CMtdDopCalcPage::IDC_NORMALIZATION, ""},
    {CMethodSheetDlg::kDopCalcPage, CMtdDopCalcPage::IDC_SHOW_NOT_FOUND, ""},
};

bool IsOn(wxWindow* page, int id) {
    wxWindow* w = page->FindWindow(id);
    if (auto* check = dynamic_cast<wxCheckBox*>(w)) return check->GetValue();
    if (auto* radio = dynamic_cast<wxRadioButton*>(w)) return radio->GetValue();
    // Reached when the id is not found or belongs to another sort of control, since the casts then
    // give null. The failure is recorded with the id and the test goes on.
    ADD_FAILURE() << id;
    return false;
}

// Every check box and radio button of a page, with whether Fill turned it on.
std::vector<std::pair<int, bool>> Switches(wxWindow* page, int index) {
    std::vector<std::pair<int, bool>> all;
    // The lambda calls itself for the children, which is why it is a named std::function captured
    // by reference; with auto it could not refer to itself in its own initialiser.
    std::function<void(wxWindow*)> walk = [&](wxWindow* w) {
        for (wxWindow* child : w->GetChildren()) {
            if (dynamic_cast<wxCheckBox*>(child) || dynamic_cast<wxRadioButton*>(child)) {
                // Hidden switches are left out, as the user cannot see their state. IsShown tells
                // about the control itself and not about its parents, so a switch on a page that
                // is not in front still counts.
                if (!child->IsShown()) continue;
                bool on = false;
                // The page is compared along with the id, so an entry for one page cannot turn on
                // the expectation for a control of another page.
                for (const Shown& s : kFilledOn) on = on || (s.page == index && s.id == child->GetId());
                all.push_back({child->GetId(), on});
            }
            walk(child);
        }
    };
    walk(page);
    return all;
}

}  // namespace

TEST_F(MethodEditorTest, AStoredMethodShowsOnEveryPageAndOkWritesItBackUnchanged) {
    CMethodSheet sheet;
    // The bytes of the stored file are kept, so that the file written by OK can be compared as a
    // whole, including data that no control shows.
    const std::vector<uint8_t> before = StoreFilled(U("Полный"), sheet, MethodFile(U("Полный")));
    const int result = Edit(sheet, [&](CMethodSheetDlg& dlg) {
        EXPECT_EQ(dlg.GetTitle(), U("Метод Полный"));
        EXPECT_EQ(dlg.GetPageCount(), 8u);
        for (int page = 0; page < CMethodSheetDlg::kPageCount; ++page) {
            wxWindow* shown = Show(dlg, page);
            // The table covers all pages, so the loop picks the entries of the page just shown.
            // Pages without an entry are still opened, which makes them fill their controls.
            for (const Shown& s : kFilledTexts)
                if (s.page == page) EXPECT_EQ(TextOf(shown, s.id), U(s.text)) << page << " " << s.id;
            // The switches are collected from the page itself, so one that is on without being
            // listed in kFilledOn fails too.
            for (const auto& [id, on] : Switches(shown, page)) EXPECT_EQ(IsOn(shown, id), on) << page << " " << id;
        }
        // The lists and tables.
        wxWindow* calc = dlg.GetPage(CMethodSheetDlg::kCalcPage);
        EXPECT_EQ(CtrlOf<wxChoice>(calc, CMtdComponentsPage::IDC_CALC_METHOD)->GetSelection(), CalcNormSimple);
        // The method has ResponseHeight, which is the first entry of the list.
        EXPECT_EQ(CtrlOf<wxChoice>(calc, CMtdComponentsPage::IDC_RESPONSE)->GetSelection(), 0);
        EXPECT_EQ(CtrlOf<wxChoice>(calc, CMtdComponentsPage::IDC_STANDARD)->GetStringSelection(), U("Этан"));
        EXPECT_EQ(CtrlOf<wxChoice>(calc, CMtdComponentsPage::IDC_REF_IDENT)->GetSelection(), RefByTime);
        EXPECT_EQ(CtrlOf<wxComboBox>(calc, CMtdComponentsPage::IDC_MAIN_SUBSTANCE)->GetValue(), U("Метан"));
        CGridCtrl* table = dynamic_cast<CMtdComponentsPage*>(calc)->GetList();
        ASSERT_EQ(table->GetItemCount(), 2);
        // The expected row in column order: number, name, time, window, reference and index. The
        // reference mark is shown as a word, and the numbers have a decimal point.
        const char* row0[] = {"1", "Метан", "1.25", "2", "Да", "100"};
        for (int col = 0; col < 6; ++col) EXPECT_EQ(table->GetItemText(0, col), U(row0[col])) << col;
        EXPECT_EQ(table->GetItemText(1, 4), U("Нет"));
        wxCheckListBox* calib = dynamic_cast<CMtdReportPage*>(dlg.GetPage(CMethodSheetDlg::kReportPage))->GetCalibList();
        ASSERT_EQ(calib->GetCount(), 2u);
        EXPECT_TRUE(calib->IsChecked(0));
        EXPECT_FALSE(calib->IsChecked(1));
        CGridCtrl* groups = dynamic_cast<CMtdPeekGroupPage*>(dlg.GetPage(CMethodSheetDlg::kPeekGroupPage))->GetList();
        ASSERT_EQ(groups->GetItemCount(), 2);
        EXPECT_EQ(groups->GetItemText(1, 0) + "/" + groups->GetItemText(1, 1), U("Этан/Г2"));
        // The detector row offers editing and deletion, the instrument rows creation.
        wxWindow* capture = Show(dlg, CMethodSheetDlg::kCapturePage);
        EXPECT_TRUE(capture->FindWindow(CMtdCapturePage::IDC_EHD_DELETE)->IsShown());
        EXPECT_FALSE(capture->FindWindow(CMtdCapturePage::IDC_EHD_CREATE)->IsShown());
        EXPECT_TRUE(capture->FindWindow(CMtdCapturePage::IDC_GC_CREATE)->IsShown());
        EXPECT_FALSE(capture->FindWindow(CMtdCapturePage::IDC_GC2_DELETE)->IsShown());
        // Nothing was edited, but showing the pages makes the editor read the controls back. If a
        // value lost digits on its way through a text field, the byte comparison below would fail.
        Click(&dlg, wxID_OK);
    });
    EXPECT_EQ(result, CMethodSheet::ResultSaved);
    EXPECT_EQ(Bytes(U("Полный")), before);
    // Neither the page changes nor the save may ask or report anything at the access level the
    // test runs with.
    EXPECT_TRUE(m_prompts.Prompts().empty());
}

TEST_F(MethodEditorTest, ANewSheetShowsTheDefaults) {
    CMethodSheet sheet;
    const int result = Edit(sheet, [&](CMethodSheetDlg& dlg) {
        EXPECT_EQ(dlg.GetTitle(), U("Метод"));
        const Shown texts[] = {
            {CMethodSheetDlg::kInfoPage, CMtdInfoPage::IDC_DESCRIPTION, ""},
            {CMethodSheetDlg::kCapturePage, CMtdCapturePage::IDC_ANALYSIS_TIME, "30"},
            {CMethodSheetDlg::kCapturePage, CMtdCapturePage::IDC_SAMPLE_RATE, "20"},
            {CMethodSheetDlg::kCapturePage, CMtdCapturePage::IDC_DELAY, "0"},
            {CMethodSheetDlg::kFilteringPage, CMtdFilteringPage::IDC_WINDOW, "1"},
            {CMethodSheetDlg::kFilteringPage, CMtdFilteringPage::IDC_THRESHOLD, "0.1"},
            {CMethodSheetDlg::kPeeksPage, CMtdPeeksPage::IDC_WIDTH, "0.1"},
            {CMethodSheetDlg::kPeeksPage, CMtdPeeksPage::IDC_WIDTH_DOUBLING, "0"},
            {CMethodSheetDlg::kPeeksPage, CMtdPeeksPage::IDC_MAX_BASE_DIST, "0"},
            {CMethodSheetDlg::kPeeksPage, CMtdPeeksPage::IDC_MAX_RIDER_AREA, "0"},
            {CMethodSheetDlg::kPeeksPage, CMtdPeeksPage::IDC_MARK_START, "0.1"},
            {CMethodSheetDlg::kPeeksPage, CMtdPeeksPage::IDC_MIN_HEIGHT, "0.01"},
            {CMethodSheetDlg::kPeeksPage, CMtdPeeksPage::IDC_MIN_AREA, "0.01"},
            {CMethodSheetDlg::kPeeksPage, CMtdPeeksPage::IDC_MAX_WIDTH, "5"},
        };
        for (const Shown& s : texts) EXPECT_EQ(TextOf(Show(dlg, s.page), s.id), U(s.text)) << s.id;
        wxWindow* capture = Show(dlg, CMethodSheetDlg::kCapturePage);
        // The method's own folder starts as the user's data folder.
        EXPECT_EQ(TextOf(capture, CMtdCapturePage::IDC_FOLDER), GetUserDataFolder(false));
        // Gas is the default passport kind; the fields that depend on a switch are checked below
        // as disabled, because their switches start off.
        EXPECT_TRUE(RadioOf(capture, CMtdCapturePage::IDC_GAS));
        for (int id : {CMtdCapturePage::IDC_USE_FOLDER, CMtdCapturePage::IDC_FIXED_BOUNDS, CMtdCapturePage::IDC_ALARM1,
                       CMtdCapturePage::IDC_ALARM2})
            EXPECT_FALSE(CheckedOf(capture, id)) << id;
        // The bounds, the seconds and the folder each belong to one of the switches above. They
        // may show a value, but it cannot be edited until the switch is on.
        for (int id : {CMtdCapturePage::IDC_MAX, CMtdCapturePage::IDC_MIN, CMtdCapturePage::IDC_ALARM1_SEC,
                       CMtdCapturePage::IDC_ALARM2_SEC, CMtdCapturePage::IDC_FOLDER})
            EXPECT_FALSE(EnabledOf(capture, id)) << id;
        wxWindow* filtering = Show(dlg, CMethodSheetDlg::kFilteringPage);
        EXPECT_TRUE(RadioOf(filtering, CMtdFilteringPage::IDC_NONE));
        EXPECT_FALSE(CheckedOf(filtering, CMtdFilteringPage::IDC_SUBTRACT));
        // The control for outliers exists on the page but is hidden for a new method.
        EXPECT_FALSE(filtering->FindWindow(CMtdFilteringPage::IDC_OUTLIERS)->IsShown());
        auto* calc = Show<CMtdComponentsPage>(dlg, CMethodSheetDlg::kCalcPage);
        EXPECT_EQ(CtrlOf<wxChoice>(calc, CMtdComponentsPage::IDC_CALC_METHOD)->GetSelection(), CalcNormSimple);
        EXPECT_EQ(CtrlOf<wxChoice>(calc, CMtdComponentsPage::IDC_RESPONSE)->GetSelection(), ResponseArea);
        EXPECT_EQ(calc->GetList()->GetItemCount(), 0);
        // The table is empty, so there is nothing the delete button could act on.
        EXPECT_FALSE(EnabledOf(calc, CMtdComponentsPage::IDC_DELETE));
        wxWindow* report = Show(dlg, CMethodSheetDlg::kReportPage);
        for (const auto& [id, on] : std::vector<std::pair<int, bool>>{{CMtdReportPage::IDC_GENERAL, true},
                                                                    {CMtdReportPage::IDC_TABLE, true},
                                                                    {CMtdReportPage::IDC_PICTURE_6X8, true},
                                                                    {CMtdReportPage::IDC_LABEL_NAME, true},
                                                                    {CMtdReportPage::IDC_VERTICAL, true},
                                                                    {CMtdReportPage::IDC_LABEL_NUMBER, false},
                                                                    {CMtdReportPage::IDC_GROUPS, false},
                                                                    {CMtdReportPage::IDC_AUTO_PRINT, false}})
            EXPECT_EQ(IsOn(report, id), on) << id;
        EXPECT_TRUE(RadioOf(Show(dlg, CMethodSheetDlg::kDopCalcPage), CMtdDopCalcPage::IDC_NONE));
        Click(&dlg, wxID_CANCEL);
    });
    EXPECT_EQ(result, CMethodSheet::ResultCancelled);
    // Opening and cancelling a new method must not leave a file behind in the methods folder.
    EXPECT_TRUE(Files().empty());
}

TEST_F(MethodEditorTest, EditsOnSeveralPagesAreWrittenByOk) {
    CMethodSheet sheet;
    StoreFilled(U("Метод"), sheet, MethodFile(U("Метод")));
    const int result = Edit(sheet, [&](CMethodSheetDlg& dlg) {
        // Each Show leaves the page before it, which makes that page hand over its values. The
        // edits therefore reach the sheet along the way, and the last page is left for the save.
        Type(Show(dlg, CMethodSheetDlg::kInfoPage), CMtdInfoPage::IDC_DESCRIPTION, U("Новое описание"));
        wxWindow* capture = Show(dlg, CMethodSheetDlg::kCapturePage);
        Type(capture, CMtdCapturePage::IDC_DELAY, "4.25");
        ChooseRadio(capture, CMtdCapturePage::IDC_GAS);
        ChooseRadio(Show(dlg, CMethodSheetDlg::kFilteringPage), CMtdFilteringPage::IDC_MEDIAN);
        Type(Show(dlg, CMethodSheetDlg::kPeeksPage), CMtdPeeksPage::IDC_MIN_AREA, "0.5");
        auto* calc = Show<CMtdComponentsPage>(dlg, CMethodSheetDlg::kCalcPage);
        EXPECT_TRUE(EditCell(calc->GetList(), 1, CMtdComponentsPage::ColTime, "3.75"));
        ChooseItem(calc, CMtdComponentsPage::IDC_RESPONSE, ResponseArea);
        Toggle(Show(dlg, CMethodSheetDlg::kReportPage), CMtdReportPage::IDC_SAMPLE);
        ChooseRadio(Show(dlg, CMethodSheetDlg::kDopCalcPage), CMtdDopCalcPage::IDC_ALCOHOLS);
        // The shown page's values are taken by the save itself.
        Click(&dlg, wxID_OK);
    });
    EXPECT_EQ(result, CMethodSheet::ResultSaved);
    CMethodSheet read;
    ASSERT_TRUE(read.LoadMethod(U("Метод")));
    // The expected method is built by the same Fill plus the same edits. Most pages are compared
    // as a whole, so an edit that changes a neighbouring field fails the test.
    CMethodSheet expected;
    Fill(expected);
    expected.m_infoPage.m_strDescription = U("Новое описание");
    expected.m_capturePage.m_fDelay = 4.25f;
    expected.m_capturePage.m_nPassportKind = CMtdCapture::PassportGas;
    // The median button stands for filter kind 1.
    expected.m_filteringPage.m_nFilterKind = 1;
    expected.m_peeksPage.m_fMinArea = 0.5f;
    expected.m_calcPage.m_components[1].m_dRetTime = 3.75;
    expected.m_calcPage.m_nResponse = ResponseArea;
    // Fill had switched this section off, so one toggle turns it on.
    expected.m_reportPage.m_bSample = 1;
    expected.m_dopCalcPage.m_nExtraCalc = CMtdDopCalc::ExtraAlcohols;
    EXPECT_EQ(read.m_infoPage, expected.m_infoPage);
    EXPECT_EQ(read.m_capturePage, expected.m_capturePage);
    EXPECT_EQ(read.m_filteringPage, expected.m_filteringPage);
    EXPECT_EQ(read.m_peeksPage, expected.m_peeksPage);
    // Of the calculation page the two edited fields are compared.
    EXPECT_EQ(read.m_calcPage.m_nResponse, ResponseArea);
    EXPECT_EQ(read.m_calcPage.m_components[1].m_dRetTime, 3.75);
    EXPECT_EQ(read.m_reportPage, expected.m_reportPage);
    EXPECT_EQ(read.m_dopCalcPage, expected.m_dopCalcPage);
}

TEST_F(MethodEditorTest, CancelLeavesFileAndSheetAsTheyWere) {
    CMethodSheet sheet;
    const std::vector<uint8_t> before = StoreFilled(U("Метод"), sheet, MethodFile(U("Метод")));
    // Both answers are set up before the editor opens. The chooser appears when a component is
    // added, the events dialog when its button is clicked, and both are counted at the end to
    // prove that the edits did take place.
    CWhenModal<CParamInput> name([](CParamInput& d) {
        d.GetNameList()->ChangeValue(U("Пропан"));
        Click(&d, wxID_OK);
    });
    CWhenModal<CEventsDlg> events([](CEventsDlg& d) {
        // This dialog opens from within the events dialog, so its answer is created inside that
        // handler and lives just as long as it.
        CWhenModal<AddEvent> add([](AddEvent& a) {
            Type(&a, AddEvent::IDC_START, "7");
            Click(&a, wxID_OK);
        });
        d.OnAdd();
        // The first line is the event at 0.5 minutes, one of the stored ones. The list thus loses
        // an old event and gains a new one, and its OK means that Cancel of the whole editor must
        // undo both.
        d.GetList()->SetSelection(0);
        d.OnDelete();
        Click(&d, wxID_OK);
    });
    const int result = Edit(sheet, [&](CMethodSheetDlg& dlg) {
        Type(Show(dlg, CMethodSheetDlg::kInfoPage), CMtdInfoPage::IDC_COMMENT, U("другой"));
        Type(Show(dlg, CMethodSheetDlg::kPeeksPage), CMtdPeeksPage::IDC_WIDTH, "0.2");
        Click(dlg.GetPage(CMethodSheetDlg::kPeeksPage), CMtdPeeksPage::IDC_EVENTS);
        auto* calc = Show<CMtdComponentsPage>(dlg, CMethodSheetDlg::kCalcPage);
        // The component is added before the star edit, so the star entered in row 0 fills the new
        // row too and changes the windows of the stored components.
        calc->OnAdd();
        EXPECT_TRUE(EditCell(calc->GetList(), 0, CMtdComponentsPage::ColWindow, "*9"));
        calc->GetList()->EditCell(1, CMtdComponentsPage::ColReference);
        ChooseItem(calc, CMtdComponentsPage::IDC_CALC_METHOD, CalcAbsClassic);
        // This deletes the detector block that Fill made. Cancel has to bring back a whole block,
        // not just single values.
        Click(Show(dlg, CMethodSheetDlg::kCapturePage), CMtdCapturePage::IDC_EHD_DELETE);
        auto* groups = Show<CMtdPeekGroupPage>(dlg, CMethodSheetDlg::kPeekGroupPage);
        groups->GetList()->SelectItem(0);
        groups->OnDelete();
        Click(&dlg, wxID_CANCEL);
    });
    EXPECT_EQ(result, CMethodSheet::ResultCancelled);
    EXPECT_EQ(name.Runs(), 1);
    EXPECT_EQ(events.Runs(), 1);
    EXPECT_EQ(Bytes(U("Метод")), before);
    // The sheet holds the method as it was opened: written out, it is the same file.
    ASSERT_TRUE(sheet.SaveTo(U("Снова")));
    // The second file has another name but must have the same bytes, so the comparison covers
    // everything that is stored, the detector block and the groups included.
    EXPECT_EQ(Bytes(U("Снова")), before);
    CMethodSheet original;
    Fill(original);
    // The events were changed by a dialog of their own that was closed with OK, so they are also
    // compared directly with a freshly filled method.
    EXPECT_EQ(sheet.m_peeksPage.m_events.GetEvents(), original.m_peeksPage.m_events.GetEvents());
}

TEST_F(MethodEditorTest, RefusedValuesKeepTheirPage) {
    // Several pairs sit on either side of a limit: 3000.5 minutes is refused and 3000 accepted,
    // 600.5 and 600, 240.5 and 240, 0.5 and 1. The others try a fraction where whole seconds are
    // needed, a wrong sign, and text that is no number.
    const struct {
        int page, id;
        const char* bad;
        const char* good;
    } cases[] = {
        {CMethodSheetDlg::kCapturePage, CMtdCapturePage::IDC_ANALYSIS_TIME, "3000.5", "3000"},
        {CMethodSheetDlg::kCapturePage, CMtdCapturePage::IDC_SAMPLE_RATE, "0.5", "1"},
        {CMethodSheetDlg::kCapturePage, CMtdCapturePage::IDC_DELAY, "-1", "3000"},
        {CMethodSheetDlg::kCapturePage, CMtdCapturePage::IDC_ALARM1_SEC, "1.5", "90"},
        {CMethodSheetDlg::kFilteringPage, CMtdFilteringPage::IDC_WINDOW, "600.5", "600"},
        {CMethodSheetDlg::kPeeksPage, CMtdPeeksPage::IDC_MARK_START, "240.5", "240"},
        {CMethodSheetDlg::kPeeksPage, CMtdPeeksPage::IDC_WIDTH, "-0.1", "0"},
        {CMethodSheetDlg::kPeeksPage, CMtdPeeksPage::IDC_MAX_BASE_DIST, "x", "-2"},
        {CMethodSheetDlg::kCalcPage, CMtdComponentsPage::IDC_DEAD_TIME, "мин", "1.5"},
    };
    CMethodSheet sheet;
    Edit(sheet, [&](CMethodSheetDlg& dlg) {
        for (const auto& c : cases) {
            // Any page other than the tested one will do as the place to go; the first is used
            // unless it is the tested page itself.
            const int other = c.page == 0 ? 1 : 0;
            wxWindow* page = Show(dlg, c.page);
            // The messages are cleared for each case, so the count below belongs to this value
            // alone.
            m_prompts.Clear();
            Type(page, c.id, U(c.bad));
            // Leaving the page is what triggers the check. The refused value must keep the book on
            // its page, with exactly one message.
            Show(dlg, other);
            EXPECT_EQ(dlg.GetBookCtrl()->GetSelection(), c.page) << c.bad;
            ASSERT_EQ(m_prompts.Prompts().size(), 1u) << c.bad;
            // The good value has to be typed over the refused one before the next attempt to
            // leave. It also cleans the page up for the next case.
            Type(page, c.id, U(c.good));
            Show(dlg, other);
            EXPECT_EQ(dlg.GetBookCtrl()->GetSelection(), other) << c.good;
        }
        Click(&dlg, wxID_CANCEL);
    });
    // This one message is from the last case; had Cancel checked the page again, there could be
    // more.
    EXPECT_EQ(m_prompts.Prompts().size(), 1u);
}

TEST_F(MethodEditorTest, TimeAndRateAreTakenWhileTyped) {
    CMethodSheet sheet;
    Edit(sheet, [&](CMethodSheetDlg& dlg) {
        wxWindow* capture = Show(dlg, CMethodSheetDlg::kCapturePage);
        // SetValue sends the same text event as typing, unlike ChangeValue, so the page sees the
        // change while it is still in front. The sheet must have the value without a page change
        // or a save.
        CtrlOf<wxTextCtrl>(capture, CMtdCapturePage::IDC_ANALYSIS_TIME)->SetValue("45");
        Pump(5);
        EXPECT_EQ(sheet.m_capturePage.m_fAnalysisTime, 45.0f);
        EXPECT_TRUE(m_prompts.Prompts().empty());
        CtrlOf<wxTextCtrl>(capture, CMtdCapturePage::IDC_SAMPLE_RATE)->SetValue("250");
        Pump(5);
        // 250 is above the limit of 200, so the message comes at once and the sheet keeps the
        // default rate of 20. The text stays for the user to correct, and 25 is then taken.
        ASSERT_EQ(m_prompts.Prompts().size(), 1u);
        EXPECT_EQ(m_prompts.Prompts()[0].text, U("Введите число от 1 до 200."));
        EXPECT_EQ(sheet.m_capturePage.m_fSampleRate, 20.0f);
        CtrlOf<wxTextCtrl>(capture, CMtdCapturePage::IDC_SAMPLE_RATE)->SetValue("25");
        Pump(5);
        EXPECT_EQ(sheet.m_capturePage.m_fSampleRate, 25.0f);
        Click(&dlg, wxID_CANCEL);
    });
    EXPECT_EQ(sheet.m_capturePage.m_fAnalysisTime, 30.0f);  // Cancel undid it
}

TEST_F(MethodEditorTest, AccessLevelsDecideWhetherOkSaves) {
    CMethodSheet original;
    ASSERT_TRUE(original.SaveTo(U("Метод")));
    // An answer of 0 means that no answer is queued, as no question is expected. With level 1 the
    // save depends on the answer; levels 2 and 5 save without asking, and level 0 does not save at
    // all.
    const struct {
        int level;
        int answer;  // to "Сохранить метод?"
        int result;
        bool written;
    } cases[] = {
        {0, 0, CMethodSheet::ResultCancelled, false},
        {1, IDNO, CMethodSheet::ResultCancelled, false},
        {1, IDYES, CMethodSheet::ResultSaved, true},
        {2, 0, CMethodSheet::ResultSaved, true},
        {5, 0, CMethodSheet::ResultSaved, true},
    };
    for (const auto& c : cases) {
        GetProgrammSetup().SetAccessLevel(c.level);
        m_prompts.Clear();
        if (c.answer) m_prompts.Queue(c.answer);
        CMethodSheet sheet;
        // A fresh sheet is loaded for each case, so a description typed at one level is not
        // carried over to the next.
        ASSERT_TRUE(sheet.LoadMethod(U("Метод")));
        const int result = Edit(sheet, [&](CMethodSheetDlg& dlg) {
            EXPECT_EQ(EnabledOf(&dlg, wxID_OK), c.level != 0) << c.level;
            // The OK button is not the default button, so Enter pressed in a field does not save
            // the method by way of it.
            EXPECT_NE(dlg.GetDefaultItem(), dlg.FindWindow(wxID_OK));
            EXPECT_EQ(dlg.FindWindow(CMethodSheetDlg::ID_SAVE_AS)->GetLabel(), U("Записать как"));
            // Saving under another name is offered at every level tried here, even at level 0,
            // where OK is disabled.
            EXPECT_TRUE(EnabledOf(&dlg, CMethodSheetDlg::ID_SAVE_AS));
            Type(Show(dlg, CMethodSheetDlg::kInfoPage), CMtdInfoPage::IDC_DESCRIPTION, U("уровень"));
            Click(&dlg, wxID_OK);  // also where the button is disabled, as Enter would
        });
        EXPECT_EQ(result, c.result) << c.level;
        CMethodSheet read;
        ASSERT_TRUE(read.LoadMethod(U("Метод")));
        EXPECT_EQ(read.m_infoPage.m_strDescription == U("уровень"), c.written) << c.level;
        // After a save the file contains the edited description. The original is written back, so
        // that the next case again sees by the description whether its own OK wrote anything.
        if (c.written) ASSERT_TRUE(original.SaveTo(U("Метод")));
        if (c.level == 0) {
            ASSERT_EQ(m_prompts.Prompts().size(), 1u);
            EXPECT_EQ(m_prompts.Prompts()[0].text, U("Ваш уровень доступа \"Начинающий\" не позволяет вам сохранять метод"));
        }
        if (c.level == 1) {
            ASSERT_EQ(m_prompts.Prompts().size(), 1u);
            EXPECT_EQ(m_prompts.Prompts()[0].text, U("Сохранить метод?"));
            // MB_DEFBUTTON2 makes No the default answer, so a hasty Enter does not overwrite the
            // method.
            EXPECT_EQ(m_prompts.Prompts()[0].style, unsigned(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));
        }
    }
}

TEST_F(MethodEditorTest, ANewMethodStaysOpenUntilItHasAName) {
    CMethodSheet sheet;
    // The empty first path stands for a save dialog that was cancelled. The second names a file in
    // another folder, to see which part of the path is used.
    m_saveAsPaths = {wxString(), m_dir.File("elsewhere/Новый метод.mtd")};
    const int result = Edit(sheet, [&](CMethodSheetDlg& dlg) {
        Type(Show(dlg, CMethodSheetDlg::kInfoPage), CMtdInfoPage::IDC_DESCRIPTION, U("первый"));
        Click(&dlg, wxID_OK);  // the name is not given: the editor stays with its values
        EXPECT_TRUE(dlg.IsModal());
        EXPECT_TRUE(Files().empty());
        EXPECT_EQ(TextOf(dlg.GetPage(0), CMtdInfoPage::IDC_DESCRIPTION), U("первый"));
        // The second click finds the values typed before the first one still in place; the
        // description read from the file at the end confirms that they were saved.
        Click(&dlg, wxID_OK);
    });
    EXPECT_EQ(result, CMethodSheet::ResultSavedAs);
    ASSERT_EQ(m_asked.size(), 2u);
    // The save dialog is offered the methods folder as the place to start.
    EXPECT_EQ(m_asked[0].first, m_dir.File("methods"));
    // Whatever folder was browsed to, the method lands in the methods folder.
    EXPECT_EQ(Files(), std::vector<std::string>{"Новый метод.mtd"});
    // The method takes its name from the file name without the extension, and that is also the
    // name by which it is loaded.
    EXPECT_EQ(sheet.m_strName, U("Новый метод"));
    CMethodSheet read;
    ASSERT_TRUE(read.LoadMethod(U("Новый метод")));
    EXPECT_EQ(read.m_infoPage.m_strDescription, U("первый"));
}

TEST_F(MethodEditorTest, SaveAsThenCancelKeepsWhatWasSavedAndReportsTheNewName) {
    CMethodSheet original;
    ASSERT_TRUE(original.SaveTo(U("Старый")));
    CMethodSheet sheet;
    ASSERT_TRUE(sheet.LoadMethod(U("Старый")));
    // This folder is used for nothing but its last part. The file goes to the methods folder as
    // Новый, and the end of the test checks that nothing was written to the given place.
    m_saveAsPaths = {U("/tmp/где-то/Новый.mtd")};
    wxString caption;
    const int result = Edit(sheet, [&](CMethodSheetDlg& dlg) {
        Type(Show(dlg, CMethodSheetDlg::kInfoPage), CMtdInfoPage::IDC_DESCRIPTION, U("сохранено"));
        Click(&dlg, CMethodSheetDlg::ID_SAVE_AS);
        caption = dlg.GetTitle();
        // This edit comes after the save. Switching to the capture page makes the info page hand
        // it over to the sheet, so Cancel really has something to undo.
        Type(dlg.GetPage(0), CMtdInfoPage::IDC_COMMENT, U("не сохранено"));
        Show(dlg, CMethodSheetDlg::kCapturePage);
        Click(&dlg, wxID_CANCEL);
    });
    // The dialog was closed with Cancel, but the result still reports the save, so that the caller
    // learns that the sheet now stands for another method.
    EXPECT_EQ(result, CMethodSheet::ResultSavedAs);
    ASSERT_EQ(m_asked.size(), 1u);
    // The old name is proposed in the save dialog.
    EXPECT_EQ(m_asked[0].second, U("Старый"));
    EXPECT_EQ(caption, U("Метод Новый"));
    EXPECT_EQ(sheet.GetCaption(), U("Метод Новый"));
    EXPECT_EQ(sheet.m_strName, U("Новый"));
    // Cancel goes back to the state at the last save and not to the one at opening: the saved
    // description stays, the later comment is gone.
    EXPECT_EQ(sheet.m_infoPage.m_strDescription, U("сохранено"));
    EXPECT_TRUE(sheet.m_infoPage.m_strComment.empty());
    EXPECT_FALSE(std::filesystem::exists("/tmp/где-то/Новый.mtd"));
    CMethodSheet read;
    ASSERT_TRUE(read.LoadMethod(U("Новый")));
    EXPECT_EQ(read.m_infoPage.m_strDescription, U("сохранено"));
}

TEST_F(MethodEditorTest, BlocksAreCreatedEditedAndDeletedThroughTheirEditors) {
    int instrumentRuns = 0;
    bool confirm = true;
    // The real editors are replaced by functions that change one value and return at once. The old
    // ones are kept and put back at the end, because the replacements refer to locals of this
    // test.
    const InstrumentBlockEditor oldInstrument =
        SetInstrumentBlockEditor([&](wxWindow*, CQuarlenSettings& s) {
            ++instrumentRuns;
            s.GetCm().m_progHold[0] = 40.0f;  // a 40 min programme: the method's 30 min are lengthened
            // The flag is captured by reference, so the script can decide before each click
            // whether the editor is confirmed or cancelled.
            return confirm;
        });
    const DetectorBlockEditor oldDetector = SetDetectorBlockEditor([](wxWindow*, EHDSettings& s) {
        s.m_mode = 2;
        return true;
    });
    CMethodSheet sheet;
    Edit(sheet, [&](CMethodSheetDlg& dlg) {
        wxWindow* capture = Show(dlg, CMethodSheetDlg::kCapturePage);
        const auto shown = [&](int id) { return capture->FindWindow(id)->IsShown(); };
        confirm = false;  // a cancelled new block is not made
        // The editor did run and did change its settings, but its result is false, so the sheet
        // must still have no block.
        Click(capture, CMtdCapturePage::IDC_GC2_CREATE);
        EXPECT_EQ(sheet.GetDeviceSettings(), nullptr);
        confirm = true;
        Click(capture, CMtdCapturePage::IDC_GC_CREATE);
        ASSERT_NE(sheet.GetDeviceSettings(), nullptr);
        EXPECT_EQ(sheet.GetDeviceSettings()->GetCm().m_progHold[0], 40.0f);
        // There is one instrument block, and both rows stand for it. Made through the first row,
        // it must be offered for editing and deletion in the second one too.
        for (int id : {CMtdCapturePage::IDC_GC_EDIT, CMtdCapturePage::IDC_GC_DELETE, CMtdCapturePage::IDC_GC2_EDIT,
                       CMtdCapturePage::IDC_GC2_DELETE})
            EXPECT_TRUE(shown(id)) << id;
        EXPECT_FALSE(shown(CMtdCapturePage::IDC_GC_CREATE));
        EXPECT_FALSE(shown(CMtdCapturePage::IDC_GC2_CREATE));
        Click(capture, CMtdCapturePage::IDC_GC2_EDIT);  // edits the one block in place
        // The three runs are the cancelled creation, the confirmed one and this edit.
        EXPECT_EQ(instrumentRuns, 3);
        Click(capture, CMtdCapturePage::IDC_EHD_CREATE);
        ASSERT_NE(sheet.GetEHDSettings(), nullptr);
        // The detector block is separate from the instrument block; its mode 2 comes from the
        // replaced detector editor above.
        EXPECT_EQ(sheet.GetEHDSettings()->m_mode, 2);
        // Deleting through the second row removes the block made through the first one, so both
        // rows return to offering creation, while the detector block stays as it is.
        Click(capture, CMtdCapturePage::IDC_GC2_DELETE);
        EXPECT_EQ(sheet.GetDeviceSettings(), nullptr);
        for (int id : {CMtdCapturePage::IDC_GC_CREATE, CMtdCapturePage::IDC_GC2_CREATE}) EXPECT_TRUE(shown(id)) << id;
        for (int id : {CMtdCapturePage::IDC_GC_EDIT, CMtdCapturePage::IDC_GC_DELETE, CMtdCapturePage::IDC_GC2_EDIT,
                       CMtdCapturePage::IDC_GC2_DELETE, CMtdCapturePage::IDC_GC_PICTURE})
            EXPECT_FALSE(shown(id)) << id;
        EXPECT_TRUE(shown(CMtdCapturePage::IDC_EHD_DELETE));
        // The instrument block is made again, so that the file saved next has both blocks to read
        // back.
        Click(capture, CMtdCapturePage::IDC_GC_CREATE);
        m_saveAsPaths = {U("Блоки.mtd")};
        Click(&dlg, wxID_OK);
    });
    // The saved method has both blocks; the analysis time took the programme's.
    CMethodSheet read;
    ASSERT_TRUE(read.LoadMethod(U("Блоки")));
    ASSERT_NE(read.GetDeviceSettings(), nullptr);
    ASSERT_NE(read.GetEHDSettings(), nullptr);
    EXPECT_EQ(read.GetEHDSettings()->m_mode, 2);
    // The programme holds for 40 minutes, longer than the default analysis time of 30, so the
    // method was lengthened to 40.
    EXPECT_EQ(read.m_capturePage.m_fAnalysisTime, 40.0f);

    // Without editors a block can only be deleted.
    SetInstrumentBlockEditor({});
    SetDetectorBlockEditor({});
    Edit(read, [&](CMethodSheetDlg& dlg) {
        wxWindow* capture = Show(dlg, CMethodSheetDlg::kCapturePage);
        EXPECT_FALSE(EnabledOf(capture, CMtdCapturePage::IDC_GC_EDIT));
        EXPECT_FALSE(EnabledOf(capture, CMtdCapturePage::IDC_EHD_EDIT));
        EXPECT_TRUE(EnabledOf(capture, CMtdCapturePage::IDC_EHD_DELETE));
        Click(&dlg, wxID_CANCEL);
    });
    SetInstrumentBlockEditor(oldInstrument);
    SetDetectorBlockEditor(oldDetector);
}

TEST_F(MethodEditorTest, TheFolderMustTakeNewFilesAndNoneOfItsFilesIsTouched) {
    const std::filesystem::path writable = m_dir.Path() / "свои";
    const std::filesystem::path locked = m_dir.Path() / "чужие";
    std::filesystem::create_directories(writable);
    std::filesystem::create_directories(locked);
    std::ofstream(writable / "myfile.dat") << "данные";
    // Mode 0500 lets the folder be listed and entered but takes away the right to create files in
    // it.
    ASSERT_EQ(::chmod(locked.c_str(), 0500), 0);
    // Root is not bound by the permission bits. The test asks the system whether the ban holds and
    // adjusts its expectations instead of failing when it is run as root.
    const bool enforced = ::access(locked.c_str(), W_OK) != 0;  // root may write anyway
    // A folder that is not there, a read-only one, then a writable one.
    std::vector<std::filesystem::path> answers = {m_dir.Path() / "нет такой", locked, writable};
    const CDirDialog::Chooser old = CDirDialog::SetChooser([&](wxWindow*, const wxString& title, const wxString&, wxString& chosen) {
        EXPECT_EQ(title, U("Хроматограммы в папке"));
        // Each call uses up one answer, so the three clicks on the browse button get the missing
        // folder, the locked one and the writable one in this order. A fourth click would find the
        // vector empty.
        chosen = wxString::FromUTF8(answers.front().string());
        answers.erase(answers.begin());
        return true;
    });
    CMethodSheet sheet;
    Edit(sheet, [&](CMethodSheetDlg& dlg) {
        wxWindow* capture = Show(dlg, CMethodSheetDlg::kCapturePage);
        Click(capture, CMtdCapturePage::IDC_BROWSE);
        Click(capture, CMtdCapturePage::IDC_BROWSE);
        // The missing folder is refused in either case. The locked one is refused where the ban
        // holds, which makes two messages; for root it is accepted and there is one.
        ASSERT_EQ(m_prompts.Prompts().size(), enforced ? 2u : 1u);
        for (const auto& p : m_prompts.Prompts()) EXPECT_EQ(p.text, U("Невозможно запись в эту папку."));
        // A refused folder must leave the field as it was, here with the user's data folder from
        // the defaults. For root the field already shows the locked folder, so this is not
        // checked.
        if (enforced) EXPECT_EQ(TextOf(capture, CMtdCapturePage::IDC_FOLDER), GetUserDataFolder(false));
        Click(capture, CMtdCapturePage::IDC_BROWSE);
        EXPECT_EQ(TextOf(capture, CMtdCapturePage::IDC_FOLDER), wxString::FromUTF8(writable.string()));
        EXPECT_EQ(sheet.m_capturePage.m_strSaveFolder, wxString::FromUTF8(writable.string()));
        Click(&dlg, wxID_CANCEL);
    });
    // The chooser refers to the local list of answers, so it is replaced before that list goes
    // away.
    CDirDialog::SetChooser(old);
    ::chmod(locked.c_str(), 0700);
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(writable)) left.push_back(e.path().filename().string());
    // Whether a folder can be written to has to be found out without leaving a trace: the file
    // that was there is the only one, and its content is compared below.
    EXPECT_EQ(left, std::vector<std::string>{"myfile.dat"});
    std::ifstream in(writable / "myfile.dat");
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "данные");
    EXPECT_TRUE(std::filesystem::is_empty(locked));
}

TEST_F(MethodEditorTest, HiddenFilterKindsAndTheirThreshold) {
    // Kind 3 with an unreadable threshold: the hidden field does not hold the page.
    CMethodSheet gauss;
    gauss.m_filteringPage.m_nFilterKind = 3;
    Edit(gauss, [&](CMethodSheetDlg& dlg) {
        wxWindow* page = Show(dlg, CMethodSheetDlg::kFilteringPage);
        // The threshold is not used by kind 3, so its field is disabled, and a text in it that is
        // no number must not stop the user from leaving the page.
        EXPECT_FALSE(EnabledOf(page, CMtdFilteringPage::IDC_THRESHOLD));
        Type(page, CMtdFilteringPage::IDC_THRESHOLD, "нет");
        Show(dlg, CMethodSheetDlg::kInfoPage);
        EXPECT_EQ(dlg.GetBookCtrl()->GetSelection(), CMethodSheetDlg::kInfoPage);
        Click(&dlg, wxID_CANCEL);
    });
    EXPECT_TRUE(m_prompts.Prompts().empty());

    // Kind 2 (outliers), read from a file: its threshold counts and is checked.
    CMethodSheet outliers;
    outliers.m_filteringPage.m_nFilterKind = 2;
    // This kind has no visible button in a new method, so it is set in the sheet before the editor
    // opens.
    Edit(outliers, [&](CMethodSheetDlg& dlg) {
        wxWindow* page = Show(dlg, CMethodSheetDlg::kFilteringPage);
        EXPECT_TRUE(EnabledOf(page, CMtdFilteringPage::IDC_THRESHOLD));
        // 11 is outside the range allowed for this kind, so the page change is refused. The same
        // field was ignored for kind 3, which shows that the check depends on the kind.
        Type(page, CMtdFilteringPage::IDC_THRESHOLD, "11");
        Show(dlg, CMethodSheetDlg::kInfoPage);
        EXPECT_EQ(dlg.GetBookCtrl()->GetSelection(), CMethodSheetDlg::kFilteringPage);
        // With another kind chosen the threshold no longer counts, and its field is disabled
        // although the refused text is still in it.
        ChooseRadio(page, CMtdFilteringPage::IDC_NONE);
        EXPECT_FALSE(EnabledOf(page, CMtdFilteringPage::IDC_THRESHOLD));
        Click(&dlg, wxID_CANCEL);
    });
    EXPECT_EQ(m_prompts.Prompts().size(), 1u);

    // Kind 4 is not offered, yet a method that has it keeps it.
    CMethodSheet lowPass;
    lowPass.m_filteringPage.m_nFilterKind = 4;
    // The threshold is also off its default, so the byte comparison shows that the page keeps it
    // along with the kind it cannot display.
    lowPass.m_filteringPage.m_fThreshold = 7.5f;
    ASSERT_TRUE(lowPass.SaveTo(U("ФНЧ")));
    const std::vector<uint8_t> before = Bytes(U("ФНЧ"));
    CMethodSheet sheet;
    ASSERT_TRUE(sheet.LoadMethod(U("ФНЧ")));
    Edit(sheet, [&](CMethodSheetDlg& dlg) {
        // The page is shown, left and shown again, which makes it hand over its values with no
        // button for kind 4 to read. It must leave the stored kind alone and not replace it by
        // some other choice.
        Show(dlg, CMethodSheetDlg::kFilteringPage);
        Show(dlg, CMethodSheetDlg::kInfoPage);
        Show(dlg, CMethodSheetDlg::kFilteringPage);
        Click(&dlg, wxID_OK);
    });
    EXPECT_EQ(Bytes(U("ФНЧ")), before);
}

TEST_F(MethodEditorTest, ReportPageFollowsTheComponents) {
    CMethodSheet sheet;
    // Collects the names of the help pages that are opened, for the check at the end. It is made
    // before the editors run.
    CHelpPages help;
    Edit(sheet, [&](CMethodSheetDlg& dlg) {
        // Without components the calibration section cannot be chosen.
        wxWindow* report = Show(dlg, CMethodSheetDlg::kReportPage);
        EXPECT_FALSE(EnabledOf(report, CMtdReportPage::IDC_CALIBRATION));
        EXPECT_FALSE(CheckedOf(report, CMtdReportPage::IDC_CALIBRATION));
        Click(&dlg, wxID_CANCEL);
    });

    sheet.m_calcPage.m_components = {Component("А", 1, 1, 0, 0), Component("Б", 2, 1, 0, 0)};
    // Both components are ticked, so after the renaming a tick that stayed with the row instead of
    // the name would be noticed.
    sheet.m_reportPage.m_bCalibration = 1;
    sheet.m_reportPage.m_calibList = {{U("А"), 1}, {U("Б"), 1}};
    CWhenModal<CParamInput> rename([](CParamInput& d) {
        d.GetNameList()->ChangeValue(U("В"));
        Click(&d, wxID_OK);
    });
    Edit(sheet, [&](CMethodSheetDlg& dlg) {
        auto* report = Show<CMtdReportPage>(dlg, CMethodSheetDlg::kReportPage);
        EXPECT_TRUE(EnabledOf(report, CMtdReportPage::IDC_CALIBRATION));
        EXPECT_TRUE(report->GetCalibList()->IsEnabled());
        // The switch off greys the list; on again it comes back.
        Toggle(report, CMtdReportPage::IDC_CALIBRATION);
        EXPECT_FALSE(report->GetCalibList()->IsEnabled());
        Toggle(report, CMtdReportPage::IDC_CALIBRATION);
        EXPECT_TRUE(report->GetCalibList()->IsEnabled());
        // Renaming Б to В between two visits: В comes unticked, Б is gone.
        auto* calc = Show<CMtdComponentsPage>(dlg, CMethodSheetDlg::kCalcPage);
        calc->GetList()->EditCell(1, CMtdComponentsPage::ColName);
        EXPECT_EQ(calc->GetList()->GetItemText(1, CMtdComponentsPage::ColName), U("В"));
        report = Show<CMtdReportPage>(dlg, CMethodSheetDlg::kReportPage);
        wxCheckListBox* list = report->GetCalibList();
        // The list is rebuilt from the components at each visit, and ticks are matched by name: А
        // is found again and keeps its tick, В is new and starts without one.
        ASSERT_EQ(list->GetCount(), 2u);
        EXPECT_EQ(list->GetString(1), U("В"));
        EXPECT_TRUE(list->IsChecked(0));
        EXPECT_FALSE(list->IsChecked(1));
        list->Check(1, true);
        // Check changes the tick without sending an event, so the event of a user's click is sent
        // by hand. The page reacts to that event and writes the tick to the sheet at once.
        Notify(list, wxEVT_CHECKLISTBOX, 1);
        EXPECT_EQ(sheet.m_reportPage.m_calibList[1].m_bChecked, 1);
        // F1 in the report page opens its own topic, elsewhere the method's.
        m_prompts.Clear();
        // The key is pressed in a child of the report page, so the page's own topic must win over
        // the one of the whole dialog. The OK button lies outside the page and gives the general
        // topic.
        PressKey(list, WXK_F1);
        PressKey(dlg.FindWindow(wxID_OK), WXK_F1);
        Click(&dlg, wxID_CANCEL);
    });
    EXPECT_TRUE(m_prompts.Prompts().empty());
    EXPECT_EQ(help.opened, (std::vector<wxString>{"Otchet.html", "Method.html"}));
}

TEST_F(MethodEditorTest, GroupPageKeepsAGroupTogether) {
    CMethodSheet sheet;
    sheet.m_calcPage.m_components = {Component("A", 1, 1, 0, 0), Component("B", 2, 1, 0, 0), Component("C", 3, 1, 0, 0)};
    Edit(sheet, [&](CMethodSheetDlg& dlg) {
        auto* page = Show<CMtdPeekGroupPage>(dlg, CMethodSheetDlg::kPeekGroupPage);
        auto* component = CtrlOf<wxChoice>(page, CMtdPeekGroupPage::IDC_COMPONENT);
        auto* group = CtrlOf<wxComboBox>(page, CMtdPeekGroupPage::IDC_GROUP);
        EXPECT_EQ(component->GetCount(), 3u);
        EXPECT_EQ(component->GetSelection(), 0);
        // Neither SetSelection nor ChangeValue sends an event, so OnAdd must read both controls at
        // the moment it is called.
        const auto add = [&](int item, const char* name) {
            component->SetSelection(item);
            group->ChangeValue(U(name));
            page->OnAdd();
        };
        add(0, "G1");
        add(1, "G2");
        add(2, "G1");
        add(0, "G1");  // already there
        add(1, "");    // no group: nothing
        CGridCtrl* table = page->GetList();
        ASSERT_EQ(table->GetItemCount(), 3);
        // A and C are in G1 and B is in G2. C was added last but is placed behind A, the last
        // member of its group, so the order is A, C, B and not the order of adding.
        EXPECT_EQ(table->GetItemText(0, 0) + table->GetItemText(1, 0) + table->GetItemText(2, 0), "ACB");
        EXPECT_EQ(table->GetItemText(1, 1), "G1");
        // Each group name is offered once, although G1 was used for two components and entered
        // three times.
        ASSERT_EQ(group->GetCount(), 2u);
        EXPECT_EQ(group->GetString(0) + group->GetString(1), "G1G2");
        table->SelectItem(0);
        // Deleting a row takes out the one pair of component and group; the other member of G1
        // stays.
        page->OnDelete();
        EXPECT_EQ(table->GetItemCount(), 2);
        Click(&dlg, wxID_CANCEL);
    });
    // The pairs were added to the sheet while the editor was open, and Cancel emptied the list
    // again.
    EXPECT_TRUE(sheet.m_peekGroupPage.m_list.empty());
}

TEST_F(MethodEditorTest, PagesAloneInTheirSheets) {
    // The report page alone: OK takes its values, Cancel leaves the page alone.
    CMtdComponents components;
    components.m_components = {Component("А", 1, 1, 0, 0)};
    CMtdReport report;
    // Cancel comes first, so the report is still unchanged when the second run starts. One toggle
    // then takes the groups switch from off to on.
    for (int answer : {wxID_CANCEL, wxID_OK}) {
        CWhenModal<CMethodPageDlg> sheet([&](CMethodPageDlg& d) {
            EXPECT_EQ(d.GetTitle(), U("Параметры отчёта"));
            EXPECT_EQ(d.GetPageCount(), 1u);
            // The sheet for a single page has no button for saving under another name, because it
            // edits the caller's data and not a stored method.
            EXPECT_EQ(d.FindWindow(CMethodSheetDlg::ID_SAVE_AS), nullptr);
            Toggle(d.GetPage(0), CMtdReportPage::IDC_GROUPS);
            Click(&d, answer);
        });
        EXPECT_EQ(ShowReportPageSheet(nullptr, report, components), answer == wxID_OK);
        EXPECT_EQ(report.m_bGroups, answer == wxID_OK ? 1 : 0);
    }
    // The page filled the list from the one component given to it, and OK passed the list on with
    // the other values.
    EXPECT_EQ(report.m_calibList.size(), 1u);

    // The peak-marking page alone keeps a refused value from being taken.
    CMtdPeeksPg peaks;
    CWhenModal<CMethodPageDlg> refused([&](CMethodPageDlg& d) {
        // 300 is above the limit of 240 for this field. OK must then leave the sheet open for a
        // correction, and the second click succeeds with 3.
        Type(d.GetPage(0), CMtdPeeksPage::IDC_MARK_START, "300");
        Click(&d, wxID_OK);
        EXPECT_TRUE(d.IsModal());
        Type(d.GetPage(0), CMtdPeeksPage::IDC_MARK_START, "3");
        Click(&d, wxID_OK);
    });
    EXPECT_TRUE(ShowPeaksPageSheet(nullptr, peaks, U("Авторазметка")));
    EXPECT_EQ(peaks.m_fMarkStart, 3.0f);
}

// A fixture of its own is needed because this test works on a chromatogram document made by the
// document manager, while the tests above need just the editor.
class MethodEditorDocTest : public ChromatogramDocTest {};

TEST_F(MethodEditorDocTest, FilterCommandShowsThePageAloneAndFiltersOnOk) {
    CTalveroDoc* doc = dynamic_cast<CTalveroDoc*>(m_manager->GetTemplatesVector()[0]->CreateDocument("", wxDOC_NEW));
    ASSERT_NE(doc, nullptr);
    FillSample(*doc);
    // A copy of the samples before filtering; the comparison at the end shows that the filter
    // changed the data and did not merely set a flag.
    const SampleVector raw = doc->m_lattice.Samples();
    CMtdFilteringPg& current = GetCurrentMethod().m_filteringPage;
    // The current method is shared by the whole program, so the page is copied here and put back
    // at the end, to keep the changes from reaching other tests.
    const CMtdFilteringPg saved = current;
    current.m_nFilterKind = 0;

    int shown = 0;
    CWhenModal<CMethodPageDlg> cancel([&](CMethodPageDlg& d) {
        ++shown;
        EXPECT_EQ(d.GetTitle(), U("Фильтрация хроматограммы"));
        // The page is filled in the same way in both runs, and the counter decides how it is
        // closed: the first time with Cancel, the second with OK. The runs differ in nothing else.
        ChooseRadio(d.GetPage(0), CMtdFilteringPage::IDC_MEDIAN);
        Type(d.GetPage(0), CMtdFilteringPage::IDC_WINDOW, "6");
        Click(&d, shown == 1 ? wxID_CANCEL : wxID_OK);
    });
    doc->OnFilter();
    // Cancel must leave the chromatogram unfiltered although a filter had been chosen on the page.
    EXPECT_FALSE(doc->m_bFiltered);
    doc->OnFilter();
    EXPECT_EQ(shown, 2);
    EXPECT_TRUE(doc->m_bFiltered);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_NE(doc->m_lattice.Samples(), raw);
    // Without a method of its own the chromatogram's choice becomes the current method's.
    EXPECT_EQ(current.m_nFilterKind, 1);
    EXPECT_EQ(current.m_fWindow, 6.0f);
    current = saved;
    // The filter has marked the document as changed. The mark is cleared so that closing the
    // document does not ask whether to save it.
    doc->Modify(false);
}
