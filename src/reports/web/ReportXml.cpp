/*
 * Builds report documents in pugixml as UTF-8 and converts them to code page 1251 only when
 * saving. StartReportXml must come first, because it discards all content and adds the declaration
 * that the saved bytes have to match. The append and attribute helpers then fill the tree, and
 * SaveReportXml serializes it.
 */
#include "reports/web/ReportXml.h"

#include <sstream>

#include "base/Cp1251.h"
#include "base/FileUtil.h"
#include "base/NumberFormat.h"

void StartReportXml(pugi::xml_document& doc) {
    doc.reset();
    pugi::xml_node declaration = doc.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "windows-1251";
}

std::string ReportXmlText(const wxString& text) {
    wxString kept;
    kept.reserve(text.length());
    for (wxUniChar ch : text) {
        const auto code = ch.GetValue();
        if ((code < 0x20 && code != '\t' && code != '\r' && code != '\n') || code == 0x98) continue;
        if ((code >= 0xD800 && code < 0xE000) || code == 0xFFFE || code == 0xFFFF || code > 0x10FFFF) continue;
        kept += ch;
    }
    return kept.utf8_string();
}

// Seventeen digits let a reader recover the same double, so 0.1 is written as 0.10000000000000001.
std::string ReportXmlNumber(double value) { return FormatCStd("%.17g", value); }

pugi::xml_node AppendTextElement(pugi::xml_node parent, const char* name, const wxString& text) {
    pugi::xml_node node = parent.append_child(name);
    // Callers pass raw text: pugixml escapes "&" and "<" when saving.
    node.text().set(ReportXmlText(text).c_str());
    return node;
}

pugi::xml_node AppendNumberElement(pugi::xml_node parent, const char* name, double value) {
    pugi::xml_node node = parent.append_child(name);
    node.text().set(ReportXmlNumber(value).c_str());
    return node;
}

void SetTextAttribute(pugi::xml_node node, const char* name, const wxString& text) {
    // Reusing an existing attribute makes a second call replace the value; a duplicate name would
    // make the XML malformed.
    pugi::xml_attribute attribute = node.attribute(name);
    if (!attribute) attribute = node.append_attribute(name);
    attribute.set_value(ReportXmlText(text).c_str());
}

bool SaveReportXml(const pugi::xml_document& doc, const wxString& path, wxString* error) {
    std::ostringstream out;
    doc.save(out, "\t", pugi::format_indent, pugi::encoding_utf8);
    // Only texts and attribute values hold characters beyond ASCII, and
    // there a character reference stands for a character that the code
    // page lacks.
    const wxString text = wxString::FromUTF8(out.str());
    std::string bytes;
    bytes.reserve(text.length());
    for (wxUniChar ch : text) {
        unsigned char b;
        // Cyrillic А (U+0410) becomes the single byte 0xC0, while Ω (U+03A9) becomes "&#937;".
        if (ch.GetValue() != 0x98 && cp1251::FromUnicode(static_cast<wchar_t>(ch.GetValue()), b))
            bytes.push_back(static_cast<char>(b));
        else
            bytes += "&#" + std::to_string(ch.GetValue()) + ";";
    }
    return WriteFileAtomically(path, bytes.data(), bytes.size(), error);
}
