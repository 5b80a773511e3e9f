/*
 * Translates the formula language of report templates into SQL conditions with bound parameters.
 * CompileRptFormula runs a recursive descent parser that produces SQL text, its parameters and a
 * value type while it reads, without building a tree. Field names are resolved through a fixed
 * table and named formulas through the caller's lookup, each of these compiled by an inner
 * compiler that shares the nesting state. The literal functions go the other way, writing values
 * in the syntax the lexer reads, and RptConstantText turns a constant formula into text for
 * display.
 */
#include "reports/printengine/RptFormula.h"

#include <cmath>
#include <cstring>

#include "base/NumberFormat.h"
#include "base/StringTable.h"

namespace {

// A subquery tied to the current Results row, so it works only inside a query that reads Results.
// LIMIT 1 keeps it to one value when several parameters match; with no match it yields NULL.
const char* const kQuantSql =
    "(SELECT Quant FROM Parametres WHERE Parametres.Parametr = Results.Parametr COLLATE RUNOCASE LIMIT 1)";

bool IsSpace(wchar_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsDigit(wchar_t c) { return c >= '0' && c <= '9'; }
bool IsLetter(wchar_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

// How deep brackets, "not" and named formulas may nest, together: far past
// any real template, far short of the stack's end.
constexpr int kMaxNesting = 100;

// What the compilers of one formula and of the formulas it names share.
struct CNesting {
    std::vector<wxString> names;  // the named formulas being read
    // Shared across inner compilers, so brackets inside a named formula add to those around its
    // reference.
    int depth = 0;
};

enum class ETok { End, LParen, RParen, Comma, Field, Ref, Text, Number, Word, Op };

struct Token {
    ETok kind = ETok::End;
    wxString text;  // field or formula name, text value, word or operator
    double number = 0;
    size_t pos = 0;
};

// Works with one token of lookahead: each rule expects its first token in m_tok and, on success,
// leaves m_tok at the first token it did not use. For example, {Results.Value}>5 and not
// {Results.Value}=7 becomes ((Results.Value > ?) AND (NOT (Results.Value = ?))) with the
// parameters 5 and 7.
class CCompiler {
public:
    CCompiler(const RptFormulaLookup& lookup, CNesting& nesting) : m_lookup(lookup), m_nesting(nesting) {}

    bool Compile(const wxString& text, CRptSql& out, wxString& error) {
        m_text = text;
        m_at = 0;
        if (!Next() || !Expr(out)) {
            error = m_error;
            return false;
        }
        // The rules stop at the first token they cannot use, so "1 2" parses as 1 and is caught
        // only by this test.
        if (m_tok.kind != ETok::End) {
            Fail(U("лишний текст после конца формулы"));
            error = m_error;
            return false;
        }
        return true;
    }

private:
    // The first error wins, because callers further up may fail again with less exact reasons. The
    // position is that of the current token, counted from 1. Returning false lets a rule fail in
    // one statement.
    bool Fail(const wxString& reason) {
        if (m_error.empty())
            m_error = U("Ошибка в формуле «") + m_text + U("»: ") + reason + U(" (позиция ") + FormatC("%zu", m_tok.pos + 1) + ").";
        return false;
    }

    // ------------------------------------------------------------ lexer
    bool Next() {
        const size_t n = m_text.length();
        while (m_at < n && IsSpace(At(m_at))) ++m_at;
        m_tok = Token{};
        // Set before anything can fail, so an error in the token points at its start.
        m_tok.pos = m_at;
        // The end is a token too, and asking again at the end gives it again.
        if (m_at >= n) return true;
        const wchar_t c = At(m_at);
        if (c == '(' || c == ')' || c == ',') {
            m_tok.kind = c == '(' ? ETok::LParen : c == ')' ? ETok::RParen : ETok::Comma;
            ++m_at;
            return true;
        }
        if (c == '{') {
            const size_t close = m_text.find('}', m_at);
            if (close == wxString::npos) return Fail(U("нет закрывающей «}»"));
            wxString name = m_text.substr(m_at + 1, close - m_at - 1);
            m_at = close + 1;
            if (name.StartsWith("@")) {
                m_tok.kind = ETok::Ref;
                m_tok.text = name.Mid(1);
            } else {
                m_tok.kind = ETok::Field;
                m_tok.text = name;
            }
            return true;
        }
        if (c == '"') {
            wxString value;
            for (size_t i = m_at + 1;; ++i) {
                if (i >= n) return Fail(U("незакрытая строка"));
                if (At(i) == '"') {
                    // A doubled quote stands for one quote inside the text: "a""b" reads as a"b.
                    if (i + 1 < n && At(i + 1) == '"') {
                        value += '"';
                        ++i;
                        continue;
                    }
                    m_at = i + 1;
                    break;
                }
                value += At(i);
            }
            m_tok.kind = ETok::Text;
            m_tok.text = value;
            return true;
        }
        // There is no subtraction, so a minus is only the sign of a number and must touch its
        // first digit. "5-3" reads as the two numbers 5 and -3, which Compile rejects as extra
        // text.
        if (IsDigit(c) || (c == '-' && m_at + 1 < n && IsDigit(At(m_at + 1)))) {
            size_t end = m_at + 1;
            bool dot = false;
            while (end < n && (IsDigit(At(end)) || (At(end) == '.' && !dot))) {
                if (At(end) == '.') dot = true;
                ++end;
            }
            m_tok.kind = ETok::Number;
            // Reads with the C locale, so the decimal separator is a point whatever the user's
            // settings are.
            m_text.substr(m_at, end - m_at).ToCDouble(&m_tok.number);
            m_at = end;
            return true;
        }
        if (IsLetter(c)) {
            size_t end = m_at;
            while (end < n && (IsLetter(At(end)) || IsDigit(At(end)))) ++end;
            m_tok.kind = ETok::Word;
            // Lower case makes keywords independent of spelling: "AND" and "Date" match "and" and
            // "date".
            m_tok.text = m_text.substr(m_at, end - m_at).Lower();
            m_at = end;
            return true;
        }
        // The two-character operators come first; otherwise "<=" would be read as "<" and leave a
        // stray "=".
        static const char* const ops[] = {"<>", "<=", ">=", "=", "<", ">"};
        for (const char* op : ops) {
            if (m_text.compare(m_at, strlen(op), wxString(op)) == 0) {
                m_tok.kind = ETok::Op;
                m_tok.text = op;
                m_at += strlen(op);
                return true;
            }
        }
        return Fail(U("непонятный знак «") + wxString(wxUniChar(c)) + U("»"));
    }

    wchar_t At(size_t i) const { return static_cast<wchar_t>(m_text[i].GetValue()); }

    bool IsWord(const char* word) const { return m_tok.kind == ETok::Word && m_tok.text == word; }

    // ------------------------------------------------------------ parser
    // operand { word operand }, joined in SQL by op.
    bool Chain(CRptSql& out, const char* word, const char* op, bool (CCompiler::*operand)(CRptSql&)) {
        // Operands join from the left, so a and b and c gives ((a AND b) AND c). The type check
        // sits in Join, so a single operand of any type passes through unchanged.
        if (!(this->*operand)(out)) return false;
        while (IsWord(word)) {
            CRptSql right;
            if (!Next() || !(this->*operand)(right) || !Join(out, right, op)) return false;
        }
        return true;
    }
    // "or" binds loosest because its operands are whole "and" chains: a or b and c gives (a OR (b
    // AND c)).
    bool Expr(CRptSql& out) { return Chain(out, "or", " OR ", &CCompiler::AndExpr); }

    // One level deeper for the life of the object; Enter() fails past the limit.
    class CLevel {
    public:
        // The level counts from construction even when Enter refuses it, and the destructor takes
        // it back on every return path.
        explicit CLevel(CCompiler& c) : m_c(c) { ++m_c.m_nesting.depth; }
        ~CLevel() { --m_c.m_nesting.depth; }
        bool Enter() const {
            return m_c.m_nesting.depth <= kMaxNesting || m_c.Fail(U("слишком глубокая вложенность скобок и «not»"));
        }

    private:
        CCompiler& m_c;
    };
    bool AndExpr(CRptSql& out) { return Chain(out, "and", " AND ", &CCompiler::NotExpr); }

    bool Join(CRptSql& left, const CRptSql& right, const char* op) {
        if (left.type != ERptType::Bool || right.type != ERptType::Bool) return Fail(U("«and» и «or» соединяют только условия"));
        left.sql.sql = "(" + left.sql.sql + op + right.sql.sql + ")";
        // Parameters are matched to the question marks by position, so the right side's must
        // follow the left side's, as in the SQL text.
        left.sql.params.insert(left.sql.params.end(), right.sql.params.begin(), right.sql.params.end());
        return true;
    }

    // "not" covers the whole comparison after it, and calls itself so that "not not" works. Each
    // one costs a level, which bounds the recursion.
    bool NotExpr(CRptSql& out) {
        if (IsWord("not")) {
            const CLevel level(*this);
            if (!level.Enter() || !Next() || !NotExpr(out)) return false;
            if (out.type != ERptType::Bool) return Fail(U("«not» относится только к условию"));
            out.sql.sql = "(NOT " + out.sql.sql + ")";
            return true;
        }
        return Compare(out);
    }

    bool Compare(CRptSql& out) {
        bool leftField = false;
        if (!Operand(out, leftField)) return false;
        // Without an operator the operand stands alone: a bracketed condition, a named formula or
        // a plain value. Only one comparison is read, so a<b<c is left with its second "<" and
        // fails in the caller.
        if (m_tok.kind != ETok::Op) return true;
        const wxString op = m_tok.text;
        CRptSql right;
        bool rightField = false;
        if (!Next() || !Operand(right, rightField)) return false;
        if (out.type != right.type || out.type == ERptType::Bool) return Fail(U("сравниваются значения разных типов"));
        wxString l = out.sql.sql, r = right.sql.sql;
        wxString tail;
        if (out.type == ERptType::Text) {
            // NULL counts as empty text. Without this, {Analyses.Place}<>"A" would be NULL for a
            // row with no place, and the row would drop out of the report.
            if (leftField) l = "IFNULL(" + l + ",'')";
            if (rightField) r = "IFNULL(" + r + ",'')";
            tail = wxString(" COLLATE ") + kNoCaseCollation;
        } else if (out.type == ERptType::Date) {
            // The first ten characters are the date, so a field holding "2024-05-07 13:20" equals
            // the literal 2024-05-07. In this form text order is also date order.
            if (leftField) l = "substr(" + l + ",1,10)";
            if (rightField) r = "substr(" + r + ",1,10)";
        }
        out.sql.sql = "(" + l + " " + op + " " + r + tail + ")";
        out.sql.params.insert(out.sql.params.end(), right.sql.params.begin(), right.sql.params.end());
        out.type = ERptType::Bool;
        return true;
    }

    bool Operand(CRptSql& out, bool& isField) {
        isField = false;
        out = CRptSql{};
        switch (m_tok.kind) {
            case ETok::LParen: {
                const CLevel level(*this);
                if (!level.Enter() || !Next() || !Expr(out)) return false;
                if (m_tok.kind != ETok::RParen) return Fail(U("нет закрывающей скобки"));
                out.sql.sql = "(" + out.sql.sql + ")";
                return Next();
            }
            case ETok::Field: {
                const CRptField* field = FindRptField(m_tok.text);
                if (!field) return Fail(U("неизвестное поле {") + m_tok.text + "}");
                out.sql.sql = field->sql;
                out.type = field->type;
                isField = true;
                return Next();
            }
            case ETok::Ref:
                // The inner compiler has its own tokens, so m_tok still holds the reference and
                // Next must step past it.
                return Reference(out) && Next();
            case ETok::Text:
                // Constants travel as parameters and never enter the SQL text, so quotes in a name
                // cannot change the statement.
                out.sql = CSqlQuery{"?", {CDbValue{m_tok.text}}};
                out.type = ERptType::Text;
                return Next();
            case ETok::Number:
                out.sql = CSqlQuery{"?", {CDbValue{m_tok.number}}};
                out.type = ERptType::Number;
                return Next();
            case ETok::Word:
                if (m_tok.text == "date") return DateLiteral(out);
                return Fail(U("неизвестное слово «") + m_tok.text + U("»"));
            case ETok::End:
                return Fail(U("формула оборвана"));
            default:
                return Fail(U("ожидалось значение"));
        }
    }

    // Reads Date(year,month,day) and binds it as zero-padded text, so Date(2024,5,7) becomes
    // "2024-05-07" and compares correctly with date fields.
    bool DateLiteral(CRptSql& out) {
        if (!Next()) return false;
        if (m_tok.kind != ETok::LParen) return Fail(U("после Date ожидалась «(»"));
        int parts[3] = {};
        for (int i = 0; i < 3; ++i) {
            if (!Next()) return false;
            if (m_tok.kind != ETok::Number || m_tok.number != std::floor(m_tok.number))
                return Fail(U("в Date ожидалось целое число"));
            // No part of a date has more than four digits; anything longer
            // is refused before it becomes an int.
            if (!(std::fabs(m_tok.number) <= 9999)) return Fail(U("неверная дата"));
            parts[i] = static_cast<int>(m_tok.number);
            if (!Next()) return false;
            if (m_tok.kind != (i < 2 ? ETok::Comma : ETok::RParen))
                return Fail(i < 2 ? U("в Date ожидалась «,»") : U("нет закрывающей скобки"));
        }
        const int y = parts[0], m = parts[1], d = parts[2];
        // The month is checked before it is converted to the enumeration that GetNumberOfDays
        // needs. The day limit follows the year: 29 February passes for 2024 and is refused for
        // 2023.
        if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 ||
            d > wxDateTime::GetNumberOfDays(static_cast<wxDateTime::Month>(m - 1), y))
            return Fail(U("неверная дата"));
        out.sql = CSqlQuery{"?", {CDbValue{FormatC("%04d-%02d-%02d", y, m, d)}}};
        out.type = ERptType::Date;
        return Next();
    }

    // Compiles the named formula in place, so its type and parameters become those of the
    // reference. The list of open names catches loops, direct or through other formulas.
    bool Reference(CRptSql& out) {
        const wxString name = m_tok.text;
        for (const wxString& open : m_nesting.names)
            if (open.CmpNoCase(name) == 0) return Fail(U("формула {@") + name + U("} ссылается на саму себя"));
        // An empty lookup function is allowed and makes every reference unknown; RptConstantText
        // relies on this.
        const std::optional<wxString> text = m_lookup ? m_lookup(name) : std::nullopt;
        if (!text) return Fail(U("неизвестная формула {@") + name + "}");
        const CLevel level(*this);
        if (m_nesting.names.size() > 16 || m_nesting.depth > kMaxNesting)
            return Fail(U("слишком глубокая вложенность формул"));
        m_nesting.names.push_back(name);
        CCompiler inner(m_lookup, m_nesting);
        wxString error;
        const bool ok = inner.Compile(*text, out, error);
        // Removed as soon as the formula is read, so the same name may appear again beside it;
        // only a name still being read is a loop.
        m_nesting.names.pop_back();
        if (!ok) {
            // The inner message replaces the outer one, as its text and position refer to the
            // formula that holds the error.
            m_error = error;
            return false;
        }
        if (out.type != ERptType::Bool) return true;
        out.sql.sql = "(" + out.sql.sql + ")";
        return true;
    }

    const RptFormulaLookup& m_lookup;
    CNesting& m_nesting;
    wxString m_text;
    size_t m_at = 0;
    Token m_tok;
    wxString m_error;
};

}  // namespace

// The complete list of fields a formula may name. FindRptField returns pointers into it, which
// stay valid because the static vector never changes.
const std::vector<CRptField>& RptFields() {
    static const std::vector<CRptField> fields = {
        {"Analyses.KeyAnalys", "Analyses.KeyAnalys", ERptType::Number},
        {"Analyses.Station", "Analyses.Station", ERptType::Text},
        {"Analyses.Place", "Analyses.Place", ERptType::Text},
        {"Analyses.Date", "Analyses.\"Date\"", ERptType::Date},
        {"Analyses.Operator", "Analyses.Operator", ERptType::Text},
        {"Analyses.AnDate", "Analyses.AnDate", ERptType::Date},
        {"Analyses.FileName", "Analyses.FileName", ERptType::Text},
        {"Analyses.Comment", "Analyses.Comment", ERptType::Text},
        {"Analyses.Sample", "Analyses.Sample", ERptType::Text},
        {"Analyses.Method", "Analyses.Method", ERptType::Text},
        {"Results.Parametr", "Results.Parametr", ERptType::Text},
        {"Results.Value", "Results.Value", ERptType::Number},
        {"Parametres.Quant", kQuantSql, ERptType::Text},
    };
    return fields;
}

const CRptField* FindRptField(const wxString& name) {
    for (const CRptField& f : RptFields())
        if (name.CmpNoCase(f.name) == 0) return &f;
    return nullptr;
}

bool CompileRptFormula(const wxString& text, const RptFormulaLookup& lookup, CRptSql& out, wxString& error) {
    CNesting nesting;
    CCompiler compiler(lookup, nesting);
    return compiler.Compile(text, out, error);
}

// Doubles quotes as the lexer expects, so any value reads back unchanged: A"1 is written "A""1".
wxString RptTextLiteral(const wxString& value) {
    wxString quoted = value;
    quoted.Replace("\"", "\"\"");
    return "\"" + quoted + "\"";
}

// Month and day come with leading zeros, as in Date(2024,05,07), which the lexer reads as plain
// numbers.
wxString RptDateLiteral(const wxDateTime& day) { return day.Format("Date(%Y,%m,%d)"); }

wxString RptConstantText(const wxString& formula) {
    CRptSql sql;
    wxString error;
    // A lone constant compiles to exactly "?" with one parameter. Fields, conditions, bracketed
    // values and references do not, and give an empty text.
    if (!CompileRptFormula(formula, nullptr, sql, error) || sql.sql.sql != "?" || sql.sql.params.size() != 1) return {};
    const CDbValue& v = sql.sql.params[0];
    if (sql.type == ERptType::Date) {
        const wxString iso = std::get<wxString>(v);  // YYYY-MM-DD
        // From "2024-05-07" this takes "07", "05" and "2024" and shows 07.05.2024.
        return iso.Mid(8, 2) + "." + iso.Mid(5, 2) + "." + iso.Mid(0, 4);
    }
    // The type decides which alternative of the value is stored: a double for numbers, a string
    // for dates and texts. "%g" drops trailing zeros, so 12.50 shows as 12.5.
    if (sql.type == ERptType::Number) return FormatC("%g", std::get<double>(v));
    return std::get<wxString>(v);
}
