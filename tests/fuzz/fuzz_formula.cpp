// The formula language of the report templates. The input is a formula, a
// line break and the text of the formula {@F} it may name. Whatever compiles
// is SQL the journal takes, with one bound value for each "?".
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzJournal.h"
#include "reports/printengine/RptFormula.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSetUp();
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t cut = input.find('\n');
    const wxString formula = wxString::FromUTF8(input.substr(0, cut));
    const wxString named = cut == std::string::npos ? wxString() : wxString::FromUTF8(input.substr(cut + 1));
    const RptFormulaLookup lookup = [&named](const wxString& name) -> std::optional<wxString> {
        if (name.CmpNoCase("F") == 0) return named;
        if (name.CmpNoCase("Day") == 0) return wxString("Date(2024,03,05)");
        return std::nullopt;
    };
    CRptSql sql;
    wxString error;
    if (!CompileRptFormula(formula, lookup, sql, error)) {
        FUZZ_CHECK(!error.empty());
        return 0;
    }
    FUZZ_CHECK(static_cast<size_t>(sql.sql.sql.Freq('?')) == sql.sql.params.size());
    CSqlQuery query{"SELECT count(*) FROM Analyses INNER JOIN Results ON Analyses.KeyAnalys = Results.Analys WHERE " +
                        sql.sql.sql,
                    sql.sql.params};
    try {
        CDbStatement statement(FuzzJournal().Handle(), query);
        while (statement.Step()) {
        }
    } catch (const CDaoException& e) {
        std::fprintf(stderr, "%s\n%s\n", query.sql.utf8_string().c_str(), e.GetErrorMessage().utf8_string().c_str());
        FUZZ_CHECK(!"an accepted formula is SQL the journal takes");
    }
    RptConstantText(formula);
    return 0;
}
