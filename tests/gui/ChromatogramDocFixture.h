// Chromatogram documents under a real document manager: the fixture of
// ChromatogramFixture.h with a manager whose chromatogram template ("*.stg")
// makes windowless views, as the windows that open documents need.
#pragma once
#include <wx/docview.h>

#include "chromatogram/ChromatogramFixture.h"

// A chromatogram view without a window.
class CWindowlessView : public wxView {
public:
    void OnDraw(wxDC*) override {}
    wxDECLARE_DYNAMIC_CLASS(CWindowlessView);
};

class ChromatogramDocTest : public ChromatogramTest {
protected:
    void SetUp() override;
    void TearDown() override;

    wxDocManager* m_manager = nullptr;
};
