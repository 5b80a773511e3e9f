// The program's chromatogram documents behind the template of CTalveroDoc,
// for the model code that reads or stores chromatogram files and must see
// the documents open in windows (IChromatogramDocuments).
#pragma once
#include "views/OpenChrmModel.h"

class CTemplateDocuments : public IChromatogramDocuments {
public:
    CChromatogram* FindOpen(const wxString& path) override;
    bool Save(CChromatogram& doc, const wxString& path) override;
    // Null, without a message, when the template cannot make one.
    std::unique_ptr<CChromatogram> CreateNew() override;
    bool Open(CChromatogram& doc, const wxString& path) override;
};
