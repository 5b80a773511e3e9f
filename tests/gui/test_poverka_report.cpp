// The verification protocol from the verification window in a real X
// display: a series that passes opens "Отчёт по поверке" with the gas or the
// liquid style sheet and prints into the PDF test target; a failed check or
// an unfit dosing device refuses it with a message and no window; the
// rich-text form fills "Poverka.rpt" from the same window.
#include <gtest/gtest.h>

#include <wx/choice.h>
#include <wx/ffile.h>
#include <wx/richtext/richtextctrl.h>
#include <wx/textctrl.h>

#include "base/MainMenuIds.h"
#include "base/ProgrammSetup.h"
#include "base/Prompt.h"
#include "gui/GuiPump.h"
#include "gui/PdfCheck.h"
#include "gui/ReportMainWindow.h"
#include "helpers/EnvScope.h"
#include "helpers/SampleChromatogram.h"
#include "helpers/TempDir.h"
#include "reports/verification/ui/PoverkaDlg.h"
#include "reports/verification/ui/ReportPov.h"
#include "ui/GridCtrl.h"

namespace {

using Model = CPoverkaModel;

// Each test gets a main window and a verification dialog opened on an empty temporary folder. A
// test fills the dialog or its result grid, presses the report button and then looks at the
// documents the main window holds and the prompts that were recorded. Members are built in the
// order they are declared, so the print target, the settings store and the prompt scope are in
// place before the window and outlive it.
class PoverkaReportWindowTest : public testing::Test {
protected:
    void SetUp() override {
        const ProgrammSetup& o = GetProgrammSetup();
        // Kept before the dialog opens, so that TearDown can put back the values the test began
        // with. The initialisers go by position and must follow the order of the fields in m_kept,
        // with the integer UseKK first.
        m_kept = {o.UseKK, o.KK, o.C0, o.Qgn, o.V, o.PDoza, o.TKrana};
        // Ties the rich-text document class to its view class; the gas test later expects the
        // first view of such a document to be a CReportPov.
        window.docs->AddTemplate(132, wxCLASSINFO(CReportDoc), wxCLASSINFO(CReportPov));
        window.Open(dir.Str());
        ShowPoverkaDlg(dir.Str());
        Pump(5);
        dlg = g_pPoverkaDlg;
        // A fatal failure here skips the test body, but TearDown still runs, which is why it tests
        // the global pointer for null.
        ASSERT_NE(dlg, nullptr);
    }
    void TearDown() override {
        if (g_pPoverkaDlg) g_pPoverkaDlg->Destroy();
        // Destroying a top-level window is put off until the event loop is idle, so the events are
        // pumped before the main window closes.
        Pump(5);
        window.Close();
        // The gas test sets a program folder through a static call, and that setting would
        // otherwise outlast the fixture.
        CPreview::SetProgramFolder(wxString());
        ProgrammSetup& o = GetProgrammSetup();
        o.UseKK = m_kept.UseKK, o.KK = m_kept.KK, o.C0 = m_kept.C0, o.Qgn = m_kept.Qgn;
        o.V = m_kept.V, o.PDoza = m_kept.PDoza, o.TKrana = m_kept.TKrana;
    }

    // The operator picks an entry or types a text.
    void Choose(int id, int entry) {
        auto* choice = wxDynamicCast(dlg->FindWindow(id), wxChoice);
        // SetSelection sends no event of its own, so the choice event is built by hand with the
        // id, source and index that a real pick carries. It is handled synchronously, and the
        // dialog has reacted by the time Choose returns.
        choice->SetSelection(entry);
        wxCommandEvent event(wxEVT_CHOICE, id);
        event.SetEventObject(choice);
        event.SetInt(entry);
        choice->HandleWindowEvent(event);
    }
    // SetValue, unlike SetSelection above, sends the text event itself, so none is made here. The
    // id must belong to a text control.
    void Type(int id, const char* text) { wxDynamicCast(dlg->FindWindow(id), wxTextCtrl)->SetValue(text); }
    void PressReport() {
        wxCommandEvent event(wxEVT_BUTTON, CPoverkaDlg::IDC_REPORT);
        event.SetEventObject(dlg->FindWindow(CPoverkaDlg::IDC_REPORT));
        dlg->FindWindow(CPoverkaDlg::IDC_REPORT)->HandleWindowEvent(event);
        Pump(10);
    }

    // A series of three chromatograms of the substance that passes every
    // normed check of the test case, with its zero line; the window shows
    // its results.
    void PassingSeries(int set, int detector, const char* substance) {
        Choose(CPoverkaDlg::IDC_NORM_SET, set);
        Choose(CPoverkaDlg::IDC_DETECTOR, detector);
        Choose(CPoverkaDlg::IDC_DOSING, 0);
        Type(CPoverkaDlg::IDC_DEVICE_NUMBER, "1042");
        Type(CPoverkaDlg::IDC_CONCENTRATION, "0.1");
        Type(CPoverkaDlg::IDC_VOLUME, "1");
        Type(CPoverkaDlg::IDC_DOSE_PRESSURE, "760");
        Type(CPoverkaDlg::IDC_VALVE_TEMP, "20");
        Model& model = dlg->GetModel();
        // Starts from an empty series, so that it holds exactly the three chromatograms added
        // below.
        model.RemoveAll();
        // Relative deviations of the three runs. They cancel out: the second peak argument becomes
        // 3.00, 3.01 and 2.99 and the third becomes 1000, 1005 and 995, so the means stay at 3 and
        // 1000 with a small spread.
        const double shift[] = {0.0, 0.01, -0.01};
        for (int i = 0; i < 3; ++i) {
            Model::CChrmInfo info;
            info.FileName = wxString::Format("series/%d.stg", i);
            info.Peaks.push_back(NamedPeak(substance, 3.0 + shift[i], 1000 * (1 + shift[i] / 2), 50, 1 + shift[i]));
            model.SetChromatogram(dir.File(wxString::Format("series/%d.stg", i).utf8_string()), info);
        }
        // These three go straight into the model, past the controls, so the flow must be typed
        // after them for the results to take them in.
        model.m_strZeroLine = "zero.stg";
        model.m_dNoise = 0.005;
        model.m_dDrift = 0.5;
        Type(CPoverkaDlg::IDC_FLOW, "30");  // recomputes
        // A check without a norm need not read "Да", so the rows are tested for the absence of
        // "Нет". The assertion leaves just this helper; the calling test goes on and presses the
        // button.
        for (int row = 0; row < Model::kResultRows; ++row)
            ASSERT_NE(dlg->GetResults()->GetItemText(row, CPoverkaDlg::COL_VERDICT), U("Нет")) << row;
    }

    // The documents that are HTML reports.
    std::vector<CWebDoc*> Reports() const {
        std::vector<CWebDoc*> reports;
        // The main window can hold documents of other classes too; the cast drops those.
        for (wxDocument* doc : window.docs->GetDocumentsVector())
            if (auto* web = dynamic_cast<CWebDoc*>(doc)) reports.push_back(web);
        return reports;
    }
    // The window of the one HTML report open, its title checked; null without one.
    CWebFrame* ShownProtocol() {
        const std::vector<CWebDoc*> reports = Reports();
        // ASSERT_ macros need a void function, so the count is expected here and the next line
        // guards the index by hand.
        EXPECT_EQ(reports.size(), 1u);
        if (reports.size() != 1) return nullptr;
        const auto [view, child] = ShownReport(reports[0]);
        if (!view || !child) return nullptr;
        EXPECT_EQ(child->GetTitle(), U("Отчёт по поверке"));
        return child;
    }
    // The HTML of the one report open.
    wxString Html() const {
        wxString html;
        // With no report open, at() throws and the test fails instead of reading past the end. The
        // callers have already asserted that ShownProtocol found one.
        wxFFile(Reports().at(0)->GetHtmlPath(), "rb").ReadAll(&html, wxConvUTF8);
        return html;
    }

    TempDir dir, pdf;
    // Needs the path of pdf, which is therefore declared above it.
    CEnvScope target{"TALVERO_PRINT_TO_PDF", pdf.Path().c_str()};
    CSettingsStore store{dir.File("user.conf"), true};
    CScriptedPrompt prompts;
    CPromptScope scope{&prompts};
    CReportMainWindow window{store};
    CPoverkaDlg* dlg = nullptr;

private:
    struct {
        int UseKK;
        double KK, C0, Qgn, V, PDoza, TKrana;
    } m_kept{};
};

}  // namespace

TEST_F(PoverkaReportWindowTest, PassingGasSeriesOpensTheProtocolAndPrintsIt) {
    PassingSeries(0, 3, "пропан");
    PressReport();
    EXPECT_TRUE(prompts.Prompts().empty());
    CWebFrame* child = ShownProtocol();
    ASSERT_NE(child, nullptr);
    // The strings looked for come from the input: 1042 is the device number typed, 2.stg the last
    // file of the series and zero.stg the zero line.
    const wxString html = Html();
    for (const char* shown : {"газового хроматографа", "Газовые параметры", "ДТП проточный по пропану", "1042",
                              "2.stg", "0.5 %", "zero.stg"})
        EXPECT_NE(html.Find(U(shown)), wxNOT_FOUND) << shown;
    EXPECT_EQ(html.Find(U("Элюент")), wxNOT_FOUND);

    // Printed from the main window into the PDF target.
    child->Activate();
    Pump(5);
    window.frame->RunCommand(cmd::ID_FILE_PRINT);
    // The name tells that this was the first print of the test and that it was asked for with the
    // dialog.
    const std::string printed = (pdf.Path() / "001-dialog.pdf").string();
    EXPECT_GE(ReadPdfInfo(printed).pages, 1);
    EXPECT_NE(PdfText(printed).find("ДТП проточный по пропану"), std::string::npos) << PdfText(printed);

    // The rich-text form of the same window.
    CPreview::SetProgramFolder(wxString::FromUTF8(TALVERO_PROGRAM_DIR));
    CPoverkaReportParams params;
    params.dialog = dlg;
    CReportDoc* doc = window.OpenRichReport(params);
    ASSERT_NE(doc, nullptr);
    auto* pov = wxDynamicCast(doc->GetFirstView(), CReportPov);
    ASSERT_NE(pov, nullptr);
    const wxString text = pov->GetTextCtrl()->GetValue();
    // No run of underscores may be left in the text once the form is filled.
    EXPECT_EQ(text.find("__"), wxString::npos) << text;
    for (const char* shown : {"Хроматограф: Талверо ГХ-Кварлен, заводской номер 1042",
                              "Детектор: ДТП проточный по пропану", "мм рт. ст.: 760", "см3/мин: 30.0"})
        EXPECT_NE(text.find(U(shown)), wxString::npos) << shown;
    // The expected value is read from the grid, so this holds the form to what the window shows
    // and not to a number written here.
    EXPECT_NE(text.find(dlg->GetResults()->GetItemText(Model::RowArea, CPoverkaDlg::COL_ACTUAL)), wxString::npos);
    EXPECT_TRUE(prompts.Prompts().empty());
}

TEST_F(PoverkaReportWindowTest, LiquidChromatographSeriesTakesTheLiquidSheet) {
    PassingSeries(4, 0, "фенол");
    PressReport();
    ASSERT_NE(ShownProtocol(), nullptr);
    const wxString html = Html();
    for (const char* shown : {"жидкостного хроматографа", "Элюент", "Реагент", "Расход элюента", "фенол"})
        EXPECT_NE(html.Find(U(shown)), wxNOT_FOUND) << shown;
    EXPECT_EQ(html.Find(U("Газовые параметры")), wxNOT_FOUND);
}

TEST_F(PoverkaReportWindowTest, FailedCheckOrUnfitDosingDeviceRefusesTheReport) {
    struct Case {
        const char* name;
        int row;
        int column;
        const char* text;
        const char* refusal;  // empty: the report opens
    };
    // The case that opens a report has to stay last: its document remains open, and a refusal
    // after it would fail the check that there are no reports.
    const Case cases[] = {
        {"a failed check", Model::RowDrift, CPoverkaDlg::COL_VERDICT, "Нет", "Поверка не пройдена!"},
        {"an unfit dosing device", Model::RowArea, CPoverkaDlg::COL_NORM, "неприменимо",
         "Неправильно задано дозирующее устройство!"},
        {"passed and not normed checks", Model::RowTime, CPoverkaDlg::COL_VERDICT, "Да", ""},
    };
    CGridCtrl* grid = dlg->GetResults();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Blanks the norm and verdict of all rows, so that neither the dialog's own results nor
        // the previous case has a say and the one cell set below decides. No series is needed,
        // since the outcome follows from the grid's text.
        for (int row = 0; row < Model::kResultRows; ++row)
            for (int column : {CPoverkaDlg::COL_NORM, CPoverkaDlg::COL_VERDICT}) grid->SetItemText(row, column, "");
        grid->SetItemText(c.row, c.column, U(c.text));
        prompts.Clear();
        PressReport();
        if (*c.refusal) {
            ASSERT_EQ(prompts.Prompts().size(), 1u);
            EXPECT_EQ(prompts.Prompts()[0].text, U(c.refusal));
            // The low four bits of the style hold the set of buttons; the mask drops the icon bits
            // above them.
            EXPECT_EQ(prompts.Prompts()[0].style & 0xF, static_cast<unsigned>(MB_OK));
            EXPECT_TRUE(Reports().empty());
        } else {
            EXPECT_TRUE(prompts.Prompts().empty());
            EXPECT_NE(ShownProtocol(), nullptr);
        }
    }
}
