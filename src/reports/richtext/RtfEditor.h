// The template engine of the rich-text reports: a caret and selection over a
// CRtfDocument and the editing steps a report view fills its template with
// (fields, sections kept or removed, repeated sections, pictures). Cut and
// paste go through the editor's own buffer, never through the clipboard.
#pragma once
#include <functional>
#include <vector>

#include "reports/richtext/RtfDocument.h"

class CRtfEditor {
public:
    explicit CRtfEditor(CRtfDocument& doc) : m_doc(doc) {}

    CRtfDocument& Document() { return m_doc; }
    long SelStart() const { return m_selStart; }
    long SelEnd() const { return m_selEnd; }
    void SetSel(long from, long to);

    // Fills the first remaining whole-word, case-sensitive occurrence of
    // field with value; the caret stands after the new text. False, with
    // nothing changed, when the field is not in the text.
    bool ReplaceField(const wxString& field, const wxString& value);

    // Keeps (the marker lines go, the body stays selected) or removes (both
    // marker lines and the body go) the section between two markers. True
    // when both markers were found.
    bool SetSection(const wxString& marker, bool keep);

    // The selection into the buffer and out of the text / the buffer at the
    // caret (the caret and an empty selection stand after it).
    void Cut();
    void Paste();
    const std::vector<CRtfElement>& Buffer() const { return m_buffer; }

    // Repeats the section of marker once per item: a fresh copy of the body
    // each time, filled by fill(item) through this editor; each copy follows
    // the one before. False when the section is not there.
    bool RepeatSection(const wxString& marker, int items, const std::function<void(int)>& fill);

    // Replaces the placeholder by the picture; false when it is missing.
    bool InsertPicture(const wxString& placeholder, const CRtfPicture& picture);

private:
    CRtfDocument& m_doc;
    long m_selStart = 0;
    long m_selEnd = 0;
    std::vector<CRtfElement> m_buffer;
};
