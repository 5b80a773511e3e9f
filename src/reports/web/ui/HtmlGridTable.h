// The long tables of the HTML reports (a peak table of thousands of rows)
// shown at the cost of their text rather than of wxHtml's table layout,
// which makes a container, a word and a measured text per cell and takes
// about a millisecond a row. A table of the class "grid" whose rows hold
// only plain cells (<tr>, <th>, <td> without attributes, text and entities)
// becomes one cell of the page: its columns as wide as their widest text
// (measured a character at a time, each character once), one line per row,
// only the rows in sight drawn, a page break of a printout between two rows,
// its heading rows (the first rows of th cells alone) again at the top of
// every printed page it goes on to, and never one of its rows alone at the
// foot of a page or at the head of the next.
// Any other table is laid out by wxHtml as before.
//
// wxHtml still reads every tag of a page into its tree before it lays the
// page out, so the page a window or a printout is given has its grid tables
// compacted first (CompactGridTables): each becomes one empty table tag whose
// attribute "data-grid" carries the rows. InstallHtmlGridTables adds the tag
// handler to every wxHtml parser made after it (windows and printouts); once
// per process.
#pragma once
#include <functional>
#include <vector>

#include <wx/font.h>
#include <wx/html/htmlcell.h>
#include <wx/string.h>

#include "ui/HtmlPrintout.h"

class wxDC;

// The rows of a grid table as its HTML source gives them: one entry per
// cell, th cells marked as headings. False (nothing filled) when the inner
// source holds anything but plain rows of plain cells.
struct CHtmlGridRows {
    struct Cell {
        wxString text;
        bool heading = false;
    };
    std::vector<std::vector<Cell>> rows;

    // Reads the source between <table ...> and </table>; entities are decoded
    // by decode (null: left as they are), runs of white space become one blank.
    bool Read(const wxString& inner, const std::function<wxString(const wxString&)>& decode);
    // The rows as the value of one attribute, and back.
    wxString Encode() const;
    static CHtmlGridRows Decode(const wxString& value);
};

// The page with every grid table of plain rows made one tag carrying its
// rows; the rest of the page as it stands.
wxString CompactGridTables(const wxString& html);

class CHtmlGridCell : public wxHtmlCell, public CHtmlHeadedCell {
public:
    // Measures the texts on the parser's DC in its current font (headings
    // in bold); scale is the parser's pixel scale.
    CHtmlGridCell(CHtmlGridRows rows, wxDC& dc, const wxFont& font, double scale);

    void Draw(wxDC& dc, int x, int y, int view_y1, int view_y2, wxHtmlRenderingInfo& info) override;
    // A page break never cuts a row (unless a row is taller than a page),
    // nor leaves one of the table's rows below its heading alone on either
    // side: with fewer than two there, the table begins on the next page
    // (unless it begins the page already); with one left for the next page,
    // a second goes along.
    bool AdjustPagebreak(int* pagebreak, int pageHeight) const override;
    int GetHeadingHeight() const override;
    wxString ConvertToText(wxHtmlSelection* selection) const override;

    int GetRowHeight() const { return m_nRowHeight; }
    const std::vector<int>& GetColumnWidths() const { return m_widths; }

private:
    CHtmlGridRows m_rows;
    wxFont m_font;
    wxFont m_bold;
    std::vector<int> m_widths;  // per column, padding included
    int m_nRowHeight = 0;
    int m_nPadding = 0;
    int m_nHeadingRows = 0;  // the first rows whose cells are all th cells
};

void InstallHtmlGridTables();
