// The print service in a real X display: printouts rendered into the PDF test
// target (pages, paper, orientation and text read back by poppler), and a
// direct print without a default printer (only GTK's file printer exists in
// the window tests).
#include <gtest/gtest.h>

#include <chrono>

#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>
#include <wx/html/htmprint.h>

#include "base/Cp1251.h"
#include "base/Logger.h"
#include "base/NumberFormat.h"
#include "base/Prompt.h"
#include "base/StringTable.h"
#include "gui/PdfCheck.h"
#include "gui/UiScript.h"
#include "helpers/EnvScope.h"
#include "helpers/TempDir.h"
#include "helpers/TestLog.h"
#include "ui/PrintService.h"

namespace {

// Pages with one line of Cyrillic text each.
class CPagesPrintout : public wxPrintout {
public:
    explicit CPagesPrintout(int pages) : wxPrintout(U("Проверка")), m_nPages(pages) {}

    bool HasPage(int page) override { return page >= 1 && page <= m_nPages; }
    void GetPageInfo(int* minPage, int* maxPage, int* fromPage, int* toPage) override {
        *minPage = *fromPage = 1;
        *maxPage = *toPage = m_nPages;
    }
    void OnBeginPrinting() override { ++begun; }
    bool OnPrintPage(int page) override {
        MapScreenSizeToPage();
        GetDC()->SetFont(wxFontInfo(12).Family(wxFONTFAMILY_SWISS));
        GetDC()->DrawText(U("Страница ") + FormatC("%d", page), 40, 40);
        return true;
    }

    int begun = 0;

private:
    int m_nPages;
};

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

constexpr double kA4Width = 595.28, kA4Height = 841.89;

TEST_F(PrintServiceTest, TwoPagesOfA4WithCyrillicNamedByTheKindOfRequest) {
    CPrintService& service = CPrintService::Get();
    service.GetPrintData().SetPaperId(wxPAPER_A4);
    CPagesPrintout dialog(2), direct(2);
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
        EXPECT_LT(first, second);
        // A 12-point line, not one blown up by the device scale.
        const double height = PdfWordHeight(Pdf(name), "Страница");
        EXPECT_GT(height, 6.0);
        EXPECT_LT(height, 24.0);
    }
    EXPECT_EQ(ReadPdfInfo(Pdf("003-dialog.pdf")).pages, 0);  // nothing more was written
}

TEST_F(PrintServiceTest, ALongHtmlTableRunsOverSeveralPages) {
    wxString html = U("<html><body><table border=1>");
    for (int row = 1; row <= 120; ++row)
        html += U("<tr><td>Строка ") + FormatC("%d</td><td>%d.5</td></tr>", row, row * 3);
    html += "</table></body></html>";
    wxHtmlPrintout printout(U("Таблица"));
    printout.SetHtmlText(html);
    ASSERT_EQ(CPrintService::Get().Print(printout, nullptr, true), CPrintService::Result::Printed);

    const PdfInfo info = ReadPdfInfo(Pdf("001-dialog.pdf"));
    EXPECT_EQ(info.pages, 4);
    const std::string text = PdfText(Pdf("001-dialog.pdf"));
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
    EXPECT_NEAR(info.width, kA4Height, 0.5);
    EXPECT_NEAR(info.height, kA4Width, 0.5);
}

TEST_F(PrintServiceTest, AFailedPrintIsNotReportedAsPrinted) {
    CEnvScope missing("TALVERO_PRINT_TO_PDF", (out.Path() / "нет такой папки").c_str());
    CPagesPrintout printout(1);
    EXPECT_EQ(CPrintService::Get().Print(printout, nullptr, true), CPrintService::Result::Failed);
    ASSERT_EQ(prompts.Prompts().size(), 1u);
    EXPECT_TRUE(prompts.Prompts()[0].text.StartsWith(U("Не удалось напечатать документ.\n")));
}

TEST_F(PrintServiceTest, ADirectPrintWithoutADefaultPrinterTellsTheUserAndPrintsNothing) {
    CEnvScope noTarget("TALVERO_PRINT_TO_PDF", nullptr);
    GetLogger().Start();
    CPagesPrintout printout(1);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(CPrintService::Get().Print(printout, nullptr, false), CPrintService::Result::NoDefaultPrinter);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    const wxString log = cp1251::Decode(ReadText(GetLogger().GetPath()));
    GetLogger().Stop();

    EXPECT_EQ(printout.begun, 0);
    ASSERT_EQ(prompts.Prompts().size(), 1u);
    EXPECT_EQ(prompts.Prompts()[0].text, U("Принтер по умолчанию не найден. Отчёт не напечатан."));
    EXPECT_NE(log.find(U("! Принтер по умолчанию не найден. Отчёт не напечатан.")), wxString::npos);
    EXPECT_TRUE(CPrintService::FindDefaultPrinter().empty());
}

TEST_F(PrintServiceTest, ThePrintDialogPrintsEveryPageAndItsFileGoesToTheDataFolder) {
    // The real dialog: no test target. The user keeps every choice as the
    // dialog offers it and picks GTK's file printer.
    CEnvScope noTarget("TALVERO_PRINT_TO_PDF", nullptr);
    TempDir data;
    CEnvScope dataHome("XDG_DATA_HOME", data.Path().c_str());
    wxString html = U("<html><body>");
    for (int line = 1; line <= 90; ++line) html += U("<p>Строка ") + FormatC("%d</p>", line);
    html += "</body></html>";
    wxHtmlPrintout printout(U("Отчёт"));
    printout.SetHtmlText(html);

    bool printerChosen = false;
    auto shownDialog = [] {
        GtkWidget* found = nullptr;
        GList* windows = gtk_window_list_toplevels();
        for (GList* w = windows; w; w = w->next)
            if (GTK_IS_PRINT_UNIX_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data))) found = GTK_WIDGET(w->data);
        g_list_free(windows);
        return found;
    };
    CUiScript script;
    script
        .Then(
            [&] {
                GtkWidget* dialog = shownDialog();
                GtkPrinter* printer = dialog ? gtk_print_unix_dialog_get_selected_printer(GTK_PRINT_UNIX_DIALOG(dialog)) : nullptr;
                printerChosen = printer && gtk_printer_is_virtual(printer);
                return printerChosen;
            },
            [&] { gtk_dialog_response(GTK_DIALOG(shownDialog()), GTK_RESPONSE_OK); }, "the print dialog with its file printer");
    CPrintService::Result result = CPrintService::Result::Failed;
    script.Run([&] { result = CPrintService::Get().Print(printout, nullptr, true); });
    EXPECT_EQ(result, CPrintService::Result::Printed);

    const std::string pdf = (data.Path() / "talvero" / "Отчёт.pdf").string();
    const PdfInfo info = ReadPdfInfo(pdf);
    EXPECT_EQ(info.pages, 2) << pdf;
    EXPECT_NE(PdfText(pdf).find("Строка 90"), std::string::npos);
}

}  // namespace
