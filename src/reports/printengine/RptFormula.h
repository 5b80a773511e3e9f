// The formula language of the report templates and its translation to SQL.
//
// A formula is read by a strict grammar:
//   expr    := and-expr { "or" and-expr }
//   and-expr:= not-expr { "and" not-expr }
//   not-expr:= "not" not-expr | compare
//   compare := operand [ ("=" | "<>" | "<" | "<=" | ">" | ">=") operand ]
//   operand := "(" expr ")" | {Table.Field} | {@Name} | "text" | number
//            | Date(year, month, day)
// Keywords are read without regard to case; a double quote inside a text is
// written twice. Only the journal fields of RptFields() may be named; the
// translation puts no value into the SQL text: every text, number and date
// becomes a bound parameter. Texts compare without regard to case, dates by
// their day. Brackets, "not" and named formulas nest at most 100 deep
// together, and the parts of a date are checked before they are taken.
#pragma once
#include <functional>
#include <optional>
#include <vector>

#include <wx/datetime.h>
#include <wx/string.h>

#include "db/DaoDatabase.h"

enum class ERptType { Bool, Text, Number, Date };

// A journal field the formulas may name.
struct CRptField {
    const char* name;  // "Analyses.Station"
    const char* sql;   // the SQL expression that reads it
    ERptType type;
};

// The fields of the journal that formulas and templates may use.
const std::vector<CRptField>& RptFields();
const CRptField* FindRptField(const wxString& name);

// The translation of one formula: an SQL expression with its bound values.
struct CRptSql {
    CSqlQuery sql;
    ERptType type = ERptType::Bool;
};

// Looks up the text of a named formula ({@Name}); nullopt when the template has none.
using RptFormulaLookup = std::function<std::optional<wxString>(const wxString& name)>;

// Translates a formula; false with a Russian error text when it does not parse
// or its parts do not fit together. Named formulas are read through lookup.
bool CompileRptFormula(const wxString& text, const RptFormulaLookup& lookup, CRptSql& out, wxString& error);

// A value as formula text: a text between double quotes (inner quotes
// doubled), a date as Date(YYYY,MM,DD).
wxString RptTextLiteral(const wxString& value);
wxString RptDateLiteral(const wxDateTime& day);

// The value of a constant formula (a text, number or date), for titles;
// empty when it is not one.
wxString RptConstantText(const wxString& formula);
