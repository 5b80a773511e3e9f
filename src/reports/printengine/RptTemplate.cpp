/*
 * Turns a template's XML into a CRptTemplate, reads the journal with one SELECT built from it, and
 * lays the rows out as HTML or RTF. Parsing resolves field names to CRptField pointers, so the
 * query and the formatting work on those and do no name lookups. RunRptQuery turns the values into
 * text and gives each row a key and a heading per group. Both writers pass the rows through
 * WalkRows, which finds group starts by comparing neighbouring rows. Grouping therefore depends on
 * the row order: a group whose rows are not adjacent gets its heading again.
 */
#include "reports/printengine/RptTemplate.h"

#include <algorithm>

#include <pugixml.hpp>
#include <wx/filename.h>
#include <wx/regex.h>

#include "base/FileUtil.h"
#include "base/NumberFormat.h"
#include "base/StringTable.h"
#include "reports/richtext/RtfDocument.h"

namespace {

wxString Utf8(const char* s) { return wxString::FromUTF8(s); }

// Guards the printf-style calls in FormatValue, which pass exactly one double. "%g" and "%.5g"
// match; "%d", "%s" and "%8.2f" do not, so a template cannot ask for an argument that is not
// there.
bool IsNumberFormat(const wxString& format) {
    static const wxRegEx re("^%(\\.[0-9]{1,2})?[gfe]$");
    return re.Matches(format);
}

// A missing attribute reads as an empty string: without a label the item stays unlabelled, without
// a format it uses the defaults of FormatValue. The format is not compared with the field's type;
// FormatValue ignores one that does not suit the value.
bool ReadItem(const pugi::xml_node& node, const char* fieldAttr, const char* labelAttr, CRptItem& item,
              wxString& error) {
    const wxString name = Utf8(node.attribute(fieldAttr).value());
    item.field = FindRptField(name);
    if (!item.field) {
        error = U("Шаблон отчёта называет неизвестное поле «") + name + U("».");
        return false;
    }
    item.label = Utf8(node.attribute(labelAttr).value());
    item.format = Utf8(node.attribute("format").value());
    if (item.format.empty() || item.format == "time" || item.format == "date" || item.format == "datetime" ||
        IsNumberFormat(item.format))
        return true;
    error = U("Шаблон отчёта задаёт неизвестный формат «") + item.format + U("».");
    return false;
}

// Appends to out as it goes, so names found before an unknown one stay there on failure.
// ParseRptTemplate then drops the whole template.
bool ReadFieldList(const char* text, std::vector<const CRptField*>& out, wxString& error) {
    wxString rest = Utf8(text);
    rest.Replace(",", " ");
    for (const wxString& name : wxSplit(rest, ' ')) {
        // "A, B" becomes "A", two spaces and "B", which splits with an empty piece in the middle.
        if (name.empty()) continue;
        const CRptField* field = FindRptField(name);
        if (!field) {
            error = U("Шаблон отчёта называет неизвестное поле «") + name + U("».");
            return false;
        }
        out.push_back(field);
    }
    return true;
}

// A value of the journal as the template shows it.
wxString FormatValue(const CDbValue& value, const CRptItem& item) {
    if (IsNull(value)) return {};
    // The template's format reaches FormatC only after IsNumberFormat has accepted it; a word such
    // as "time" on a number falls back to "%g".
    if (const auto* real = std::get_if<double>(&value))
        return IsNumberFormat(item.format) ? FormatC(item.format.utf8_str(), *real) : FormatC("%g", *real);
    // The accepted conversions all take a double, so a whole number is cast before one is applied.
    // Without a number format it prints as an integer.
    if (const auto* whole = std::get_if<int64_t>(&value))
        return IsNumberFormat(item.format) ? FormatC(item.format.utf8_str(), double(*whole))
                                           : FormatC("%lld", static_cast<long long>(*whole));
    const wxString text = std::get<wxString>(value);
    // Dates arrive as text and are cut by position: "2024-03-05 14:30:00" gives the day
    // "05.03.2024" and the time "14:30". Text under 10 characters has no full day to cut and is
    // returned as it is.
    if (item.field->type != ERptType::Date || item.format.empty() || text.length() < 10) return text;
    const wxString day = text.Mid(8, 2) + "." + text.Mid(5, 2) + "." + text.Mid(0, 4);
    // A time needs 16 characters. For a bare day it stays empty, so "time" shows nothing and
    // "datetime" shows the day alone.
    const wxString time = text.length() >= 16 ? text.Mid(11, 5) : wxString();
    if (item.format == "date") return day;
    if (item.format == "time") return time;
    return time.empty() ? day : day + " " + time;
}

// Builds the text by which groups are told apart, not shown. Seventeen digits keep unequal doubles
// distinct even where the shown format rounds them alike, lower case joins texts that differ only
// in case, and "\x01" keeps NULL apart from an empty text.
wxString KeyText(const CDbValue& value) {
    if (IsNull(value)) return "\x01";
    if (const auto* real = std::get_if<double>(&value)) return FormatC("%.17g", *real);
    if (const auto* whole = std::get_if<int64_t>(&value)) return FormatC("%lld", static_cast<long long>(*whole));
    return std::get<wxString>(value).Lower();
}

wxString Html(const wxString& text) {
    wxString s = text;
    // The ampersand goes first: replaced later, it would turn the "&lt;" made from "<" into
    // "&amp;lt;".
    s.Replace("&", "&amp;");
    s.Replace("<", "&lt;");
    s.Replace(">", "&gt;");
    s.Replace("\"", "&quot;");
    return s;
}

}  // namespace

bool ParseRptTemplate(const char* xml, CRptTemplate& out, wxString& error) {
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_string(xml);
    const pugi::xml_node root = doc.child("report");
    if (!parsed || !root) {
        error = U("Файл не является шаблоном отчёта.");
        return false;
    }
    // Filled locally and moved into out at the very end, so a failed parse leaves the caller's
    // template untouched.
    CRptTemplate t;
    t.title = Utf8(root.attribute("title").value());
    for (const pugi::xml_node& f : root.children("formula")) {
        const wxString name = Utf8(f.attribute("name").value());
        if (name.empty()) {
            error = U("В шаблоне отчёта есть формула без имени.");
            return false;
        }
        // Formula texts are stored as written, in document order. Nothing is compiled here, so a
        // syntax error in one does not show at this point.
        t.formulas.emplace_back(name, Utf8(f.text().get()));
    }
    // A missing element yields an empty string here, so selection, sort and groups are optional.
    // Only the columns are required, by the check below.
    t.selection = Utf8(root.child("selection").text().get());
    if (!ReadFieldList(root.child("sort").text().get(), t.sort, error)) return false;
    for (const pugi::xml_node& g : root.children("group")) {
        CRptGroup group;
        if (!ReadFieldList(g.attribute("key").value(), group.keys, error)) return false;
        for (const pugi::xml_node& f : g.children("field")) {
            CRptItem item;
            if (!ReadItem(f, "name", "label", item, error)) return false;
            group.fields.push_back(item);
        }
        t.groups.push_back(std::move(group));
    }
    for (const pugi::xml_node& c : root.children("column")) {
        CRptItem item;
        if (!ReadItem(c, "field", "title", item, error)) return false;
        t.columns.push_back(item);
    }
    if (t.columns.empty()) {
        error = U("В шаблоне отчёта нет ни одного столбца.");
        return false;
    }
    out = std::move(t);
    return true;
}

bool LoadRptTemplate(const wxString& path, CRptTemplate& out, wxString& error) {
    std::vector<uint8_t> raw;
    if (!ReadFileBytes(path, raw)) {
        error = U("Не удалось прочитать шаблон отчёта «") + path + U("».");
        return false;
    }
    // The copy supplies the terminating zero that c_str() promises and the parser needs; raw has
    // none.
    const std::string bytes(raw.begin(), raw.end());
    if (ParseRptTemplate(bytes.c_str(), out, error)) return true;
    error = U("Шаблон отчёта «") + path + U("»: ") + error;
    return false;
}

CRptResult RunRptQuery(CDaoDatabase& db, const CRptTemplate& report, const CSqlQuery& selection, const wxString& title) {
    // The columns read: every field the groups and columns show or key on.
    std::vector<const CRptField*> read;
    // Gives a field's position in the SELECT list, adding it on first use. A field that is both a
    // group key and a column is read once and shares one index. Every call has to come before the
    // SELECT text is built from read.
    auto indexOf = [&read](const CRptField* f) {
        for (size_t i = 0; i < read.size(); ++i)
            if (read[i] == f) return i;
        read.push_back(f);
        return read.size() - 1;
    };
    struct GroupCols {
        std::vector<size_t> keys, shown;
    };
    std::vector<GroupCols> groupCols;
    for (const CRptGroup& g : report.groups) {
        GroupCols cols;
        for (const CRptField* k : g.keys) cols.keys.push_back(indexOf(k));
        for (const CRptItem& item : g.fields) cols.shown.push_back(indexOf(item.field));
        groupCols.push_back(cols);
    }
    std::vector<size_t> cellCols;
    for (const CRptItem& c : report.columns) cellCols.push_back(indexOf(c.field));

    CSqlQuery q;
    q.sql = "SELECT ";
    for (size_t i = 0; i < read.size(); ++i) q.sql += (i ? ", " : "") + wxString(read[i]->sql);
    q.sql += " FROM Analyses INNER JOIN Results ON Analyses.KeyAnalys = Results.Analys";
    // An empty selection leaves WHERE out and reads the whole journal. Otherwise the SQL and its
    // bound values are taken together, since the placeholders in the one count on the order of the
    // other.
    if (!selection.IsEmpty()) {
        q.sql += " WHERE " + selection.sql;
        q.params = selection.params;
    }
    q.sql += " ORDER BY ";
    // Each sort term ends with a comma because the fixed terms below always follow, even when the
    // template has no sort fields.
    for (const CRptField* f : report.sort)
        q.sql += wxString(f->sql) + (f->type == ERptType::Text ? wxString(" COLLATE ") + kNaturalCollation : "") + ", ";
    // Among rows equal in the sort fields, this keeps those of one analysis adjacent, as group
    // headings need, and puts its components in natural order.
    q.sql += wxString("Analyses.KeyAnalys, Results.Parametr COLLATE ") + kNaturalCollation;

    CRptResult result;
    result.title = title;
    for (const CRptItem& c : report.columns) result.columnTitles.push_back(c.label);
    CDbStatement st(db.Handle(), q);
    std::vector<CDbValue> values(read.size());
    while (st.Step()) {
        for (size_t i = 0; i < read.size(); ++i) values[i] = st.Column(static_cast<int>(i));
        CRptRow row;
        for (size_t g = 0; g < report.groups.size(); ++g) {
            wxString key, text;
            // The separator keeps neighbouring parts from running together: "ab", "c" and "a",
            // "bc" would otherwise make the same key.
            for (size_t k : groupCols[g].keys) key += KeyText(values[k]) + "\x02";
            for (size_t i = 0; i < groupCols[g].shown.size(); ++i) {
                const CRptItem& item = report.groups[g].fields[i];
                const CDbValue& v = values[groupCols[g].shown[i]];
                // The shown fields count towards the key too, by their raw value. Two times on one
                // day shown with the format "date" thus start two groups with the same heading.
                key += KeyText(v) + "\x02";
                // Tests the text built so far, not the index, so an unlabelled NULL in first place
                // leaves no leading comma.
                if (!text.empty()) text += ", ";
                text += item.label.empty() ? FormatValue(v, item) : item.label + ": " + FormatValue(v, item);
            }
            row.groupKeys.push_back(key);
            row.groupTexts.push_back(text);
        }
        for (size_t c = 0; c < cellCols.size(); ++c) row.cells.push_back(FormatValue(values[cellCols[c]], report.columns[c]));
        result.rows.push_back(std::move(row));
    }
    return result;
}

namespace {

// Calls heading(level, text) before each row where a group begins, then cells(row).
template <class Heading, class Cells>
void WalkRows(const CRptResult& r, Heading heading, Cells cells) {
    const CRptRow* prev = nullptr;
    for (const CRptRow& row : r.rows) {
        // True for the first row, which opens every group; it also keeps the comparison below from
        // reaching through a null prev.
        bool changed = prev == nullptr;
        for (size_t g = 0; g < row.groupKeys.size(); ++g) {
            // Once a level changes, the deeper ones are announced as well, even if their own keys
            // are equal: going from (A, 1) to (B, 1) calls heading for levels 0 and 1. Both rows
            // must have the same number of keys, as RunRptQuery gives them.
            changed = changed || row.groupKeys[g] != prev->groupKeys[g];
            if (changed) heading(g, row.groupTexts[g]);
        }
        cells(row);
        prev = &row;
    }
}

}  // namespace

wxString RptToHtml(const CRptResult& r) {
    wxString h = "<html><head><meta charset=\"utf-8\"><title>" + Html(r.title) + "</title></head><body>\n";
    h += "<h3 align=\"center\">" + Html(r.title) + "</h3>\n";
    if (r.rows.empty()) return h + U("<p>Нет данных для отчёта.</p></body></html>\n");
    const wxString span = FormatC("%d", static_cast<int>(r.columnTitles.size()));
    h += "<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\" width=\"100%\">\n<tr>";
    for (const wxString& t : r.columnTitles) h += "<th align=\"left\">" + Html(t) + "</th>";
    h += "</tr>\n";
    WalkRows(
        r,
        [&](size_t level, const wxString& text) {
            // Either branch also closes the opening td tag: level 0 after adding a background
            // colour, deeper levels at once.
            h += "<tr><td colspan=\"" + span + "\"" + (level == 0 ? " bgcolor=\"#e0e0e0\"><b>" : "><i>") + Html(text) +
                 (level == 0 ? "</b>" : "</i>") + "</td></tr>\n";
        },
        [&](const CRptRow& row) {
            h += "<tr>";
            for (const wxString& c : row.cells) h += "<td>" + Html(c) + "</td>";
            h += "</tr>\n";
        });
    return h + "</table></body></html>\n";
}

std::string RptToRtf(const CRptResult& r) {
    // Formats are registered first; the numbers returned are what the text and marks appended
    // later refer to.
    CRtfDocument doc;
    CRtfCharFormat boldFormat;
    boldFormat.bold = true;
    const int bold = doc.AddCharFormat(boldFormat);
    CRtfCharFormat italicFormat;
    italicFormat.italic = true;
    const int italic = doc.AddCharFormat(italicFormat);
    CRtfParaFormat centred;
    centred.align = ERtfAlign::Center;
    centred.spaceAfter = 240;
    const int title = doc.AddParaFormat(centred);
    CRtfParaFormat cellFormat;
    cellFormat.inTable = true;
    const int cell = doc.AddParaFormat(cellFormat);

    const int width = 9600;  // twips across the page
    // At least one column, so the division below is defined and the row format has an edge even
    // without titles.
    const int n = std::max<int>(1, static_cast<int>(r.columnTitles.size()));
    CRtfRowFormat rowFormat;
    // Right edges counted from the left: three columns give 3200, 6400 and 9600. Multiplying
    // before dividing keeps rounding from adding up, so the last edge is 9600 for any n and lines
    // up with the one-cell heading rows.
    for (int i = 1; i <= n; ++i) rowFormat.cellRight.push_back(width * i / n);
    const int row = doc.AddRowFormat(rowFormat);
    const int wideRow = doc.AddRowFormat(CRtfRowFormat{{width}});

    doc.AppendText(r.title, bold, title);
    doc.AppendMark(ERtfElem::ParaEnd, bold, title);
    // Writes one table row: each cell's text with its end mark, then the row's end mark, which
    // carries the row format. The number of cells has to match the edges in that format, n for row
    // and one for wideRow.
    auto appendRow = [&](const std::vector<wxString>& cells, int cf, int format) {
        for (const wxString& c : cells) {
            doc.AppendText(c, cf, cell);
            doc.AppendMark(ERtfElem::CellEnd, cf, cell);
        }
        doc.AppendMark(ERtfElem::RowEnd, cf, cell, format);
    };
    // The title is already written, so an empty report becomes the title and one plain paragraph,
    // with no table.
    if (r.rows.empty()) {
        doc.AppendText(U("Нет данных для отчёта."));
        doc.AppendMark(ERtfElem::ParaEnd);
        return doc.Write();
    }
    appendRow(r.columnTitles, bold, row);
    WalkRows(
        r, [&](size_t level, const wxString& text) { appendRow({text}, level == 0 ? bold : italic, wideRow); },
        [&](const CRptRow& line) { appendRow(line.cells, 0, row); });
    doc.AppendMark(ERtfElem::ParaEnd);
    return doc.Write();
}
