// The print service in a real X display: printouts rendered into the PDF test
// target (pages, paper, orientation and text read back by poppler), and a
// direct print without a default printer (only GTK's file printer exists in
// the window tests).
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>

#include <wx/html/htmprint.h>

#include "base/Cp1251.h"
#include "base/Logger.h"
#include "base/NumberFormat.h"
#include "base/Prompt.h"
#include "base/StringTable.h"
#include "gui/PdfCheck.h"
#include "helpers/EnvScope.h"
#include "helpers/TempDir.h"
#include "helpers/TestLog.h"
#include "ui/HtmlPrintout.h"
#include "ui/PrintService.h"

namespace {

// Pages with one line of Cyrillic text each.
class CPagesPrintout : public wxPrintout {
public:
    // The title comes back in the log lines and message boxes that the tests below compare, so
    // changing it breaks them.
    explicit CPagesPrintout(int pages) : wxPrintout(U("Проверка")), m_nPages(pages) {}

    // Pages count from 1, so page 0 and the page after the last are both refused.
    bool HasPage(int page) override { return page >= 1 && page <= m_nPages; }
    // Selects the whole document: for two pages the limits and the selection are both 1 to 2.
    // Derived printouts change single values after calling this.
    void GetPageInfo(int* minPage, int* maxPage, int* fromPage, int* toPage) override {
        *minPage = *fromPage = 1;
        *maxPage = *toPage = m_nPages;
    }
    void OnPreparePrinting() override { ++laidOut; }
    void OnBeginPrinting() override { ++begun; }
    bool OnPrintPage(int page) override {
        ++drawn;
        // Maps screen pixels to the page, so that the 12-point font keeps its size at the
        // resolution of the printer. Without it the text height checked in the first test would
        // depend on the device.
        MapScreenSizeToPage();
        GetDC()->SetFont(wxFontInfo(12).Family(wxFONTFAMILY_SWISS));
        GetDC()->DrawText(U("Страница ") + FormatC("%d", page), 40, 40);
        return true;
    }

    // Counters of the stages a print goes through, which let a test tell how far the service got
    // before it stopped.
    int laidOut = 0, begun = 0, drawn = 0;

private:
    int m_nPages;
};

// The service is one shared object, so its page setup is saved and put back around each test;
// otherwise the landscape setup of one test would reach the next. The PDF target is a new folder
// for each test, which is why the file numbers expected below begin at 001 every time.
class PrintServiceTest : public testing::Test {
protected:
    void SetUp() override { m_saved = CPrintService::Get().GetPageSetupData(); }
    void TearDown() override { CPrintService::Get().GetPageSetupData() = m_saved; }

    std::string Pdf(const char* name) const { return (out.Path() / name).string(); }

    TempDir out;
    CEnvScope target{"TALVERO_PRINT_TO_PDF", out.Path().c_str()};
    CScriptedPrompt prompts;
    CPromptScope scope{&prompts};

private:
    wxPageSetupDialogData m_saved;
};

// A4 in points, 72 to the inch: 210 mm / 25.4 * 72 = 595.28 and 297 mm / 25.4 * 72 = 841.89.
constexpr double kA4Width = 595.28, kA4Height = 841.89;

TEST_F(PrintServiceTest, TwoPagesOfA4WithCyrillicNamedByTheKindOfRequest) {
    CPrintService& service = CPrintService::Get();
    service.GetPrintData().SetPaperId(wxPAPER_A4);
    CPagesPrintout dialog(2), direct(2);
    // The last argument asks for the dialog and shows in the file name as "dialog" or "direct",
    // while the number in front runs on over both kinds.
    EXPECT_EQ(service.Print(dialog, nullptr, true), CPrintService::Result::Printed);
    EXPECT_EQ(service.Print(direct, nullptr, false), CPrintService::Result::Printed);
    EXPECT_TRUE(prompts.Prompts().empty());

    for (const char* name : {"001-dialog.pdf", "002-direct.pdf"}) {
        const PdfInfo info = ReadPdfInfo(Pdf(name));
        EXPECT_EQ(info.pages, 2) << name;
        EXPECT_NEAR(info.width, kA4Width, 0.5) << name;
        EXPECT_NEAR(info.height, kA4Height, 0.5) << name;
        const std::string text = PdfText(Pdf(name));
        const size_t first = text.find("Страница 1"), second = text.find("Страница 2");
        ASSERT_NE(first, std::string::npos) << text;
        ASSERT_NE(second, std::string::npos) << text;
        // The text is read in page order, so this also proves that page 1 was written before page
        // 2.
        EXPECT_LT(first, second);
        // A 12-point line, not one blown up by the device scale.
        const double height = PdfWordHeight(Pdf(name), "Страница");
        EXPECT_GT(height, 6.0);
        EXPECT_LT(height, 24.0);
    }
    // A file that does not exist reads as zero pages.
    EXPECT_EQ(ReadPdfInfo(Pdf("003-dialog.pdf")).pages, 0);  // nothing more was written
}

TEST_F(PrintServiceTest, ALongHtmlTableRunsOverSeveralPages) {
    wxString html = U("<html><body><table border=1>");
    // Rows carry their own number and three times it, so row 120 reads "Строка 120" and "360.5".
    for (int row = 1; row <= 120; ++row)
        html += U("<tr><td>Строка ") + FormatC("%d</td><td>%d.5</td></tr>", row, row * 3);
    html += "</table></body></html>";
    wxHtmlPrintout printout(U("Таблица"));
    printout.SetHtmlText(html);
    ASSERT_EQ(CPrintService::Get().Print(printout, nullptr, true), CPrintService::Result::Printed);

    const PdfInfo info = ReadPdfInfo(Pdf("001-dialog.pdf"));
    // The count follows from the row height and the paper, so another font, margin or default
    // paper can change it without any row being lost.
    EXPECT_EQ(info.pages, 4);
    const std::string text = PdfText(Pdf("001-dialog.pdf"));
    // The line break after the number keeps "Строка 10" or "Строка 100" from passing for the first
    // row.
    EXPECT_NE(text.find("Строка 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Строка 120"), std::string::npos);
}

TEST_F(PrintServiceTest, LandscapeSetupGivesLandscapePages) {
    CPrintService::Get().GetPrintData().SetPaperId(wxPAPER_A4);
    CPrintService::Get().GetPrintData().SetOrientation(wxLANDSCAPE);
    CPagesPrintout printout(1);
    ASSERT_EQ(CPrintService::Get().Print(printout, nullptr, false), CPrintService::Result::Printed);
    const PdfInfo info = ReadPdfInfo(Pdf("001-direct.pdf"));
    EXPECT_EQ(info.pages, 1);
    // Width and height change places: the page is 841.89 points wide and 595.28 high.
    EXPECT_NEAR(info.width, kA4Height, 0.5);
    EXPECT_NEAR(info.height, kA4Width, 0.5);
}

TEST_F(PrintServiceTest, AFailedPrintIsNotReportedAsPrinted) {
    // Overrides the fixture's target until the end of this test with a folder that does not exist,
    // so the PDF cannot be created there.
    CEnvScope missing("TALVERO_PRINT_TO_PDF", (out.Path() / "нет такой папки").c_str());
    CPagesPrintout printout(1);
    EXPECT_EQ(CPrintService::Get().Print(printout, nullptr, true), CPrintService::Result::Failed);
    ASSERT_EQ(prompts.Prompts().size(), 1u);
    // Just the start is compared, because the reason after the line break comes from the failure
    // itself.
    EXPECT_TRUE(prompts.Prompts()[0].text.StartsWith(U("Не удалось напечатать документ «Проверка».\n")));
}

namespace {

// Pages that the printout claims but that end the print: none at all (it
// gave up while it was laid out, as a question of its own answered Отменить
// leaves wxHtmlPrintout, claiming pages without end), a document it will not
// begin, a page it cannot draw.
class CGivingUpPrintout : public CPagesPrintout {
public:
    enum class Where { Layout, Begin, Page2 };
    explicit CGivingUpPrintout(Where where) : CPagesPrintout(3), m_where(where) {}

    // In the Layout case no page exists, although GetPageInfo claims INT_MAX of them. A service
    // that trusted the claimed range would try to print pages that are not there.
    bool HasPage(int page) override { return m_where != Where::Layout && CPagesPrintout::HasPage(page); }
    void GetPageInfo(int* minPage, int* maxPage, int* fromPage, int* toPage) override {
        CPagesPrintout::GetPageInfo(minPage, maxPage, fromPage, toPage);
        if (m_where == Where::Layout) *maxPage = INT_MAX;
    }
    // The base method starts the document on the device context, so the Begin case returns false
    // before calling it and nothing is started.
    bool OnBeginDocument(int startPage, int endPage) override {
        return m_where != Where::Begin && CPagesPrintout::OnBeginDocument(startPage, endPage);
    }
    bool OnPrintPage(int page) override {
        // Counted before the refusal, so a page that fails counts as tried.
        ++drawn;
        return (m_where != Where::Page2 || page != 2) && CPagesPrintout::OnPrintPage(page);
    }

    // Hides the counter of the same name in the base class. This one counts the pages asked for,
    // while the base one counts the pages really drawn: in the Page2 case they end at 2 and 1.
    int drawn = 0;

private:
    Where m_where;
};

}  // namespace

TEST_F(PrintServiceTest, APrintoutThatGivesUpEndsThePrintWithoutAFile) {
    using Where = CGivingUpPrintout::Where;
    struct Case {
        Where where;
        CPrintService::Result result;
        int drawn;
        const char* line;     // in the work log
        const char* message;  // the box; null: none
    };
    // The log marks a cancelled print with "~" and a failed one with "!", and only a failure
    // brings a box. In the last case page 1 is drawn and page 2 refused, hence two pages tried;
    // page 3 must not be asked for.
    const Case cases[] = {
        {Where::Layout, CPrintService::Result::Cancelled, 0,
         "~ Документ «Проверка» не напечатан: печать прервана при подготовке страниц", nullptr},
        {Where::Begin, CPrintService::Result::Failed, 0,
         "! Документ «Проверка» не напечатан: печать документа не удалось начать",
         "Не удалось напечатать документ «Проверка».\nпечать документа не удалось начать"},
        {Where::Page2, CPrintService::Result::Failed, 2,
         "! Документ «Проверка» не напечатан: не удалось напечатать страницу 2",
         "Не удалось напечатать документ «Проверка».\nне удалось напечатать страницу 2"},
    };
    GetLogger().Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.where));
        // The prompts are cleared for each case, but the log grows over all three; its lines
        // differ, so each case still finds its own.
        prompts.Clear();
        CGivingUpPrintout printout(c.where);
        EXPECT_EQ(CPrintService::Get().Print(printout, nullptr, true), c.result);
        EXPECT_EQ(printout.drawn, c.drawn);
        // Holds for the Page2 case as well, where one page had already been drawn: no partial PDF
        // may stay behind.
        EXPECT_TRUE(std::filesystem::is_empty(out.Path()));
        // Read while the logger is still running, so the line has to be on disk by the time Print
        // returns. The log is kept in code page 1251.
        const wxString log = cp1251::Decode(ReadText(GetLogger().GetPath()));
        EXPECT_NE(log.find(U(c.line)), wxString::npos) << log;
        ASSERT_EQ(prompts.Prompts().size(), c.message ? 1u : 0u);
        if (c.message) EXPECT_EQ(prompts.Prompts()[0].text, U(c.message));
    }
    GetLogger().Stop();
}

TEST_F(PrintServiceTest, AnHtmlPageWiderThanThePaperIsScaledDownToItWhole) {
    // A page of text, and a table of thirty columns over sixty rows.
    const wxString narrow = U("<html><body><p>Проба №5: обычный текст отчёта.</p></body></html>");
    wxString wide = U("<html><body><table border=1>");
    for (int row = 1; row <= 60; ++row) {
        wide += "<tr>";
        // Row and column are part of the cell's text, joined by underscores so that the PDF reader
        // takes it as one word; Ячейка_60_30 is the bottom right corner.
        for (int column = 1; column <= 30; ++column) wide += FormatC("<td>Ячейка_%d_%d</td>", row, column);
        wide += "</tr>";
    }
    wide += "</table></body></html>";
    struct Case {
        const char* name;
        const wxString& html;
        wxPrintOrientation orientation;
        bool scaled;
    };
    // The plain text has to come first: its file, 001-dialog.pdf, is the unscaled measure for the
    // footer and cell heights of the cases after it.
    const Case cases[] = {{"text", narrow, wxPORTRAIT, false},
                          {"wide table", wide, wxPORTRAIT, true},
                          {"wide table across", wide, wxLANDSCAPE, true}};
    int printed = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Paper and orientation stay in the service from one print to the next, so both are set
        // again for each case.
        CPrintService::Get().GetPrintData().SetPaperId(wxPAPER_A4);
        CPrintService::Get().GetPrintData().SetOrientation(c.orientation);
        CHtmlPrintout printout(U("Таблица"));
        printout.SetHtmlText(c.html);
        // wxHtmlPrintout replaces the two placeholders with the page number and the page count.
        printout.SetFooter(U("<p>Страница @PAGENUM@ из @PAGESCNT@</p>"));
        ASSERT_EQ(CPrintService::Get().Print(printout, nullptr, true), CPrintService::Result::Printed);
        EXPECT_TRUE(prompts.Prompts().empty());
        const std::string pdf = Pdf(FormatC("%03d-dialog.pdf", ++printed).utf8_str());
        const PdfInfo info = ReadPdfInfo(pdf);
        const std::string text = PdfText(pdf);
        // The footer at the paper's own scale on every page.
        EXPECT_NE(text.find(FormatC("Страница %d из %d", info.pages, info.pages).utf8_string()), std::string::npos)
            << text.substr(text.size() > 2000 ? text.size() - 2000 : 0);
        // The footer must not shrink along with a wide page. For the first case this compares the
        // file with itself.
        EXPECT_NEAR(PdfWordHeight(pdf, "Страница"), PdfWordHeight(Pdf("001-dialog.pdf"), "Страница"), 0.5);
        if (!c.scaled) {
            // Exactly 1: a page that fits is not scaled at all.
            EXPECT_EQ(printout.GetFitScale(), 1.0);
            EXPECT_EQ(info.pages, 1);
            continue;
        }
        EXPECT_LT(printout.GetFitScale(), 1.0);
        // Every column on the paper, within its right margin (25.2 mm), the
        // text as much smaller as the page is.
        for (const char* cell : {"Ячейка_1_1", "Ячейка_1_30", "Ячейка_60_30"}) {
            EXPECT_NE(text.find(cell), std::string::npos) << cell;
            // The margin is 25.2 / 25.4 * 72 = 71.4 points, so on portrait A4 a cell may reach
            // 595.28 - 71.43 + 0.5 = 524.35 points and on landscape 770.96.
            EXPECT_LE(PdfWordBox(pdf, cell).xMax, info.width - 25.2 / 25.4 * 72 + 0.5) << cell;
        }
        // At a fit scale of 0.5, for example, a cell's word must be about half as high as the
        // plain text's. The tolerance is wide because the two words compared are different.
        EXPECT_NEAR(PdfWordHeight(pdf, "Ячейка_1_1") / PdfWordHeight(Pdf("001-dialog.pdf"), "Проба"),
                    printout.GetFitScale(), 0.1);
    }
}

TEST_F(PrintServiceTest, ADirectPrintWithoutADefaultPrinterTellsTheUserAndPrintsNothing) {
    // Takes the PDF target away for this test, so the request has to look for a printer.
    CEnvScope noTarget("TALVERO_PRINT_TO_PDF", nullptr);
    GetLogger().Start();
    CPagesPrintout printout(1);
    EXPECT_EQ(CPrintService::Get().Print(printout, nullptr, false), CPrintService::Result::NoDefaultPrinter);
    const wxString log = cp1251::Decode(ReadText(GetLogger().GetPath()));
    GetLogger().Stop();

    // Told before anything was done: not laid out, begun or drawn.
    EXPECT_EQ(printout.laidOut, 0);
    EXPECT_EQ(printout.begun, 0);
    EXPECT_EQ(printout.drawn, 0);
    ASSERT_EQ(prompts.Prompts().size(), 1u);
    EXPECT_EQ(prompts.Prompts()[0].text, U("Принтер по умолчанию не найден. Отчёт не напечатан."));
    // The log carries the same sentence as the box, marked as an error.
    EXPECT_NE(log.find(U("! Принтер по умолчанию не найден. Отчёт не напечатан.")), wxString::npos);
    // Confirms the condition the test rests on, that this display has no default printer.
    EXPECT_TRUE(CPrintService::FindDefaultPrinter().empty());
}

TEST_F(PrintServiceTest, ThePrintDialogOffersEveryPageWhateverThePrintoutSelects) {
    // A report of two pages whose printout selects only the first, as the
    // print data did before the dialog: the dialog's defaults print both.
    class CFirstPageSelected : public CPagesPrintout {
    public:
        CFirstPageSelected() : CPagesPrintout(2) {}
        void GetPageInfo(int* minPage, int* maxPage, int* fromPage, int* toPage) override {
            // The base sets the selection to 1 to 2, and the next line cuts it to page 1 while the
            // maximum stays 2.
            CPagesPrintout::GetPageInfo(minPage, maxPage, fromPage, toPage);
            *toPage = 1;
        }
    };
    CFirstPageSelected dialog, direct;
    ASSERT_EQ(CPrintService::Get().Print(dialog, nullptr, true), CPrintService::Result::Printed);
    ASSERT_EQ(CPrintService::Get().Print(direct, nullptr, false), CPrintService::Result::Printed);
    EXPECT_EQ(ReadPdfInfo(Pdf("001-dialog.pdf")).pages, 2);
    EXPECT_EQ(ReadPdfInfo(Pdf("002-direct.pdf")).pages, 1);  // no dialog: the printout's own choice
}
}  // namespace
