/*
 * Makes the chromatogram report's document: it equips the report builder with a settings dialog, a
 * picture renderer and a progress window, and prints the finished report when the chromatogram
 * asks for it. MakeReport runs the builder, which calls back into the progress object while it
 * works. Pictures are drawn into a memory bitmap by RenderPng, and RenderPicture turns those bytes
 * into wrapped Base64 text.
 */
#include <chrono>
#include <memory>

#include <wx/app.h>
#include <wx/base64.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/mstream.h>

#include "base/StringTable.h"
#include "chromatogram/ui/TalveroDoc.h"
#include "method/ui/MethodSheetDlg.h"
#include "ui/HtmlPrintout.h"
#include "ui/ProgressWnd.h"
#include "reports/web/ui/WebDoc.h"
#include "views/ui/WxDcCanvas.h"

wxIMPLEMENT_DYNAMIC_CLASS(CWebDocChrm, CWebDoc);

namespace {

constexpr size_t kBase64Line = 76;

// "Параметры отчёта": the method editor's report page alone, with OK and
// Cancel, over the program's main window.
class CReportParamsSheet : public IReportParamsDialog {
public:
    bool AskReportParams(CMtdReport& report, CMethodSheet& method) override {
        return ShowReportPageSheet(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, report, method.m_calcPage);
    }
};

// The progress of a report that takes a while: the window appears once the
// making has taken kShowAfter, and its Cancel ends the making.
class CReportProgress {
public:
    // Returns false to stop the making. A step at 120 ms passes without a window; one at 350 ms
    // opens it and shows its own text and percentage.
    bool Step(int percent, const wxString& step) {
        if (!m_window && std::chrono::steady_clock::now() - m_began >= kShowAfter) {
            m_window = std::make_unique<CProgressWnd>();
            m_window->GoModal(U("Отчёт по хроматограмме"));
            m_window->SetRange(0, 100);
        }
        if (!m_window) return true;
        m_window->SetText("%s", step.utf8_str().data());
        m_window->SetPos(percent);
        // Pending window events are handled only here, so a press of Cancel takes effect at the
        // next step.
        m_window->PeekAndPump(true);
        return !m_window->Cancelled();
    }

private:
    static constexpr std::chrono::milliseconds kShowAfter{300};
    std::chrono::steady_clock::time_point m_began = std::chrono::steady_clock::now();
    std::unique_ptr<CProgressWnd> m_window;
};

}  // namespace

CWebDocChrm::CWebDocChrm() {
    // The builder keeps a pointer to the dialog, so the sheet must outlive each document; it has
    // no state and one can serve them all.
    static CReportParamsSheet sheet;
    m_builder.SetParamsDialog(&sheet);
    m_builder.SetPictureRenderer(&CWebDocChrm::RenderPicture);
}

bool CWebDocChrm::MakeReport(CTalveroDoc* doc, double xFrom, double xTo, double yFrom, double yTo) {
    CReportProgress progress;
    m_builder.SetProgress([&progress](int percent, const wxString& step) { return progress.Step(percent, step); });
    const bool made = m_builder.MakeReport(*this, doc, xFrom, xTo, yFrom, yTo);
    // The callback refers to the local progress object and must be gone from the builder before
    // this method returns.
    m_builder.SetProgress(nullptr);
    if (!made) return false;
    m_strChromatogramName = doc->GetOwnName();
    if (doc->m_nPendingAutoReport & CChromatogramReport::ModeAutoPrint) {
        // ShowWebReport runs the build step before it creates the view, so CWebView::OnCreate
        // cannot be relied on to have done this. For the same reason the print has no parent
        // window.
        EnsureHtmlSupport();
        std::unique_ptr<CHtmlPrintout> printout(NewHtmlPrintout(m_strChromatogramName, GetHtmlPath()));
        // The print result is not looked at: the report counts as made even if printing fails.
        CPrintService::Get().Print(*printout, nullptr, false);
    }
    return true;
}

wxString CWebDocChrm::GetPrintName() const {
    return m_strChromatogramName.empty() ? CWebDoc::GetPrintName() : m_strChromatogramName;
}

std::string CWebDocChrm::RenderPng(int width, int height, const ReportPictureDraw& draw) {
    if (width <= 0 || height <= 0) return std::string();
    // SaveFile below needs the PNG handler.
    EnsureHtmlSupport();
    wxBitmap bitmap(width, height, 32);
    if (!bitmap.IsOk()) return std::string();
    bool drawn = false;
    {
        wxMemoryDC dc(bitmap);
        if (!dc.IsOk()) return std::string();
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        WxDcCanvas canvas(dc);
        drawn = draw(canvas, width, height);
        // The bitmap has to leave the device context before it is converted to an image.
        dc.SelectObject(wxNullBitmap);
    }
    if (!drawn) return std::string();

    wxMemoryOutputStream png;
    const wxImage image = bitmap.ConvertToImage();
    if (!image.IsOk() || !image.SaveFile(png, wxBITMAP_TYPE_PNG) || png.GetSize() == 0) return std::string();
    const auto* start = static_cast<const char*>(png.GetOutputStreamBuffer()->GetBufferStart());
    // The length is passed because PNG data contains zero bytes.
    return std::string(start, png.GetSize());
}

wxString CWebDocChrm::RenderPicture(int width, int height, const ReportPictureDraw& draw) {
    const std::string png = RenderPng(width, height, draw);
    if (png.empty()) return wxString();
    const wxString text = wxBase64Encode(png.data(), png.size());
    wxString wrapped;
    // Room for the line ends: 200 characters need 200 + 200 / 76 * 2 = 204.
    wrapped.reserve(text.length() + text.length() / kBase64Line * 2);
    for (size_t at = 0; at < text.length(); at += kBase64Line) {
        wrapped += text.Mid(at, kBase64Line);
        // Full lines get a line end, the last one included: 152 characters make two lines, both
        // ended, while 200 leave a last line of 48 without one.
        if (at + kBase64Line <= text.length()) wrapped += "\r\n";
    }
    return wrapped;
}
