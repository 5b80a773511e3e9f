// The chromatogram document of the window side: a wxDocument over the
// chromatogram model.
#pragma once
#include <wx/docview.h>

#include "chromatogram/Chromatogram.h"

class CTalveroDoc : public wxDocument, public CChromatogram {
public:
    CTalveroDoc() = default;

    void SetModifiedFlag(bool modified = true) override;
    bool IsModifiedFlag() const override;
    void UpdateAllViews(long hint = 0) override;

private:
    wxDECLARE_DYNAMIC_CLASS(CTalveroDoc);
};
