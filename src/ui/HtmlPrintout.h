// The printout of an HTML page, for every HTML report of the program. The
// page is laid out to the printable width of the paper and orientation the
// printout is given (the paper less the margins); where something on it is
// wider (a table of many columns, a large picture), the whole page is laid
// out wider and scaled down to the paper's width, as a browser's "fit to
// page width" does. Nothing is cut at the paper's edge and the operator is
// never asked about it.
#pragma once
#include <vector>

#include <wx/html/htmprint.h>
#include <wx/print.h>

class CHtmlPrintout : public wxPrintout {
public:
    explicit CHtmlPrintout(const wxString& title);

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
    wxString FooterOf(int page) const;

    wxString m_html, m_basePath, m_footer;
    bool m_bBaseIsDir = true;
    wxHtmlDCRenderer m_body, m_foot;
    Frame m_frame;
    int m_nFooterHeight = 0;
    double m_fit = 1;
    std::vector<int> m_breaks;  // the top of every page, then the end of the last
};
