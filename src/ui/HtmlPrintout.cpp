#include "ui/HtmlPrintout.h"

#include <algorithm>
#include <string>
#include <vector>

#include <wx/dc.h>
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

}  // namespace

CHtmlPrintout::CHtmlPrintout(const wxString& title) : wxPrintout(title) {
    m_body.SetStandardFonts(kFontPoints);
    m_foot.SetStandardFonts(kFontPoints);
}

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
    footer.Replace("@PAGESCNT@", wxString::Format("%d", m_breaks.empty() ? 0 : int(m_breaks.size()) - 1));
    return footer;
}

void CHtmlPrintout::OnPreparePrinting() {
    m_breaks.clear();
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
        m_body.SetSize(layoutWidth, std::max(1, static_cast<int>(height / m_fit)));
        m_body.SetHtmlText(m_html, m_basePath, m_bBaseIsDir);
        const int width = m_body.GetTotalWidth();
        if (width <= layoutWidth) break;
        layoutWidth = width;
        m_fit = double(m_frame.width) / width;
    }
    // A layout that still grew is drawn at its own width.
    const int width = std::max(layoutWidth, m_body.GetTotalWidth());
    m_fit = std::min(1.0, double(m_frame.width) / width);
    m_body.SetSize(width, std::max(1, static_cast<int>(height / m_fit)));

    for (int pos = 0; pos != wxNOT_FOUND; pos = m_body.FindNextPageBreak(pos)) m_breaks.push_back(pos);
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
    m_body.Render(static_cast<int>(m_frame.left / m_fit), static_cast<int>(m_frame.top / m_fit),
                  m_breaks[static_cast<size_t>(page) - 1], m_breaks[static_cast<size_t>(page)]);
    if (!m_footer.empty()) {
        UseScale(m_foot, 1);
        m_foot.SetHtmlText(FooterOf(page));
        m_foot.Render(m_frame.left, pageH - static_cast<int>(kMarginMm * m_frame.pxPerMmY) - m_nFooterHeight);
    }
    dc->SetUserScale(m_frame.dcScaleX, m_frame.dcScaleY);
    return true;
}

bool CHtmlPrintout::HasPage(int page) { return page > 0 && static_cast<size_t>(page) < m_breaks.size(); }

void CHtmlPrintout::GetPageInfo(int* minPage, int* maxPage, int* fromPage, int* toPage) {
    const int pages = m_breaks.empty() ? 0 : static_cast<int>(m_breaks.size()) - 1;
    *minPage = 1;
    *maxPage = pages;
    *fromPage = pages > 0 ? 1 : 0;
    *toPage = pages;
}
