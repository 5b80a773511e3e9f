/*
 * Gives each test a fresh wxDocManager with one chromatogram template and tears both down
 * afterwards.
 */
#include "gui/ChromatogramDocFixture.h"

#include "chromatogram/ui/TalveroDoc.h"

wxIMPLEMENT_DYNAMIC_CLASS(CWindowlessView, wxView);

void ChromatogramDocTest::SetUp() {
    ChromatogramTest::SetUp();
    m_manager = new wxDocManager;
    new wxDocTemplate(m_manager, U("Хроматограмма"), "*.stg", "", "stg", "Talvero.Data", "Chromatogram",
                      CLASSINFO(CTalveroDoc), CLASSINFO(CWindowlessView));
}

void ChromatogramDocTest::TearDown() {
    // Closes documents by force while the manager, which owns the template, still exists.
    m_manager->CloseDocuments(true);
    delete m_manager;
    ChromatogramTest::TearDown();
}
