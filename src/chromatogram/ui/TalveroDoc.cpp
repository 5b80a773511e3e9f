#include "chromatogram/ui/TalveroDoc.h"

wxIMPLEMENT_DYNAMIC_CLASS(CTalveroDoc, wxDocument);

void CTalveroDoc::SetModifiedFlag(bool modified) {
    CChromatogram::SetModifiedFlag(modified);
    Modify(modified);
}

bool CTalveroDoc::IsModifiedFlag() const { return IsModified(); }

void CTalveroDoc::UpdateAllViews(long hint) {
    wxDocument::UpdateAllViews(nullptr, reinterpret_cast<wxObject*>(static_cast<wxIntPtr>(hint)));
}
