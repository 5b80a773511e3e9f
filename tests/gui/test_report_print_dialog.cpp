// Reports printed as a user prints them: GTK's own print dialog under a
// window manager, answered with the keyboard alone, to GTK's file printer.
// The chromatogram report keeps every column of its components table on A4,
// across and on Letter, in a file named after the chromatogram; a journal, a
// statistics and a chromatogram report come out as the screen shows them
// (their text as text, every heading and row, white paper), and a components
// table of three pages begins each with its heading row; a print that is not
// done (a question of the toolkit's answered Отменить, a printout that will
// not begin its document, the dialog closed, the printer failing) ends at
// once, writes no file and leaves one line with its reason in the work log.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include <wx/html/htmprint.h>
#include <wx/paper.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>

#include "base/CommandIds.h"
#include "base/Cp1251.h"
#include "base/Logger.h"
#include "base/NumberFormat.h"
#include "base/Prompt.h"
#include "base/SettingsStore.h"
#include "base/StringTable.h"
#include "chromatogram/ui/TalveroDoc.h"
#include "db/DaoDatabase.h"
#include "db/Journal.h"
#include "gui/GuiPump.h"
#include "gui/PdfCheck.h"
#include "gui/ReportMainWindow.h"
#include "helpers/RunProcess.h"
#include "helpers/SyntheticSignal.h"
#include "reports/ChromatogramReportFixture.h"
#include "reports/StatisticsFixture.h"
#include "reports/printengine/JournalReports.h"
#include "reports/printengine/ui/CrystalWnd.h"
#include "reports/statistics/ui/StatisticsDlg.h"
#include "reports/web/ui/WebDoc.h"
#include "ui/HtmlPrintout.h"
#include "ui/PrintService.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The resident memory of the process, in bytes.
long long ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    long long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

// The visible top-level GTK window of a type, or null.
GtkWidget* Shown(GType type) {
    GtkWidget* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w; w = w->next)
        if (G_TYPE_CHECK_INSTANCE_TYPE(w->data, type) && gtk_widget_get_visible(GTK_WIDGET(w->data)))
            found = GTK_WIDGET(w->data);
    g_list_free(windows);
    return found;
}

// Counts the pages GTK draws in any print operation while it lives, and
// cancels an operation that draws more than any report here has: a print that
// runs away makes the test fail rather than eat the machine's memory.
class CDrawnPages {
public:
    CDrawnPages()
        : m_class(g_type_class_ref(GTK_TYPE_PRINT_OPERATION)),
          m_signal(g_signal_lookup("draw-page", GTK_TYPE_PRINT_OPERATION)),
          m_hook(g_signal_add_emission_hook(m_signal, 0, &CDrawnPages::OnDraw, this, nullptr)) {}
    ~CDrawnPages() {
        g_signal_remove_emission_hook(m_signal, m_hook);
        g_type_class_unref(m_class);
    }
    CDrawnPages(const CDrawnPages&) = delete;
    CDrawnPages& operator=(const CDrawnPages&) = delete;

    int count = 0;
    bool ranAway = false;
    // The pages drawn so far by any print operation of the test program.
    static int Total() { return s_total; }

private:
    static constexpr int kMorePagesThanAnyReport = 500;
    static inline int s_total = 0;  // window thread

    static gboolean OnDraw(GSignalInvocationHint*, guint, const GValue* params, gpointer data) {
        auto* self = static_cast<CDrawnPages*>(data);
        ++s_total;
        if (++self->count > kMorePagesThanAnyReport && !self->ranAway) {
            self->ranAway = true;
            gtk_print_operation_cancel(GTK_PRINT_OPERATION(g_value_get_object(&params[0])));
        }
        return TRUE;
    }

    gpointer m_class;  // the signal is there once the class is
    guint m_signal;
    gulong m_hook;
};

// A moment of the print, with the pages drawn and the resident memory then.
struct Moment {
    Clock::time_point at;
    int drawn = 0;
    long long resident = 0;

    void Now() {
        at = Clock::now();
        drawn = CDrawnPages::Total();
        resident = ResidentBytes();
    }
};

// A user at the keyboard: a key in the print dialog (Enter prints, Escape
// closes it) once the window manager has given it the focus and it has its
// printer; Enter in a question of the toolkit's that shows afterwards (its
// focused button is Отменить) when answerQuestions. A dialog still up at the
// stuck limit is cancelled, so that the test fails rather than hangs.
class CKeyboardUser {
public:
    explicit CKeyboardUser(bool answerQuestions, int printKey = WXK_RETURN)
        : m_bAnswer(answerQuestions), m_nPrintKey(printKey) {
        m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Look(); });
        m_timer.Start(50);
    }

    bool keyPressed = false;     // in the print dialog
    bool questionShown = false;
    Moment dialogClosed, answered;  // whatever closed the dialog, answered the question

private:
    void Look() {
        GtkWidget* dialog = Shown(GTK_TYPE_PRINT_UNIX_DIALOG);
        GtkWidget* question = Shown(GTK_TYPE_MESSAGE_DIALOG);
        if (Clock::now() > m_stuck) {
            if (dialog) gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
            if (question) gtk_dialog_response(GTK_DIALOG(question), GTK_RESPONSE_CANCEL);
            return;
        }
        if (question && keyPressed) {
            if (!questionShown) g_signal_connect(question, "response", G_CALLBACK(&CKeyboardUser::OnResponse), &answered);
            questionShown = true;
            if (m_bAnswer && !m_bAnswerPressed && gtk_window_is_active(GTK_WINDOW(question))) {
                m_bAnswerPressed = true;
                wxUIActionSimulator().Char(WXK_RETURN);
            }
            return;
        }
        if (dialog && !keyPressed && gtk_print_unix_dialog_get_selected_printer(GTK_PRINT_UNIX_DIALOG(dialog)) &&
            gtk_window_is_active(GTK_WINDOW(dialog))) {
            keyPressed = true;
            g_signal_connect(dialog, "response", G_CALLBACK(&CKeyboardUser::OnResponse), &dialogClosed);
            wxUIActionSimulator().Char(m_nPrintKey);
        }
    }

    static void OnResponse(GtkDialog*, gint, gpointer moment) { static_cast<Moment*>(moment)->Now(); }

    bool m_bAnswer;
    int m_nPrintKey;
    bool m_bAnswerPressed = false;
    const Clock::time_point m_stuck = Clock::now() + kStuckLimit;
    wxTimer m_timer;
};

// The titles of the components table's columns, "Компонент" last, as the
// user of the report had them.
const std::vector<int> kColumnOrder = {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 6};
const char* const kColumnTitles[] = {"#",      "Время (мин)", "Высота",       "Площадь",
                                     "Ширина", "Концентрация", "Репер",      "Макс.",
                                     "Ед. измерения", "Теор.Тарелки", "Теор.Тарелки на метр", "Асимметрия",
                                     "Нормализация", "Разрешение",   "Ширина на полувысоте", "Компонент"};
// The components beyond the fixture's, each with its peak's window in minutes.
struct Extra {
    const char* name;
    double start, end;
};
const Extra kExtraComponents[] = {{"Изобутан", 0.9, 1.1},   {"Бутан", 1.4, 1.6},     {"Изопентан", 1.9, 2.1},
                                  {"Пентан", 3.9, 4.1},     {"Гексан", 4.4, 4.6},    {"Гептан", 4.9, 5.1},
                                  {"Октан", 6.9, 7.1},      {"Нонан", 9.9, 10.1},    {"Метилциклогексан", 10.2, 10.4}};

class ReportPrintDialogWithWm : public ChromatogramReportTest {
protected:
    void SetUp() override {
        ChromatogramReportTest::SetUp();
        m_savedSetup = CPrintService::Get().GetPageSetupData();
        GetLogger().Start();
    }
    void TearDown() override {
        GetLogger().Stop();
        window.Close();
        CPrintService::Get().GetPageSetupData() = m_savedSetup;
        ChromatogramReportTest::TearDown();
    }

    // The folder GTK's file printer writes into: the user's data folder.
    fs::path PrintFolder() const { return data.Path() / "talvero"; }
    std::vector<fs::path> PrintedFiles() const {
        std::vector<fs::path> files;
        if (fs::exists(PrintFolder()))
            for (const auto& f : fs::directory_iterator(PrintFolder()))
                if (f.path().extension() == ".pdf") files.push_back(f.path());
        return files;
    }
    std::string WorkLog() const { return cp1251::Decode(ReadText(GetLogger().GetPath())).utf8_string(); }

    // Prints through GTK's print dialog as it opens, Enter pressed: the one
    // file printed, once GTK has written it whole.
    fs::path PrintWithEnter(const std::function<void()>& print) {
        for (const fs::path& f : PrintedFiles()) fs::remove(f);
        CDrawnPages drawn;
        {
            CKeyboardUser user(false);
            print();
            EXPECT_TRUE(user.keyPressed);
        }
        EXPECT_FALSE(drawn.ranAway);
        EXPECT_TRUE(PumpUntil([&] { return PrintedFiles().size() == 1 && ReadPdfInfo(PrintedFiles()[0].string()).pages > 0; }));
        return PrintedFiles().empty() ? fs::path() : PrintedFiles()[0];
    }

    TempDir data;
    CEnvScope dataHome{"XDG_DATA_HOME", data.Str().utf8_str()};
    CEnvScope noTarget{"TALVERO_PRINT_TO_PDF", nullptr};
    CSettingsStore store{m_dir.File("user.conf"), true};
    CReportMainWindow window{store};
    CScriptedPrompt prompts;
    CPromptScope promptScope{&prompts};
    wxPageSetupDialogData m_savedSetup;
};

// The margins of the HTML reports' pages, in points.
constexpr double kReportMargin = 25.2 / 25.4 * 72.0;

// A printed report as the screen shows it: every text expected as text, no
// picture as large as half the printable area (GTK's printer once put one of
// the whole area in place of the rows), and white paper where the screen is
// white: at most a tenth of a page's printable area in the light grey of a
// shaded cell (the whole area came out so).
void ExpectAsOnScreen(const fs::path& pdf, const std::vector<std::string>& texts) {
    SCOPED_TRACE(pdf.string());
    const PdfInfo info = ReadPdfInfo(pdf.string());
    ASSERT_GT(info.pages, 0);
    const std::string text = PdfText(pdf.string());
    for (const std::string& t : texts) EXPECT_NE(text.find(t), std::string::npos) << t << "\n" << text;
    const double printable = (info.width - 2 * kReportMargin) * (info.height - 2 * kReportMargin);
    for (const PdfImage& image : PdfImages(pdf.string()))
        EXPECT_LT(image.width * image.height, printable / 2)
            << "a picture of " << image.width << " x " << image.height << " pt on page " << image.page;
    TempDir pictures;
    constexpr int kDpi = 30;
    const double margin = kReportMargin / 72.0;
    for (int page = 1; page <= info.pages; ++page) {
        const PdfGreyPage grey = RenderPdfPage(pdf.string(), page, kDpi, pictures.Path().string());
        ASSERT_GT(grey.width, 0) << "page " << page;
        EXPECT_LT(grey.Share(margin, margin, info.width / 72.0 - margin, info.height / 72.0 - margin, kDpi, 200, 245), 0.1)
            << "page " << page;
    }
}

// The pages of pdftotext's text.
std::vector<std::string> PagesOf(const std::string& text) {
    std::vector<std::string> pages;
    std::istringstream in(text);
    for (std::string page; std::getline(in, page, '\f');) pages.push_back(page);
    return pages;
}

}  // namespace

TEST_F(ReportPrintDialogWithWm, TheChromatogramReportKeepsEveryColumnOnEveryPaper) {
    // Thirteen named components, and every column of the table, "Компонент" last.
    for (const Extra& e : kExtraComponents) {
        m_chrom.m_peaks.AddPeak(e.start, e.end, true, 0);
        for (size_t i = 0; i < m_chrom.m_peaks.size(); ++i)
            if (m_chrom.m_peaks[i].m_dTime > e.start && m_chrom.m_peaks[i].m_dTime < e.end)
                m_chrom.m_peaks[i].m_strName = U(e.name);
    }
    for (size_t i = 0; i < m_chrom.m_peaks.size(); ++i)
        if (m_chrom.m_peaks[i].m_strName.empty()) m_chrom.m_peaks[i].m_strName = U("Неопознанный");
    m_chrom.m_peaks.RecalcAndSort();
    GetProgrammSetup().SetColumnOrder(kColumnOrder.data(), static_cast<int>(kColumnOrder.size()));
    for (int c = 0; c < 16; ++c) GetProgrammSetup().SetColumnWidth(c, 60);
    const wxString lastName = m_chrom.m_peaks[m_chrom.m_peaks.size() - 1].m_strName;
    ASSERT_EQ(lastName, U("Метилциклогексан"));

    // A name with a character that file systems refuse; its method is loaded,
    // so that the window's title has the method.
    CTalveroDoc chromatogram;
    const wxString path = m_dir.File("Проба 5: вечер.stg");
    ASSERT_TRUE(m_chrom.WriteStg(path));
    ASSERT_TRUE(chromatogram.OnOpenDocument(path));
    ASSERT_NE(chromatogram.GetTitle().find(U("Метод")), wxString::npos);
    window.Open(m_dir.Str());
    CWebDoc* doc = ShowWebReport(wxCLASSINFO(CWebDocChrm), FormatMessageStr(115, chromatogram.GetTitle()),
                                 [&](CWebDoc& d) {
                                     auto& report = static_cast<CWebDocChrm&>(d);
                                     report.GetBuilder().SetParamsDialog(&m_dialog);
                                     return report.MakeReport(&chromatogram, 0.5, 10.5, 0.0, 45.0);
                                 });
    const auto [view, child] = ShownReport(doc);
    ASSERT_TRUE(view && child);
    const fs::path printed = PrintFolder() / "Проба 5_ вечер.pdf";

    struct Paper {
        const char* name;
        wxPaperSize id;
        wxPrintOrientation orientation;
        double width, height;  // in points
    };
    const Paper papers[] = {{"A4", wxPAPER_A4, wxPORTRAIT, 595.28, 841.89},
                            {"A4 across", wxPAPER_A4, wxLANDSCAPE, 841.89, 595.28},
                            {"Letter", wxPAPER_LETTER, wxPORTRAIT, 612.0, 792.0}};
    for (const Paper& paper : papers) {
        SCOPED_TRACE(paper.name);
        CPrintService::Get().GetPrintData().SetPaperId(paper.id);
        CPrintService::Get().GetPrintData().SetOrientation(paper.orientation);
        // The pages of the report as the printout lays them out.
        TempDir reference;
        const std::string all = (reference.Path() / "all.pdf").string();
        {
            std::unique_ptr<CHtmlPrintout> printout(NewHtmlPrintout(U("Отчёт"), doc->GetHtmlPath()));
            ASSERT_TRUE(CPrintService::RenderToPdf(*printout, CPrintService::Get().GetPrintData(),
                                                   wxString::FromUTF8(all), nullptr, true));
        }
        const int pages = ReadPdfInfo(all).pages;
        ASSERT_GE(pages, 1);

        CDrawnPages drawn;
        {
            CKeyboardUser user(false);
            EXPECT_EQ(view->PrintReport(true), CPrintService::Result::Printed);
            EXPECT_TRUE(user.keyPressed);
            EXPECT_FALSE(user.questionShown);  // the report fits: nothing to ask
        }
        EXPECT_FALSE(drawn.ranAway);
        ASSERT_TRUE(PumpUntil([&] { return ReadPdfInfo(printed.string()).pages == pages; })) << printed;
        EXPECT_EQ(PrintedFiles(), std::vector<fs::path>{printed});
        const PdfInfo info = ReadPdfInfo(printed.string());
        EXPECT_NEAR(info.width, paper.width, 1.0);
        EXPECT_NEAR(info.height, paper.height, 1.0);

        // Every title of the table and the last component stand on the paper.
        const std::string text = PdfText(printed.string());
        for (const char* title : kColumnTitles) EXPECT_NE(text.find(title), std::string::npos) << title;
        for (const std::string& word : {std::string("Компонент"), lastName.utf8_string()}) {
            const PdfBox box = PdfWordBox(printed.string(), word);
            EXPECT_GT(box.xMax, box.xMin) << word;
            EXPECT_LE(box.xMax, info.width) << word;
        }
        fs::remove(printed);
    }
    EXPECT_TRUE(prompts.Prompts().empty());
}

namespace {

// Two pages of text; a printout that refuses refuses to begin its document,
// and notes when it did.
class CTwoPages : public wxPrintout {
public:
    CTwoPages(const char* title, bool refuse) : wxPrintout(U(title)), m_bRefuse(refuse) {}
    bool HasPage(int page) override { return page == 1 || page == 2; }
    void GetPageInfo(int* minPage, int* maxPage, int* fromPage, int* toPage) override {
        *minPage = *fromPage = 1;
        *maxPage = *toPage = 2;
    }
    bool OnBeginDocument(int startPage, int endPage) override {
        if (!m_bRefuse) return wxPrintout::OnBeginDocument(startPage, endPage);
        refused.Now();
        return false;
    }
    bool OnPrintPage(int page) override {
        GetDC()->DrawText(FormatC("%d", page), 100, 100);
        return true;
    }

    Moment refused;

private:
    bool m_bRefuse;
};

// A page far wider than any paper: the toolkit's own HTML printout asks
// whether to cut it.
wxPrintout* NewTooWideHtml() {
    wxString html = "<html><body><table border=1><tr>";
    for (int c = 1; c <= 60; ++c) html += FormatC("<td>Столбец_%d</td>", c);
    html += "</tr></table></body></html>";
    auto* printout = new wxHtmlPrintout(U("Широкая"));
    printout->SetHtmlText(html);
    return printout;
}

}  // namespace

TEST_F(ReportPrintDialogWithWm, APrintThatIsNotDoneEndsAtOnceAndIsLogged) {
    window.Open(m_dir.Str());
    // A data folder that cannot be made: the file printer's file cannot be written.
    const fs::path blocked = data.Path() / "файл";
    std::ofstream(blocked) << "не папка";

    enum class From { Question, Begin, Dialog, Printer };
    struct Case {
        const char* name;
        std::function<wxPrintout*()> make;
        int key;  // in the print dialog
        From refusal;
        CPrintService::Result result;
        const char* line;  // the work log's line begins so
        const char* message;  // the box's first line; null: none
        const char* reason;   // what the box says further on; null: nothing to look for
    };
    const Case cases[] = {
        {"a question answered Отменить", NewTooWideHtml, WXK_RETURN, From::Question, CPrintService::Result::Cancelled,
         "~ Документ «Широкая» не напечатан: печать прервана при подготовке страниц", nullptr, nullptr},
        {"a printout that will not begin", [] { return new CTwoPages("Отказ", true); }, WXK_RETURN, From::Begin,
         CPrintService::Result::Failed, "! Документ «Отказ» не напечатан: печать документа не удалось начать",
         "Не удалось напечатать документ «Отказ».", "печать документа не удалось начать"},
        {"the print dialog closed", [] { return new CTwoPages("Отчёт", false); }, WXK_ESCAPE, From::Dialog,
         CPrintService::Result::Cancelled, "~ Документ «Отчёт» не напечатан: печать отменена в диалоге печати",
         nullptr, nullptr},
        {"the printer refusing", [] { return new CTwoPages("Отчёт", false); }, WXK_RETURN, From::Printer,
         CPrintService::Result::Failed, "! Документ «Отчёт» не напечатан: Принтер «", "Не удалось напечатать документ «Отчёт».",
         "файл/talvero/Отчёт.pdf"},  // GTK's reason names the file
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.Clear();
        std::unique_ptr<CEnvScope> unwritable;
        if (c.refusal == From::Printer) unwritable = std::make_unique<CEnvScope>("XDG_DATA_HOME", blocked.c_str());
        const size_t logged = WorkLog().size();
        std::unique_ptr<wxPrintout> printout(c.make());
        CDrawnPages drawn;
        CKeyboardUser user(true, c.key);
        const CPrintService::Result result = CPrintService::Get().Print(*printout, window.frame, true);
        Moment returned;
        returned.Now();

        EXPECT_EQ(result, c.result);
        EXPECT_TRUE(user.keyPressed);
        EXPECT_EQ(user.questionShown, c.refusal == From::Question);
        EXPECT_FALSE(drawn.ranAway);
        EXPECT_LE(drawn.count, c.refusal == From::Printer ? 2 : 1);
        // From the refusal on: not a page more drawn (a print that ran on
        // drew page after page of a printout that claims pages without end),
        // the memory a few MB more at most (the printer fails only once the
        // pages are drawn).
        if (c.refusal != From::Printer) {
            const Moment refused = c.refusal == From::Question ? user.answered
                                   : c.refusal == From::Begin  ? static_cast<CTwoPages&>(*printout).refused
                                                               : user.dialogClosed;
            ASSERT_NE(refused.at, Clock::time_point());
            EXPECT_EQ(returned.drawn, refused.drawn) << "pages drawn after the refusal";
            EXPECT_LT(returned.resident - refused.resident, 4LL << 20)
                << "resident memory grew by " << returned.resident - refused.resident;
        }

        Pump();
        EXPECT_TRUE(PrintedFiles().empty());
        // One line, with its reason.
        const std::string log = WorkLog().substr(logged);
        EXPECT_EQ(CountOf(log, "не напечатан"), 1u) << log;
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
        ASSERT_EQ(prompts.Prompts().size(), c.message ? 1u : 0u);
        if (c.message) EXPECT_TRUE(prompts.Prompts()[0].text.StartsWith(U(c.message))) << prompts.Prompts()[0].text;
        if (c.reason) EXPECT_NE(prompts.Prompts()[0].text.find(U(c.reason)), wxString::npos) << prompts.Prompts()[0].text;
    }
}

TEST_F(ReportPrintDialogWithWm, JournalAndStatisticsReportsComeOutOfGtksFilePrinterAsOnScreen) {
    window.Open(m_dir.Str());

    // A day of two analyses at two sampling points, seven results each.
    const wxString journal = m_dir.File("journal.db");
    {
        CDaoDatabase db;
        OpenJournal(db, journal);
    }
    std::string sql =
        "DROP INDEX IF EXISTS AnalysesByStation;"
        "INSERT INTO Analyses (KeyAnalys, Station, Place, \"Date\", Sample, Method) VALUES"
        " (1, 'Ст1', 'Т1', '2024-03-05 10:30:00', 'Утро', 'M1'), (2, 'Ст2', 'Т2', '2024-03-05 14:00:00', 'День', 'M1');"
        "INSERT INTO Parametres (Parametr, Quant, DefValue) VALUES ('Вещество 01', 'мг/м3', 0);";
    std::vector<std::string> journalTexts = {"Пункт отбора: Ст1, Точка отбора: Т1", "Пункт отбора: Ст2, Точка отбора: Т2",
                                             "Проба: Утро", "Проба: День"};
    for (int r = 1; r <= 14; ++r) {
        const std::string name = (U("Вещество ") + FormatC("%02d", r)).utf8_string();
        const std::string value = FormatC("%d.25", 100 + r).utf8_string();
        sql += "INSERT INTO Results (Analys, Parametr, Value) VALUES (" + std::to_string(r <= 7 ? 1 : 2) + ", '" + name +
               "', " + value + ");";
        journalTexts.push_back(name);
        journalTexts.push_back(value);
    }
    std::string out;
    ASSERT_EQ(RunProcess({"sqlite3", "-bail", journal.utf8_string(), sql}, &out), 0) << out;
    fs::create_directories(m_dir.Path() / "Templates");
    fs::copy_file(fs::path(TALVERO_SOURCE_DIR "/res/templates/date.rpt"), m_dir.Path() / "Templates" / "date.rpt");

    struct Case {
        const char* name;
        std::function<void()> print;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {"the report for a date",
         [&] {
             CRPEngine engine;
             ASSERT_TRUE(engine.Open());
             wxString error;
             std::unique_ptr<CRPEJob> job = OpenJournalReport(
                 engine, m_dir.Str(), DateReportRequest(wxDateTime(5, wxDateTime::Mar, 2024), wxString(), {}, {}),
                 [&](CRPEJob& j) { SetReportTablesLocation(j, journal); }, error);
             ASSERT_TRUE(job) << error;
             CCrystalWnd* wnd = CCrystalWnd::Open(std::move(job), window.frame, U("Отчёт для даты"));
             ASSERT_NE(wnd, nullptr);
             Pump();
             wxCommandEvent command(wxEVT_MENU, cmd::ToWx(CCrystalWnd::ID_PRINT));
             command.SetEventObject(wnd);
             wnd->ProcessWindowEvent(command);
             wnd->Destroy();
             Pump();
         },
         journalTexts},
        {"the statistics report",
         [&] {
             ShowStatisticsDlg(m_dir.Str());
             Pump(5);
             ASSERT_NE(g_pStatisticsDlg, nullptr);
             statistics_fixture::FillThree(g_pStatisticsDlg->GetModel());
             g_pStatisticsDlg->FillChromatogramList();
             g_pStatisticsDlg->Recalculate();
             wxCommandEvent press(wxEVT_BUTTON, CStatisticsDlg::IDC_REPORT);
             press.SetEventObject(g_pStatisticsDlg->FindWindow(CStatisticsDlg::IDC_REPORT));
             g_pStatisticsDlg->FindWindow(CStatisticsDlg::IDC_REPORT)->HandleWindowEvent(press);
             g_pStatisticsDlg->Destroy();
             Pump(20);
             auto* report = wxDynamicCast(window.docs->GetDocumentsVector().back(), CWebDoc);
             ASSERT_NE(report, nullptr);
             const auto [view, child] = ShownReport(report);
             ASSERT_TRUE(view && child);
             EXPECT_EQ(view->PrintReport(true), CPrintService::Result::Printed);
         },
         {"Компонент: Метан", "Компонент: Этан", "Компонент: Пропан", "Проба 1", "Проба 2", "Проба 3", "Среднее",
          "ОСКО"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path printed = PrintWithEnter(c.print);
        ASSERT_FALSE(printed.empty());
        ExpectAsOnScreen(printed, c.texts);
    }
    EXPECT_TRUE(prompts.Prompts().empty());
}

TEST_F(ReportPrintDialogWithWm, AComponentsTableOfThreePagesBeginsEveryPageWithItsHeadingRow) {
    // A long chromatogram with a named peak every half minute; the table of
    // four columns.
    constexpr int kPeaks = 90;
    SyntheticSignal signal;
    signal.samples = static_cast<int>((kPeaks * 0.5 + 1.0) / signal.step);
    for (int i = 0; i < kPeaks; ++i) signal.peaks.push_back({0.5 + 0.5 * i, 20.0, 0.03});
    m_chrom.m_lattice = signal.Make();
    m_chrom.SaveRawSignal();
    m_chrom.m_peaks.clear();
    for (int i = 0; i < kPeaks; ++i) ASSERT_TRUE(m_chrom.m_peaks.AddPeak(0.35 + 0.5 * i, 0.65 + 0.5 * i, false, 0)) << i;
    m_chrom.m_peaks.RecalcAndSort();
    ASSERT_EQ(m_chrom.m_peaks.GetCount(), kPeaks);
    std::vector<std::string> rows;
    for (int i = 0; i < kPeaks; ++i) {
        m_chrom.m_peaks[static_cast<size_t>(i)].m_strName = U("Компонент ") + FormatC("%03d", i + 1);
        rows.push_back(m_chrom.m_peaks[static_cast<size_t>(i)].m_strName.utf8_string());
    }
    const std::vector<int> order = {0, 1, 3, 6};
    GetProgrammSetup().SetColumnOrder(order.data(), static_cast<int>(order.size()));

    CTalveroDoc chromatogram;
    const wxString path = m_dir.File("Длинная.stg");
    ASSERT_TRUE(m_chrom.WriteStg(path));
    ASSERT_TRUE(chromatogram.OnOpenDocument(path));
    window.Open(m_dir.Str());
    CWebDoc* doc = ShowWebReport(wxCLASSINFO(CWebDocChrm), FormatMessageStr(115, chromatogram.GetTitle()),
                                 [&](CWebDoc& d) {
                                     auto& report = static_cast<CWebDocChrm&>(d);
                                     report.GetBuilder().SetParamsDialog(&m_dialog);
                                     return report.MakeReport(&chromatogram, 0.0, kPeaks * 0.5 + 1.0, 0.0, 25.0);
                                 });
    const auto [view, child] = ShownReport(doc);
    ASSERT_TRUE(view && child);
    CPrintService::Get().GetPrintData().SetPaperId(wxPAPER_A4);
    CPrintService::Get().GetPrintData().SetOrientation(wxPORTRAIT);

    const fs::path printed = PrintWithEnter([&] { EXPECT_EQ(view->PrintReport(true), CPrintService::Result::Printed); });
    ASSERT_FALSE(printed.empty());
    std::vector<std::string> texts = rows;
    texts.push_back("Таблица компонентов");
    ExpectAsOnScreen(printed, texts);

    // Every page that holds rows of the table begins them with its heading
    // row, and holds two rows at least.
    int tablePages = 0;
    std::string counts;
    for (const std::string& page : PagesOf(PdfText(printed.string(), true))) {
        size_t first = std::string::npos;
        int count = 0;
        for (const std::string& row : rows)
            if (const size_t at = page.find(row); at != std::string::npos) {
                first = std::min(first, at);
                ++count;
            }
        counts += " " + std::to_string(count);
        if (count == 0) continue;
        ++tablePages;
        SCOPED_TRACE("page with " + std::to_string(count) + " rows");
        EXPECT_GE(count, 2);
        for (const char* title : {"Время (мин)", "Площадь"}) {
            const size_t at = page.find(title);
            EXPECT_NE(at, std::string::npos) << title << "\n" << page;
            EXPECT_LT(at, first) << title << "\n" << page;
        }
    }
    EXPECT_EQ(tablePages, 3) << "rows on the pages:" << counts;
    EXPECT_TRUE(prompts.Prompts().empty());
}
