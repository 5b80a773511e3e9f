// The main window with the two HTML report templates, for the tests of the
// report windows: opened when a test asks, closed with its documents at the
// test's end.
#pragma once
#include <algorithm>
#include <memory>
#include <utility>

#include "app/ui/DocTemplates.h"
#include "app/ui/MainFrame.h"
#include "base/SettingsStore.h"
#include "gui/GuiPump.h"
#include "helpers/FakeDevices.h"
#include "reports/richtext/ui/ReportDoc.h"
#include "reports/web/ui/WebDoc.h"

class CReportMainWindow {
public:
    explicit CReportMainWindow(CSettingsStore& store)
        : docs(new CTalveroDocManager), devices(std::make_unique<CFakeManager>(&store)) {
        docs->AddTemplate(132, wxCLASSINFO(CWebDoc), wxCLASSINFO(CWebView));
        docs->AddTemplate(132, wxCLASSINFO(CWebDocChrm), wxCLASSINFO(CWebView));
    }
    ~CReportMainWindow() { Close(); }
    CReportMainWindow(const CReportMainWindow&) = delete;
    CReportMainWindow& operator=(const CReportMainWindow&) = delete;

    // The main window over the user files folder.
    void Open(const wxString& folder) {
        frame = new CMainFrame(docs, *devices, folder);
        frame->Show();
        Pump();
    }
    // Closes the documents and the window.
    void Close() {
        if (frame) {
            docs->CloseDocuments(true);
            frame->Destroy();
            frame = nullptr;
        }
        Pump();
        delete docs;
        docs = nullptr;
    }

    // A rich-text report over params, as its opener makes it: a new report
    // document whose view fills itself from them. Null when none was made or
    // the report closed itself.
    CReportDoc* OpenRichReport(CReportParams& params) {
        wxDocTemplate* templ = docs->FindTemplate(wxCLASSINFO(CReportDoc));
        auto* doc = templ ? wxDynamicCast(templ->CreateDocument(wxString(), wxDOC_NEW | wxDOC_SILENT), CReportDoc)
                          : nullptr;
        if (!doc) return nullptr;
        doc->m_pReportParams = &params;
        doc->UpdateAllViews();
        Pump(40);
        const auto& open = docs->GetDocumentsVector();
        return std::find(open.begin(), open.end(), doc) == open.end() ? nullptr : doc;
    }

    CTalveroDocManager* docs;
    std::unique_ptr<CFakeManager> devices;
    CMainFrame* frame = nullptr;
};

// The view and the window of a shown report once the pending events are
// through; nulls where it has none.
inline std::pair<CWebView*, CWebFrame*> ShownReport(CWebDoc* doc) {
    Pump(40);
    auto* view = doc ? wxDynamicCast(doc->GetFirstView(), CWebView) : nullptr;
    return {view, view ? wxDynamicCast(view->GetFrame(), CWebFrame) : nullptr};
}
