/*
 * Reaches chromatogram documents through the wxWidgets document manager, so that model code can
 * work on them as plain CChromatogram objects. FindOpen returns a pointer the caller does not own,
 * while CreateNew hands over ownership. Save and Open cast back to CTalveroDoc and return false
 * for another kind of CChromatogram.
 */
#include "views/ui/TemplateDocuments.h"

#include <wx/docview.h>

#include "base/Cp1251.h"
#include "chromatogram/ui/TalveroDoc.h"

CChromatogram* CTemplateDocuments::FindOpen(const wxString& path) {
    wxDocManager* manager = wxDocManager::GetDocumentManager();
    if (!manager) return nullptr;
    // The document of exactly that name before one that differs in letter case.
    CChromatogram* found = nullptr;
    for (wxDocument* doc : manager->GetDocumentsVector()) {
        auto* chromatogram = dynamic_cast<CTalveroDoc*>(doc);
        // A document without a path is passed over, so it cannot match an empty search path.
        if (!chromatogram || chromatogram->GetPathName().empty()) continue;
        if (chromatogram->GetPathName() == path) return chromatogram;
        // The search goes on after this match, since an exact one may still follow.
        if (!found && cp1251::EqualsNoCase(chromatogram->GetPathName(), path)) found = chromatogram;
    }
    return found;
}

bool CTemplateDocuments::Save(CChromatogram& doc, const wxString& path) {
    auto* document = dynamic_cast<CTalveroDoc*>(&doc);
    return document && document->OnSaveDocument(path);
}

std::unique_ptr<CChromatogram> CTemplateDocuments::CreateNew() {
    wxDocManager* manager = wxDocManager::GetDocumentManager();
    if (!manager) return nullptr;
    for (wxDocTemplate* templ : manager->GetTemplatesVector()) {
        if (templ->GetDocClassInfo() != wxCLASSINFO(CTalveroDoc)) continue;
        // Built from the class info because the template's CreateDocument would also make a view.
        wxObject* object = templ->GetDocClassInfo()->CreateObject();
        auto* doc = dynamic_cast<CTalveroDoc*>(object);
        if (!doc) {
            delete object;
            return nullptr;
        }
        doc->SetDocumentTemplate(templ);
        return std::unique_ptr<CChromatogram>(doc);
    }
    return nullptr;
}

bool CTemplateDocuments::Open(CChromatogram& doc, const wxString& path) {
    auto* document = dynamic_cast<CTalveroDoc*>(&doc);
    return document && document->OnOpenDocument(path);
}
