// The printout of an HTML page, for every HTML report of the program. The
// page is laid out to the printable width of the paper and orientation the
// printout is given (the paper less the margins); where something on it is
// wider (a table of many columns, a large picture), the whole page is laid
// out wider and scaled down to the paper's width, as a browser's "fit to
// page width" does. Nothing is cut at the paper's edge and the operator is
// never asked about it.
//
// A table that goes on to another page begins it with its heading rows again:
// a table of wxHtml's whose first row is of th cells alone, and a cell that
// says which its heading rows are (CHtmlHeadedCell); where a page breaks a
// table, its cells say (AdjustPagebreak).
#pragma once
#include <memory>
#include <vector>

#include <wx/filesys.h>
#include <wx/html/htmprint.h>
#include <wx/html/winpars.h>
#include <wx/print.h>

// A cell of a page (a table) whose top rows are its heading: a printed page
// that it goes on to begins with them again.
class CHtmlHeadedCell {
public:
    virtual ~CHtmlHeadedCell() = default;
    // The height of the heading rows, from the cell's top; 0 when it has none.
    virtual int GetHeadingHeight() const = 0;
};

// The handler a parser of wxHtml has for a tag (upper case); null when none.
wxHtmlTagHandler* FindHtmlTagHandler(const wxHtmlParser& parser, const wxString& tag);

class CHtmlPrintout : public wxPrintout {
public:
    explicit CHtmlPrintout(const wxString& title);
    ~CHtmlPrintout() override;

    // The page's HTML; pictures and links are looked for from basePath (a
    // folder when isDir, else a file beside them).
    void SetHtmlText(const wxString& html, const wxString& basePath = wxString(), bool isDir = true);
    // The page read from an HTML file: UTF-8, else the character set the
    // page declares, else code page 1251; false when the file cannot be read.
    bool SetHtmlFile(const wxString& path);
    // HTML at the foot of every page, at the paper's own scale; "@PAGENUM@"
    // and "@PAGESCNT@" in it stand for the page's number and the count.
    void SetFooter(const wxString& html) { m_footer = html; }

    // How much the page is scaled down to the paper's width once laid out:
    // 1 when it fits as it stands.
    double GetFitScale() const { return m_fit; }

    // The pages once laid out: the band of the page's layout each shows and,
    // above it, the heading band of the table it goes on with (empty when none).
    struct Page {
        int from = 0, to = 0;
        int headingFrom = 0, headingTo = 0;
    };
    const std::vector<Page>& GetPages() const { return m_pages; }

    void OnPreparePrinting() override;
    bool OnPrintPage(int page) override;
    bool HasPage(int page) override;
    void GetPageInfo(int* minPage, int* maxPage, int* fromPage, int* toPage) override;

private:
    // Where the page goes on the paper, in the printout's page pixels.
    struct Frame {
        double pxPerMmX = 1, pxPerMmY = 1;
        double dcScaleX = 1, dcScaleY = 1;  // the device context's size over the page's
        int left = 0, top = 0, width = 0, height = 0;
        double pixelScale = 1, fontScale = 1;
    };
    Frame MeasureFrame();
    // Sets the device context's scale for the page scaled by fit and gives
    // it to the renderer.
    void UseScale(wxHtmlDCRenderer& renderer, double fit);
    // Parses the page anew on the device context and lays it out at the width.
    void LayOut(int width, int height);
    // Breaks the laid-out page into pages of the height.
    void Paginate(int height);
    wxString FooterOf(int page) const;

    wxString m_html, m_basePath, m_footer;
    bool m_bBaseIsDir = true;
    wxFileSystem m_fs;
    wxHtmlWinParser m_parser;
    std::vector<const wxHtmlCell*> m_headedTables;  // wxHtml's tables in it that begin with a heading row
    std::unique_ptr<wxHtmlContainerCell> m_cells;  // the page's layout, drawn by m_body
    wxHtmlDCRenderer m_body, m_foot;
    Frame m_frame;
    int m_nFooterHeight = 0;
    double m_fit = 1;
    std::vector<Page> m_pages;
};
