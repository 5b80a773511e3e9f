// Documents over plain chromatograms, for the model code that reads or
// stores chromatogram files through IChromatogramDocuments: the open ones by
// path, the saves and opens recorded.
#pragma once
#include <memory>
#include <vector>

#include "chromatogram/Chromatogram.h"
#include "views/OpenChrmModel.h"

class CFakeDocuments : public IChromatogramDocuments {
public:
    CChromatogram* FindOpen(const wxString& path) override {
        for (CChromatogram* doc : open)
            if (doc->GetPathName().IsSameAs(path, false)) return doc;
        return nullptr;
    }
    bool Save(CChromatogram& doc, const wxString& path) override {
        calls.push_back("save " + path);
        return saveWorks && doc.SaveFile(path);
    }
    std::unique_ptr<CChromatogram> CreateNew() override {
        calls.push_back("new");
        return canCreate ? std::make_unique<CChromatogram>() : nullptr;
    }
    bool Open(CChromatogram& doc, const wxString& path) override {
        calls.push_back("open " + path);
        return doc.OpenFile(path);
    }

    std::vector<CChromatogram*> open;
    std::vector<wxString> calls;
    bool saveWorks = true;
    bool canCreate = true;
};
