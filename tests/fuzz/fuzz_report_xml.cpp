// The XML of the HTML reports turned into HTML by the program's own style
// sheets. The first byte chooses the sheet, the rest is the XML file. Every
// input ends in a page or in a failure with its reason, and nothing but the
// page is left beside it.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "FuzzSupport.h"
#include "reports/web/WebReport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSetUp();
    if (size == 0) return 0;
    static const char* const sheets[] = {"Report.xsl", "Statistics.xsl", "Qualification_gas.xsl",
                                         "Qualification_liquid.xsl"};
    const wxString sheet = wxString(TALVERO_SOURCE_DIR "/res/templates/") + sheets[data[0] % std::size(sheets)];
    const wxString xml = InputFile("report.xml", data + 1, size - 1);
    const wxString html = InputFile("report.html", data, 0);
    std::filesystem::remove(html.utf8_string());
    wxString error;
    const int result = CWebReport::TransformFiles(xml, sheet, html, &error);
    FUZZ_CHECK(result == 0 || result == 1);
    FUZZ_CHECK(result == 0 ? std::filesystem::exists(html.utf8_string()) : !error.empty());
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(xml.utf8_string()).parent_path()))
        FUZZ_CHECK(entry.path().filename() == "report.xml" || entry.path().filename() == "report.html");
    return 0;
}
