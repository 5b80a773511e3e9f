// A report template (*.rpt) as the report engine opens it. A template that
// reads runs on a small journal with its own selection and formulas, unless
// they do not compile, and its report lays out as HTML and as an RTF table
// that reads back.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzJournal.h"
#include "reports/printengine/RptTemplate.h"
#include "reports/richtext/RtfDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSetUp();
    const std::string xml(reinterpret_cast<const char*>(data), size);
    CRptTemplate report;
    wxString error;
    if (!ParseRptTemplate(xml.c_str(), report, error)) {
        FUZZ_CHECK(!error.empty());
        return 0;
    }
    const RptFormulaLookup lookup = [&report](const wxString& name) -> std::optional<wxString> {
        for (const auto& [formula, text] : report.formulas)
            if (formula.CmpNoCase(name) == 0) return text;
        return std::nullopt;
    };
    CRptSql selection;
    if (!report.selection.empty() && !CompileRptFormula(report.selection, lookup, selection, error)) return 0;
    if (!report.selection.empty() && selection.type != ERptType::Bool) return 0;
    wxString title = report.title;
    for (const auto& [name, text] : report.formulas) title.Replace("{@" + name + "}", RptConstantText(text));
    CRptResult result;
    try {
        result = RunRptQuery(FuzzJournal(), report, selection.sql, title);
    } catch (const CDaoException& e) {
        std::fprintf(stderr, "%s\n", e.GetErrorMessage().utf8_string().c_str());
        FUZZ_CHECK(!"a template that reads runs");
    }
    FUZZ_CHECK(!RptToHtml(result).empty());
    CRtfDocument rtf;
    rtf.Read(RptToRtf(result));
    return 0;
}
