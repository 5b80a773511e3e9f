#include "ui/HtmlPrintout.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include <wx/dc.h>
#include <wx/html/htmlcell.h>
#include <wx/html/htmlpars.h>
#include <wx/strconv.h>

#include "base/FileUtil.h"

namespace {

// The margins of a printed page and the space above its footer, in millimetres.
constexpr double kMarginMm = 25.2;
constexpr double kFooterSpaceMm = 5.0;
// The size of normal text, in points, and the pixels of a screen the page's
// HTML sizes are meant for.
constexpr int kFontPoints = 12;
constexpr double kHtmlPixelsPerInch = 96.0;
// Layouts tried before the page's width is taken as it came out.
constexpr int kFitPasses = 4;

// Whether a table's first row is of th cells alone.
bool BeginsWithHeadingRow(const wxHtmlTag& table) {
    const wxHtmlTag* row = nullptr;
    for (const wxHtmlTag* t = table.GetChildren(); t && !row; t = t->GetNextSibling()) {
        if (t->GetName() == "TR") row = t;
        if (t->GetName() == "THEAD" || t->GetName() == "TBODY")
            for (const wxHtmlTag* r = t->GetChildren(); r && !row; r = r->GetNextSibling())
                if (r->GetName() == "TR") row = r;
    }
    if (!row) return false;
    bool heading = false;
    for (const wxHtmlTag* cell = row->GetChildren(); cell; cell = cell->GetNextSibling()) {
        if (cell->GetName() == "TD") return false;
        heading = heading || cell->GetName() == "TH";
    }
    return heading;
}

// The handler of <table> in the printout's parser: hands the tag to the
// handler there was (wxHtml's own, or one that makes tables cells of their
// own), and notes the table cells wxHtml made for tables that begin with a
// heading row.
class CHeadedTableHandler : public wxHtmlWinTagHandler {
public:
    CHeadedTableHandler(wxHtmlTagHandler* previous, std::vector<const wxHtmlCell*>& headed)
        : m_previous(previous), m_headed(headed) {}

    wxString GetSupportedTags() override { return "TABLE"; }

    bool HandleTag(const wxHtmlTag& tag) override {
        if (!m_previous) return false;
        wxHtmlContainerCell* around = m_WParser->GetContainer();
        const wxHtmlCell* last = nullptr;
        for (const wxHtmlCell* c = around ? around->GetFirstChild() : nullptr; c; c = c->GetNext()) last = c;
        const bool handled = m_previous->HandleTag(tag);
        if (!around || !BeginsWithHeadingRow(tag)) return handled;
        // The table's own container, the first cell added after what was there.
        const wxHtmlCell* added = last ? last->GetNext() : around->GetFirstChild();
        const wxHtmlCell* table = added ? added->GetFirstChild() : nullptr;
        if (table && table->GetFirstChild() && !dynamic_cast<const CHtmlHeadedCell*>(table)) m_headed.push_back(table);
        return handled;
    }

private:
    wxHtmlTagHandler* m_previous;
    std::vector<const wxHtmlCell*>& m_headed;
};

// The height of the first row of a table of wxHtml's (its cells are the
// table cell's children), to the top of the next: 0 when it has no other.
int FirstRowHeight(const wxHtmlCell& table) {
    int first = INT_MAX;
    for (const wxHtmlCell* c = table.GetFirstChild(); c; c = c->GetNext()) first = std::min(first, c->GetPosY());
    int next = INT_MAX;
    for (const wxHtmlCell* c = table.GetFirstChild(); c; c = c->GetNext())
        if (c->GetPosY() > first) next = std::min(next, c->GetPosY());
    return next == INT_MAX ? 0 : next;
}

}  // namespace

namespace {

// The handlers of a parser (its table is the parser's own).
struct CParserHandlers : wxHtmlParser {
    static const wxHtmlTagHandlersHash& Of(const wxHtmlParser& parser) { return parser.*(&CParserHandlers::m_HandlersHash); }
};

}  // namespace

wxHtmlTagHandler* FindHtmlTagHandler(const wxHtmlParser& parser, const wxString& tag) {
    const wxHtmlTagHandlersHash& handlers = CParserHandlers::Of(parser);
    const auto it = handlers.find(tag);
    return it == handlers.end() ? nullptr : it->second;
}

CHtmlPrintout::CHtmlPrintout(const wxString& title) : wxPrintout(title) {
    m_parser.AddTagHandler(new CHeadedTableHandler(FindHtmlTagHandler(m_parser, "TABLE"), m_headedTables));
    m_parser.SetFS(&m_fs);
    m_parser.SetStandardFonts(kFontPoints);
    m_body.SetStandardFonts(kFontPoints);
    m_foot.SetStandardFonts(kFontPoints);
}

CHtmlPrintout::~CHtmlPrintout() = default;

void CHtmlPrintout::SetHtmlText(const wxString& html, const wxString& basePath, bool isDir) {
    m_html = html;
    m_basePath = basePath;
    m_bBaseIsDir = isDir;
}

bool CHtmlPrintout::SetHtmlFile(const wxString& path) {
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(path, bytes)) return false;
    const std::string raw(bytes.begin(), bytes.end());
    wxString html = wxString::FromUTF8(raw);
    if (html.empty() && !raw.empty()) {
        // Not UTF-8: the character set the page declares, else the program's code page.
        const wxString charset = wxHtmlParser::ExtractCharsetInformation(wxString::From8BitData(raw.data(), raw.size()));
        const wxCSConv conv(charset.empty() ? wxString("windows-1251") : charset);
        html = wxString(raw.data(), conv, raw.size());
    }
    SetHtmlText(html, path, false);
    return true;
}

CHtmlPrintout::Frame CHtmlPrintout::MeasureFrame() {
    Frame f;
    int pageW = 0, pageH = 0, mmW = 0, mmH = 0, dcW = 0, dcH = 0;
    GetPageSizePixels(&pageW, &pageH);
    GetPageSizeMM(&mmW, &mmH);
    GetDC()->GetSize(&dcW, &dcH);
    if (pageW <= 0 || pageH <= 0 || mmW <= 0 || mmH <= 0) return f;
    f.pxPerMmX = double(pageW) / mmW;
    f.pxPerMmY = double(pageH) / mmH;
    f.dcScaleX = double(dcW) / pageW;
    f.dcScaleY = double(dcH) / pageH;
    f.left = static_cast<int>(f.pxPerMmX * kMarginMm);
    f.top = static_cast<int>(f.pxPerMmY * kMarginMm);
    f.width = static_cast<int>(f.pxPerMmX * (mmW - 2 * kMarginMm));
    f.height = static_cast<int>(f.pxPerMmY * (mmH - 2 * kMarginMm));
    int ppiX = 0, ppiY = 0, screenX = 0, screenY = 0;
    GetPPIPrinter(&ppiX, &ppiY);
    GetPPIScreen(&screenX, &screenY);
    if (ppiY > 0) f.pixelScale = ppiY / kHtmlPixelsPerInch;
    if (ppiY > 0 && screenY > 0) f.fontScale = double(ppiY) / screenY;
    return f;
}

void CHtmlPrintout::UseScale(wxHtmlDCRenderer& renderer, double fit) {
    GetDC()->SetUserScale(m_frame.dcScaleX * fit, m_frame.dcScaleY * fit);
    renderer.SetDC(GetDC(), m_frame.pixelScale, m_frame.fontScale);
}

wxString CHtmlPrintout::FooterOf(int page) const {
    wxString footer = m_footer;
    footer.Replace("@PAGENUM@", wxString::Format("%d", page));
    footer.Replace("@PAGESCNT@", wxString::Format("%d", static_cast<int>(m_pages.size())));
    return footer;
}

void CHtmlPrintout::LayOut(int width, int height) {
    m_headedTables.clear();
    m_parser.SetDC(GetDC(), m_frame.pixelScale, m_frame.fontScale);
    m_fs.ChangePathTo(m_basePath, m_bBaseIsDir);
    std::unique_ptr<wxHtmlContainerCell> cells(static_cast<wxHtmlContainerCell*>(m_parser.Parse(m_html)));
    if (!cells) cells = std::make_unique<wxHtmlContainerCell>(nullptr);
    m_body.SetSize(width, std::max(height, 1));
    m_body.SetHtmlCell(*cells);  // lays it out
    m_cells = std::move(cells);
}

namespace {

// A table's band in the page's layout: from its top, its heading rows down
// to headingEnd, its end.
struct HeadedBand {
    int top, headingEnd, end;
};

// The bands of the tables that say their heading's height (CHtmlHeadedCell)
// and of wxHtml's tables that begin with a heading row (tables).
void CollectHeadedBands(const wxHtmlCell* first, int parentTop, const std::vector<const wxHtmlCell*>& tables,
                        std::vector<HeadedBand>& out) {
    for (const wxHtmlCell* cell = first; cell; cell = cell->GetNext()) {
        const int top = parentTop + cell->GetPosY();
        int heading = 0;
        if (const auto* headed = dynamic_cast<const CHtmlHeadedCell*>(cell))
            heading = headed->GetHeadingHeight();
        else if (std::find(tables.begin(), tables.end(), cell) != tables.end())
            heading = FirstRowHeight(*cell);
        if (heading > 0 && heading < cell->GetHeight()) out.push_back({top, top + heading, top + cell->GetHeight()});
        CollectHeadedBands(cell->GetFirstChild(), top, tables, out);
    }
}

}  // namespace

void CHtmlPrintout::Paginate(int height) {
    m_pages.clear();
    std::vector<HeadedBand> tables;
    CollectHeadedBands(m_cells->GetFirstChild(), m_cells->GetPosY(), m_headedTables, tables);
    const int total = m_cells->GetHeight();
    for (int pos = 0;;) {
        Page page;
        page.from = pos;
        // A page that a table goes on to begins with its heading (the
        // innermost table's, the one that began last), unless the heading
        // would take half the page.
        for (const HeadedBand& t : tables)
            if (pos >= t.headingEnd && pos < t.end && t.top >= page.headingFrom &&
                2 * (t.headingEnd - t.top) < height) {
                page.headingFrom = t.top;
                page.headingTo = t.headingEnd;
            }
        const int room = height - (page.headingTo - page.headingFrom);
        int next = pos + room;
        if (next < total && m_cells->AdjustPagebreak(&next, room) && next <= pos) next = pos + room;
        page.to = next;
        m_pages.push_back(page);
        if (next >= total) break;
        pos = next;
    }
}

void CHtmlPrintout::OnPreparePrinting() {
    m_pages.clear();
    m_cells.reset();
    m_fit = 1;
    m_nFooterHeight = 0;
    if (!GetDC() || !GetDC()->IsOk()) return;
    m_frame = MeasureFrame();
    if (m_frame.width <= 0 || m_frame.height <= 0) return;

    int height = m_frame.height;
    if (!m_footer.empty()) {
        UseScale(m_foot, 1);
        m_foot.SetSize(m_frame.width, m_frame.height);
        m_foot.SetHtmlText(FooterOf(1));
        m_nFooterHeight = m_foot.GetTotalHeight();
        height -= m_nFooterHeight + static_cast<int>(kFooterSpaceMm * m_frame.pxPerMmY);
    }
    height = std::max(height, 1);

    // Laid out at the paper's width; a page that comes out wider is laid out
    // again as wide as it came out and scaled down by as much (its tables
    // and pictures keep their widths, text may wrap differently).
    int layoutWidth = m_frame.width;
    for (int pass = 0; pass < kFitPasses; ++pass) {
        UseScale(m_body, m_fit);
        LayOut(layoutWidth, static_cast<int>(height / m_fit));
        const int width = m_body.GetTotalWidth();
        if (width <= layoutWidth) break;
        layoutWidth = width;
        m_fit = double(m_frame.width) / width;
    }
    // A layout that still grew is drawn at its own width.
    const int width = std::max(layoutWidth, m_body.GetTotalWidth());
    m_fit = std::min(1.0, double(m_frame.width) / width);
    const int pageHeight = std::max(1, static_cast<int>(height / m_fit));
    m_body.SetSize(width, pageHeight);
    Paginate(pageHeight);
    GetDC()->SetUserScale(m_frame.dcScaleX, m_frame.dcScaleY);
}

bool CHtmlPrintout::OnPrintPage(int page) {
    wxDC* dc = GetDC();
    if (!dc || !dc->IsOk()) return false;
    if (!HasPage(page)) return true;
    // The device context may be another than the one laid out on (a preview's).
    int pageW = 0, pageH = 0, dcW = 0, dcH = 0;
    GetPageSizePixels(&pageW, &pageH);
    dc->GetSize(&dcW, &dcH);
    if (pageW > 0 && pageH > 0) {
        m_frame.dcScaleX = double(dcW) / pageW;
        m_frame.dcScaleY = double(dcH) / pageH;
    }
    dc->SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    UseScale(m_body, m_fit);
    const Page& band = m_pages[static_cast<size_t>(page) - 1];
    const int left = static_cast<int>(m_frame.left / m_fit);
    int top = static_cast<int>(m_frame.top / m_fit);
    if (band.headingTo > band.headingFrom) {
        m_body.Render(left, top, band.headingFrom, band.headingTo);
        top += band.headingTo - band.headingFrom;
    }
    m_body.Render(left, top, band.from, band.to);
    if (!m_footer.empty()) {
        UseScale(m_foot, 1);
        m_foot.SetHtmlText(FooterOf(page));
        m_foot.Render(m_frame.left, pageH - static_cast<int>(kMarginMm * m_frame.pxPerMmY) - m_nFooterHeight);
    }
    dc->SetUserScale(m_frame.dcScaleX, m_frame.dcScaleY);
    return true;
}

bool CHtmlPrintout::HasPage(int page) { return page > 0 && static_cast<size_t>(page) <= m_pages.size(); }

void CHtmlPrintout::GetPageInfo(int* minPage, int* maxPage, int* fromPage, int* toPage) {
    const int pages = static_cast<int>(m_pages.size());
    *minPage = 1;
    *maxPage = pages;
    *fromPage = pages > 0 ? 1 : 0;
    *toPage = pages;
}
