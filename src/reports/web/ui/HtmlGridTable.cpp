#include "reports/web/ui/HtmlGridTable.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <unordered_map>

#include <wx/dc.h>
#include <wx/html/htmlpars.h>
#include <wx/html/winpars.h>
#include <wx/tokenzr.h>

namespace {

// The padding of a cell on each side, in pixels of the screen.
constexpr int kPadding = 3;
// The rows of a table's body a page break leaves at least on either side.
constexpr int kKeepRows = 2;
const wxColour kRuleColour(0x80, 0x80, 0x80);

// The separators of the encoded rows: no text of a cell holds them.
constexpr wchar_t kRowMark = 0x1E;
constexpr wchar_t kCellMark = 0x1F;
constexpr wchar_t kHeadingMark = 0x1D;

wchar_t AsciiLower(wchar_t c) { return c >= 'A' && c <= 'Z' ? static_cast<wchar_t>(c - 'A' + 'a') : c; }

bool IsSpace(wxUniChar c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Runs of white space become one blank; none at either end.
wxString CollapseSpace(const wxString& text) {
    // Most cells hold a word or a number: nothing to do.
    bool plain = true;
    for (size_t i = 0; plain && i < text.length(); ++i)
        if (IsSpace(text[i]) && (text[i] != ' ' || i == 0 || i + 1 == text.length() || text[i + 1] == ' ')) plain = false;
    if (plain) return text;
    wxString out;
    out.reserve(text.length());
    bool blank = false;
    for (wxUniChar c : text) {
        if (IsSpace(c)) {
            blank = !out.empty();
            continue;
        }
        if (blank) out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

// The widths of texts in one font, each character measured once.
class CTextWidths {
public:
    CTextWidths(wxDC& dc, const wxFont& font) : m_dc(dc), m_font(font) {}
    int Of(const wxString& text) {
        int width = 0;
        for (wxUniChar c : text) {
            const auto it = m_widths.find(c.GetValue());
            if (it != m_widths.end()) {
                width += it->second;
                continue;
            }
            wxCoord w = 0, h = 0;
            m_dc.GetTextExtent(wxString(c), &w, &h, nullptr, nullptr, &m_font);
            m_widths.emplace(c.GetValue(), w);
            width += w;
        }
        return width;
    }

private:
    wxDC& m_dc;
    wxFont m_font;
    std::unordered_map<wxUint32, int> m_widths;
};

// The tags the rows of a grid table are made of; any other plain tag is Other.
enum class GridTag { Row, RowEnd, Data, DataEnd, Heading, HeadingEnd, Other };

// Reads the inner source of a grid table, tag by tag, in place: a table of
// thousands of rows is read without a copy of any tag.
class CGridReader {
public:
    CGridReader(const std::wstring& source, size_t from, size_t to,
                const std::function<wxString(const wxString&)>& decode)
        : m_source(source), m_at(from), m_to(to), m_decode(decode) {}

    bool Read(CHtmlGridRows& out) {
        GridTag tag;
        while (NextTag(tag, true)) {
            if (tag != GridTag::Row) return false;
            std::vector<CHtmlGridRows::Cell> row;
            for (;;) {
                if (!NextTag(tag, true)) return false;
                if (tag == GridTag::RowEnd) break;
                if (tag != GridTag::Data && tag != GridTag::Heading) return false;
                CHtmlGridRows::Cell cell;
                cell.heading = tag == GridTag::Heading;
                const size_t textFrom = m_at;
                const size_t textTo = m_source.find('<', m_at);
                if (textTo == std::wstring::npos || textTo >= m_to) return false;
                m_at = textTo;
                if (!NextTag(tag, false) || tag != (cell.heading ? GridTag::HeadingEnd : GridTag::DataEnd)) return false;
                const wxString text(m_source.data() + textFrom, textTo - textFrom);
                cell.text = CollapseSpace(m_decode ? m_decode(text) : text);
                row.push_back(std::move(cell));
            }
            out.rows.push_back(std::move(row));
        }
        return m_at >= m_to;
    }

private:
    // The next tag; only white space may come before it when skipSpace.
    // False at the end, before any other text, or for a tag with attributes
    // (anything but letters and a slash in it).
    bool NextTag(GridTag& tag, bool skipSpace) {
        while (skipSpace && m_at < m_to && IsSpace(m_source[m_at])) ++m_at;
        if (m_at >= m_to || m_source[m_at] != '<') return false;
        const size_t end = m_source.find('>', m_at);
        if (end == std::wstring::npos || end >= m_to) return false;
        const wchar_t* name = m_source.data() + m_at + 1;
        const size_t length = end - m_at - 1;
        m_at = end + 1;
        if (length == 0) return false;
        for (size_t i = 0; i < length; ++i)
            if (!(name[i] == '/' || (name[i] >= 'a' && name[i] <= 'z') || (name[i] >= 'A' && name[i] <= 'Z'))) return false;
        const bool closing = name[0] == '/';
        const size_t at = closing ? 1 : 0;
        tag = GridTag::Other;
        if (length - at == 2) {
            const wchar_t a = AsciiLower(name[at]), b = AsciiLower(name[at + 1]);
            if (a == 't' && b == 'r') tag = closing ? GridTag::RowEnd : GridTag::Row;
            if (a == 't' && b == 'd') tag = closing ? GridTag::DataEnd : GridTag::Data;
            if (a == 't' && b == 'h') tag = closing ? GridTag::HeadingEnd : GridTag::Heading;
        }
        return true;
    }

    const std::wstring& m_source;
    size_t m_at;
    const size_t m_to;
    const std::function<wxString(const wxString&)>& m_decode;
};

// Where the text what (lower case, no letter outside ASCII) begins in s at
// or after from, letters compared regardless of case; npos when nowhere.
size_t FindNoCase(const std::wstring& s, const std::wstring& what, size_t from) {
    for (size_t at = s.find(what[0], from); at != std::wstring::npos; at = s.find(what[0], at + 1)) {
        if (s.size() - at < what.size()) return std::wstring::npos;
        size_t i = 1;
        while (i < what.size() && AsciiLower(s[at + i]) == what[i]) ++i;
        if (i == what.size()) return at;
    }
    return std::wstring::npos;
}

// The rows encoded after the end of out.
void EncodeRows(const CHtmlGridRows& rows, std::wstring& out) {
    for (const auto& row : rows.rows) {
        out += kRowMark;
        for (const CHtmlGridRows::Cell& cell : row) {
            out += kCellMark;
            if (cell.heading) out += kHeadingMark;
            // Nothing in the value may end the attribute or start an entity.
            for (wxUniChar ch : cell.text) {
                switch (ch.GetValue()) {
                    case '%': out += L"%25"; break;
                    case '&': out += L"%26"; break;
                    case '"': out += L"%22"; break;
                    case '<': out += L"%3C"; break;
                    case '>': out += L"%3E"; break;
                    default: out += static_cast<wchar_t>(ch.GetValue());
                }
            }
        }
    }
}

// The handler of <table>: grid tables of plain rows become one cell, every
// other table goes to wxHtml's own handler.
class CGridTableHandler : public wxHtmlWinTagHandler {
public:
    explicit CGridTableHandler(wxHtmlTagHandler* builtIn) : m_builtIn(builtIn) {}

    wxString GetSupportedTags() override { return "TABLE"; }

    bool HandleTag(const wxHtmlTag& tag) override {
        if (IsGrid(tag)) {
            CHtmlGridRows rows;
            wxHtmlEntitiesParser* entities = m_WParser->GetEntitiesParser();
            const auto decode = [entities](const wxString& text) {
                return entities && text.find('&') != wxString::npos ? entities->Parse(text) : text;
            };
            if (tag.HasParam("DATA-GRID")) rows = CHtmlGridRows::Decode(tag.GetParam("DATA-GRID"));
            if (!rows.rows.empty() || rows.Read(m_WParser->GetInnerSource(tag), decode)) {
                const wxFont font = *m_WParser->CreateCurrentFont();
                wxHtmlContainerCell* container = m_WParser->OpenContainer();
                container->InsertCell(
                    new CHtmlGridCell(std::move(rows), *m_WParser->GetDC(), font, m_WParser->GetPixelScale()));
                m_WParser->CloseContainer();
                return true;
            }
        }
        return m_builtIn && m_builtIn->HandleTag(tag);
    }

private:
    static bool IsGrid(const wxHtmlTag& tag) {
        wxStringTokenizer classes(tag.GetParam("CLASS"), " ");
        while (classes.HasMoreTokens())
            if (classes.GetNextToken().IsSameAs("grid", false)) return true;
        return false;
    }

    wxHtmlTagHandler* m_builtIn;
};

// Added after wxHtml's own modules: its handler of <table> comes first, so
// that ours takes the tag and hands it back.
class CGridTablesModule : public wxHtmlTagsModule {
public:
    void FillHandlersTable(wxHtmlWinParser* parser) override {
        parser->AddTagHandler(new CGridTableHandler(FindHtmlTagHandler(*parser, "TABLE")));
    }
};

}  // namespace

bool CHtmlGridRows::Read(const wxString& inner, const std::function<wxString(const wxString&)>& decode) {
    const std::wstring source = inner.ToStdWstring();
    CHtmlGridRows read;
    if (!CGridReader(source, 0, source.size(), decode).Read(read)) return false;
    *this = std::move(read);
    return true;
}

wxString CHtmlGridRows::Encode() const {
    std::wstring value;
    EncodeRows(*this, value);
    return wxString(value);
}

CHtmlGridRows CHtmlGridRows::Decode(const wxString& value) {
    const std::wstring source = value.ToStdWstring();
    CHtmlGridRows out;
    std::wstring text;
    Cell* cell = nullptr;
    // A cell's text is gathered apart and given to it when the next mark
    // (or the end) closes it.
    const auto close = [&] {
        if (cell) cell->text = wxString(text);
        text.clear();
    };
    for (size_t i = 0; i < source.size(); ++i) {
        const wchar_t ch = source[i];
        if (ch == kRowMark) {
            close();
            out.rows.emplace_back();
            cell = nullptr;
        } else if (ch == kCellMark && !out.rows.empty()) {
            close();
            out.rows.back().emplace_back();
            cell = &out.rows.back().back();
        } else if (ch == kHeadingMark && cell && text.empty()) {
            cell->heading = true;
        } else if (cell && ch == '%' && i + 2 < source.size()) {
            long code = 0;
            wxString(source.substr(i + 1, 2)).ToLong(&code, 16);
            text += static_cast<wchar_t>(code);
            i += 2;
        } else if (cell) {
            text += ch;
        }
    }
    close();
    return out;
}

wxString CompactGridTables(const wxString& html) {
    wxHtmlEntitiesParser entities;
    const auto decode = [&entities](const wxString& text) {
        return text.find('&') != wxString::npos ? entities.Parse(text) : text;
    };
    const std::wstring source = html.ToStdWstring();
    const std::wstring open = L"<table class=\"grid\">";
    const std::wstring closeTag = L"</table>";
    std::wstring out;
    out.reserve(source.size());
    size_t from = 0;
    for (size_t at = FindNoCase(source, open, 0); at != std::wstring::npos; at = FindNoCase(source, open, from)) {
        const size_t inner = at + open.size();
        const size_t close = FindNoCase(source, closeTag, inner);
        if (close == std::wstring::npos) break;
        CHtmlGridRows rows;
        if (!CGridReader(source, inner, close, decode).Read(rows) || rows.rows.empty()) {
            out.append(source, from, inner - from);
            from = inner;
            continue;
        }
        out.append(source, from, at - from);
        out += L"<table class=\"grid\" data-grid=\"";
        EncodeRows(rows, out);
        out += L"\"></table>";
        from = close + closeTag.size();
    }
    out.append(source, from, std::wstring::npos);
    return wxString(out);
}

CHtmlGridCell::CHtmlGridCell(CHtmlGridRows rows, wxDC& dc, const wxFont& font, double scale)
    : m_rows(std::move(rows)), m_font(font), m_bold(font.Bold()) {
    m_nPadding = std::max(1, static_cast<int>(kPadding * scale + 0.5));
    CTextWidths normal(dc, m_font), bold(dc, m_bold);
    for (const auto& row : m_rows.rows) {
        if (row.size() > m_widths.size()) m_widths.resize(row.size(), 0);
        for (size_t c = 0; c < row.size(); ++c) {
            const int w = (row[c].heading ? bold : normal).Of(row[c].text);
            m_widths[c] = std::max(m_widths[c], w);
        }
    }
    for (int& w : m_widths) w += 2 * m_nPadding + 1;
    for (const auto& row : m_rows.rows) {
        const bool heading =
            !row.empty() && std::all_of(row.begin(), row.end(), [](const CHtmlGridRows::Cell& c) { return c.heading; });
        if (!heading) break;
        ++m_nHeadingRows;
    }
    wxCoord w = 0, h = 0, hBold = 0;
    dc.GetTextExtent("Ag", &w, &h, nullptr, nullptr, &m_font);
    dc.GetTextExtent("Ag", &w, &hBold, nullptr, nullptr, &m_bold);
    m_nRowHeight = std::max(h, hBold) + 2 * m_nPadding + 1;
    m_Width = 1;
    for (int cw : m_widths) m_Width += cw;
    m_Height = static_cast<int>(m_rows.rows.size()) * m_nRowHeight + 1;
}

void CHtmlGridCell::Draw(wxDC& dc, int x, int y, int view_y1, int view_y2, wxHtmlRenderingInfo& info) {
    (void)info;
    const int left = x + m_PosX, top = y + m_PosY;
    const int count = static_cast<int>(m_rows.rows.size());
    if (count == 0 || m_nRowHeight <= 0) return;
    const int first = std::clamp((view_y1 - top) / m_nRowHeight, 0, count - 1);
    const int last = std::clamp((view_y2 - top) / m_nRowHeight, 0, count - 1);
    if (top + count * m_nRowHeight < view_y1 || top > view_y2) return;

    const wxFont oldFont = dc.GetFont();
    const wxPen oldPen = dc.GetPen();
    dc.SetPen(wxPen(kRuleColour, 1));
    const int bandTop = top + first * m_nRowHeight;
    const int bandBottom = top + (last + 1) * m_nRowHeight;
    // The rules of the rows in sight: a line above each, one below the last,
    // and the columns' edges down the band.
    for (int r = first; r <= last + 1; ++r) dc.DrawLine(left, top + r * m_nRowHeight, left + m_Width - 1, top + r * m_nRowHeight);
    for (int c = 0, cx = left; c <= static_cast<int>(m_widths.size()); ++c) {
        dc.DrawLine(cx, bandTop, cx, bandBottom + 1);
        if (c < static_cast<int>(m_widths.size())) cx += m_widths[static_cast<size_t>(c)];
    }
    for (int r = first; r <= last; ++r) {
        const auto& row = m_rows.rows[static_cast<size_t>(r)];
        int cx = left;
        for (size_t c = 0; c < row.size(); ++c) {
            dc.SetFont(row[c].heading ? m_bold : m_font);
            dc.DrawText(row[c].text, cx + m_nPadding + 1, top + r * m_nRowHeight + m_nPadding + 1);
            cx += m_widths[c];
        }
    }
    dc.SetPen(oldPen);
    dc.SetFont(oldFont);
}

bool CHtmlGridCell::AdjustPagebreak(int* pagebreak, int pageHeight) const {
    const int top = m_PosY;
    const int rows = static_cast<int>(m_rows.rows.size());
    if (m_nRowHeight <= 0 || *pagebreak <= top || *pagebreak >= top + m_Height) return false;
    // A row taller than a page is cut where the page ends.
    if (m_nRowHeight > pageHeight) return false;
    const int pageTop = *pagebreak - pageHeight;
    int above = (*pagebreak - top) / m_nRowHeight;  // the rows that end above the break
    if (above - m_nHeadingRows < kKeepRows && top > pageTop)
        above = 0;
    else if (rows - above > 0 && rows - above < kKeepRows && above - 1 - m_nHeadingRows >= kKeepRows)
        --above;
    const int at = top + above * m_nRowHeight;
    // A break that would leave the page before it empty stays where it is.
    if (at == *pagebreak || at <= pageTop) return false;
    *pagebreak = at;
    return true;
}

int CHtmlGridCell::GetHeadingHeight() const {
    return m_nHeadingRows < static_cast<int>(m_rows.rows.size()) ? m_nHeadingRows * m_nRowHeight : 0;
}

wxString CHtmlGridCell::ConvertToText(wxHtmlSelection* selection) const {
    (void)selection;
    wxString text;
    for (const auto& row : m_rows.rows) {
        for (size_t c = 0; c < row.size(); ++c) text << (c ? "\t" : "") << row[c].text;
        text << "\n";
    }
    return text;
}

void InstallHtmlGridTables() {
    static std::once_flag once;
    std::call_once(once, [] {
        static CGridTablesModule module;  // lives as long as the parsers' module list
        wxHtmlWinParser::AddModule(&module);
    });
}
