// Writing the XML files of the HTML reports with pugixml. The files are in
// code page 1251 under the declaration <?xml version="1.0" encoding="windows-1251"?>,
// without a byte-order mark, indented with one tab per level; a character that
// the code page lacks is written as a character reference ("&#945;" for α).
// Every text goes through ReportXmlText and every unformatted double through
// ReportXmlNumber.
#pragma once
#include <string>

#include <pugixml.hpp>
#include <wx/string.h>

// Empties the document and gives it the declaration.
void StartReportXml(pugi::xml_document& doc);

// A text as the document holds it: UTF-8 (SaveReportXml writes it in code
// page 1251). Control characters other than tab, CR and LF, U+0098 (which
// has no code page 1251 byte) and what is no XML character (halves of
// surrogate pairs, U+FFFE, U+FFFF) are dropped: libxml2 refuses the whole
// file for any of them.
std::string ReportXmlText(const wxString& text);

// A double with 17 significant digits ("%.17g", always with ".").
std::string ReportXmlNumber(double value);

// Appends an element with a text, or with a double, under parent.
pugi::xml_node AppendTextElement(pugi::xml_node parent, const char* name, const wxString& text);
pugi::xml_node AppendNumberElement(pugi::xml_node parent, const char* name, double value);
// Sets an attribute to a text.
void SetTextAttribute(pugi::xml_node node, const char* name, const wxString& text);

// Writes the document to path (atomically); false with the reason when it cannot.
bool SaveReportXml(const pugi::xml_document& doc, const wxString& path, wxString* error = nullptr);
