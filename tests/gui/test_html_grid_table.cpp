// The grid tables of the HTML reports: which tables are compacted into one
// tag and which stay as they are, the texts kept character for character,
// a table of thousands of rows laid out as one cell of a report window with
// every row in it, a printout's page breaks falling between rows and leaving
// none alone, and a printed table beginning every page with its heading row.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/html/htmlwin.h>

#include "base/StringTable.h"
#include "gui/GuiPump.h"
#include "gui/PdfCheck.h"
#include "helpers/TempDir.h"
#include "ui/HtmlPrintout.h"
#include "ui/PrintService.h"
#include "reports/web/ui/HtmlGridTable.h"
#include "reports/web/ui/WebDoc.h"

namespace {

wxString Table(const wxString& rows, const wxString& open = "<table class=\"grid\">") {
    return U("<html><body><p>до</p>") + open + rows + U("</table><p>после</p></body></html>");
}

// A peak table of n rows as the report's style sheet writes it.
wxString PeakRows(int n) {
    wxString rows = U("<tr><th>#</th><th>Время (мин)</th><th>Компонент</th></tr>\n");
    for (int i = 1; i <= n; ++i)
        rows += wxString::Format("<tr><td>%d</td><td>%d.%03d</td><td>", i, i / 10, i % 1000) + U("Пик ") +
                wxString::Format("%d</td></tr>\n", i);
    return rows;
}

TEST(HtmlGridTable, OnlyGridTablesOfPlainRowsAreCompactedAndTheirTextsSurvive) {
    struct Case {
        const char* name;
        wxString page;
        bool compacted;
    };
    const Case cases[] = {
        {"plain rows", Table("<tr><th>A</th><td>1</td></tr><tr><td>2</td><td>3</td></tr>"), true},
        {"another class", Table("<tr><td>1</td></tr>", "<table>"), false},
        {"a cell spanning columns", Table("<tr><td colspan=\"2\">1</td></tr>"), false},
        {"a tag in a cell", Table("<tr><td><b>1</b></td></tr>"), false},
        {"no rows", Table(""), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const wxString compact = CompactGridTables(c.page);
        EXPECT_EQ(compact.Contains("data-grid="), c.compacted);
        if (!c.compacted) {
            EXPECT_EQ(compact, c.page);
        }
        EXPECT_TRUE(compact.StartsWith(U("<html><body><p>до</p>")));
        EXPECT_TRUE(compact.EndsWith(U("<p>после</p></body></html>")));
    }

    // Entities are decoded, blanks run together, the marks of the encoding
    // and the characters of HTML come back as they were.
    CHtmlGridRows rows;
    wxHtmlEntitiesParser entities;
    ASSERT_TRUE(rows.Read("<tr><th> a\n  b </th><td>5 % &lt;&amp;&gt; &quot;x&quot;</td></tr><tr></tr>",
                          [&](const wxString& t) { return entities.Parse(t); }));
    const CHtmlGridRows back = CHtmlGridRows::Decode(rows.Encode());
    ASSERT_EQ(back.rows.size(), 2u);
    ASSERT_EQ(back.rows[0].size(), 2u);
    EXPECT_TRUE(back.rows[0][0].heading);
    EXPECT_EQ(back.rows[0][0].text, "a b");
    EXPECT_FALSE(back.rows[0][1].heading);
    EXPECT_EQ(back.rows[0][1].text, "5 % <&> \"x\"");
    EXPECT_TRUE(back.rows[1].empty());
}

TEST(HtmlGridTable, AReportWindowLaysThousandsOfRowsOutAsOneCellWithEveryRow) {
    EnsureHtmlSupport();
    auto* frame = new wxFrame(nullptr, wxID_ANY, "grid", wxDefaultPosition, wxSize(800, 600));
    auto* html = new wxHtmlWindow(frame);
    frame->Show();
    Pump();
    const int rows = 3200;
    html->SetPage(CompactGridTables(Table(PeakRows(rows))));
    Pump();
    // The text of the page holds the first and the last row, in order.
    const wxString text = html->ToText();
    const size_t first = text.find(U("Пик 1\n"));
    const size_t last = text.find(U("3200\t320.200\tПик 3200"));
    ASSERT_NE(first, wxString::npos) << text.Left(300);
    ASSERT_NE(last, wxString::npos);
    EXPECT_LT(first, last);
    EXPECT_LT(text.find(U("до")), first);
    EXPECT_GT(text.find(U("после")), last);

    // One cell for the table: as high as its rows, and the page scrolls to it.
    const std::function<const CHtmlGridCell*(const wxHtmlCell*)> find = [&](const wxHtmlCell* cell) {
        const CHtmlGridCell* found = nullptr;
        for (; cell && !found; cell = cell->GetNext()) {
            found = dynamic_cast<const CHtmlGridCell*>(cell);
            if (!found) found = find(cell->GetFirstChild());
        }
        return found;
    };
    const CHtmlGridCell* grid = find(html->GetInternalRepresentation());
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->GetHeight(), (rows + 1) * grid->GetRowHeight() + 1);
    ASSERT_EQ(grid->GetColumnWidths().size(), 3u);
    EXPECT_GT(html->GetInternalRepresentation()->GetHeight(), grid->GetHeight());
    frame->Destroy();
    Pump();
}

TEST(HtmlGridTable, APageBreakFallsBetweenTwoRows) {
    wxBitmap bitmap(10, 10);
    wxMemoryDC dc(bitmap);
    CHtmlGridRows rows;
    ASSERT_TRUE(rows.Read(PeakRows(40), nullptr));
    CHtmlGridCell cell(rows, dc, *wxNORMAL_FONT, 1.0);
    cell.SetPos(0, 100);
    const int h = cell.GetRowHeight();
    struct Case {
        int breakAt;
        int pageHeight;
        bool moved;
        int expected;
    };
    // The heading row and 40 rows: 41 rows from 100 down.
    const Case cases[] = {
        {100 + 3 * h + h / 2, 1000, true, 100 + 3 * h},  // inside row 3: before it
        {100 + 5 * h, 1000, false, 100 + 5 * h},         // on a row's edge
        {50, 1000, false, 50},                           // above the table
        {100 + 3 * h + 1, 2, false, 100 + 3 * h + 1},    // a row taller than the page is cut
        // The heading and one row at the page's foot: the table begins on
        // the next page, unless it begins this one.
        {100 + 2 * h + h / 2, 1000, true, 100},
        {100 + 2 * h, 1000, true, 100},
        {100 + 2 * h + h / 2, 2 * h + h / 2, true, 100 + 2 * h},
        // One row left for the next page: a second goes along.
        {100 + 40 * h + h / 2, 1000, true, 100 + 39 * h},
        {100 + 40 * h, 1000, true, 100 + 39 * h},
    };
    for (const Case& c : cases) {
        int pagebreak = c.breakAt;
        EXPECT_EQ(cell.AdjustPagebreak(&pagebreak, c.pageHeight), c.moved) << c.breakAt;
        EXPECT_EQ(pagebreak, c.expected) << c.breakAt;
    }
    EXPECT_EQ(cell.GetHeadingHeight(), h);
    CHtmlGridRows plain;
    ASSERT_TRUE(plain.Read("<tr><td>1</td></tr><tr><td>2</td></tr>", nullptr));
    EXPECT_EQ(CHtmlGridCell(plain, dc, *wxNORMAL_FONT, 1.0).GetHeadingHeight(), 0);
}

TEST(HtmlGridTable, APrintedTableBeginsEveryPageItGoesOnToWithItsHeadingRow) {
    EnsureHtmlSupport();
    TempDir out;
    const std::string pdf = (out.Path() / "table.pdf").string();
    constexpr int kRows = 150;
    CHtmlPrintout printout(U("Таблица"));
    printout.SetHtmlText(CompactGridTables(Table(PeakRows(kRows))));
    wxPrintData data;
    data.SetPaperId(wxPAPER_A4);
    ASSERT_TRUE(CPrintService::RenderToPdf(printout, data, wxString::FromUTF8(pdf), nullptr, true));

    const std::vector<CHtmlPrintout::Page>& pages = printout.GetPages();
    ASSERT_GE(pages.size(), 3u);
    EXPECT_EQ(pages[0].headingTo, pages[0].headingFrom);  // the table's own heading is on the first page
    std::istringstream text(PdfText(pdf));
    int page = 0, row = 1;
    for (std::string lines; std::getline(text, lines, '\f') && page < static_cast<int>(pages.size()); ++page) {
        SCOPED_TRACE(page + 1);
        if (page > 0) {
            EXPECT_GT(pages[static_cast<size_t>(page)].headingTo, pages[static_cast<size_t>(page)].headingFrom);
        }
        const size_t heading = lines.find("Время (мин)");
        const size_t first = lines.find((U("Пик ") + wxString::Format("%d\n", row)).utf8_string());
        EXPECT_NE(heading, std::string::npos) << lines;
        ASSERT_NE(first, std::string::npos) << row << "\n" << lines;
        EXPECT_LT(heading, first);
        // The rows go on where the page before left off, none twice.
        while (lines.find((U("Пик ") + wxString::Format("%d\n", row)).utf8_string()) != std::string::npos) ++row;
    }
    EXPECT_EQ(row, kRows + 1);
}

}  // namespace
