/*
 * Fills a report template in place by searching the document for a field or marker and editing
 * around the position found. The steps share one selection and one buffer: SetSection selects the
 * kept body, Cut moves it into the buffer, and RepeatSection builds on both.
 */
#include "reports/richtext/RtfEditor.h"

#include <algorithm>

void CRtfEditor::SetSel(long from, long to) {
    m_selStart = std::clamp(from, 0L, m_doc.GetLength());
    m_selEnd = std::clamp(to, m_selStart, m_doc.GetLength());
}

bool CRtfEditor::ReplaceField(const wxString& field, const wxString& value) {
    SetSel(0, 0);
    long s = m_doc.FindWord(field, 0);
    if (s < 0) return false;
    long after = m_doc.Replace(s, s + static_cast<long>(field.length()), value);
    SetSel(after, after);
    return true;
}

bool CRtfEditor::SetSection(const wxString& marker, bool keep) {
    const long len = static_cast<long>(marker.length());
    SetSel(0, 0);
    long s1 = m_doc.FindWord(marker, 0);
    if (s1 < 0) return false;
    long e1 = s1 + len;
    long l1 = m_doc.LineStart(s1);
    if (keep) {
        m_doc.Delete(l1, m_doc.NextLineStart(e1));
        SetSel(l1, l1);
    } else {
        SetSel(s1, e1);
    }
    // With keep the first marker is already gone, so the search starts where its line was;
    // otherwise it has to step past the first marker.
    long s2 = m_doc.FindWord(marker, keep ? l1 : s1 + 1);
    if (s2 < 0) return false;
    long e2 = s2 + len;
    if (keep) {
        m_doc.Delete(s2, e2);
        SetSel(l1, s2);
    } else {
        m_doc.Delete(l1, m_doc.NextLineStart(e2));
        SetSel(l1, l1);
    }
    return true;
}

void CRtfEditor::Cut() {
    m_buffer = m_doc.Copy(m_selStart, m_selEnd);
    m_doc.Delete(m_selStart, m_selEnd);
    SetSel(m_selStart, m_selStart);
}

void CRtfEditor::Paste() {
    m_doc.Delete(m_selStart, m_selEnd);
    m_doc.Insert(m_selStart, m_buffer);
    long after = m_selStart + static_cast<long>(m_buffer.size());
    SetSel(after, after);
}

bool CRtfEditor::RepeatSection(const wxString& marker, int items, const std::function<void(int)>& fill) {
    if (!SetSection(marker, true)) return false;
    Cut();
    // A copy of its own, because fill may cut or paste through this editor and overwrite the
    // buffer.
    const std::vector<CRtfElement> body = m_buffer;
    long next = m_selStart;
    for (int i = 0; i < items; ++i) {
        m_doc.Insert(next, body);
        long copyEnd = next + static_cast<long>(body.size());
        // With next at 5, a body of 10 and a fill that adds 4 characters, the next copy goes in at
        // 19. This holds as long as fill makes no change behind the copy.
        const long before = m_doc.GetLength();
        if (fill) fill(i);
        // The copy grew or shrank by what its fields changed.
        next = copyEnd + (m_doc.GetLength() - before);
    }
    m_buffer = body;
    SetSel(next, next);
    return true;
}

bool CRtfEditor::InsertPicture(const wxString& placeholder, const CRtfPicture& picture) {
    SetSel(0, 0);
    long s = m_doc.FindWord(placeholder, 0);
    if (s < 0) return false;
    long after = m_doc.ReplaceByPicture(s, s + static_cast<long>(placeholder.length()), picture);
    SetSel(after, after);
    return true;
}
