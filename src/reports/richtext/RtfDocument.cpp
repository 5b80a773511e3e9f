/*
 * Keeps the report text as one vector of elements and does the searching, editing, comparing and
 * RTF writing on it. Elements hold indices into tables of formats and pictures; these methods add
 * to the tables and take nothing out, so an index stays valid through edits and copies. A
 * paragraph's format sits on the mark that closes it, so LineStart, NextLineStart and ParaFormatAt
 * scan for marks, and Write looks ahead before it puts a paragraph out. Positions are element
 * indices, and PositionChar gives one character for each, so offsets in GetText match them.
 */
#include "reports/richtext/RtfDocument.h"

#include <algorithm>
#include <map>

#include "base/Cp1251.h"

// Beyond ASCII this takes accented Latin letters, without the multiplication sign 0xD7 and the
// division sign 0xF7, and Cyrillic. FindWord uses it at both edges of a word.
bool IsRtfWordChar(wchar_t ch) {
    if (ch == L'_') return true;
    if (ch < 0x80) return (ch >= L'0' && ch <= L'9') || (ch >= L'a' && ch <= L'z') || (ch >= L'A' && ch <= L'Z');
    if (ch >= 0xC0 && ch <= 0x24F) return ch != 0xD7 && ch != 0xF7;
    return ch >= 0x400 && ch <= 0x52F;
}

namespace {

bool IsMark(ERtfElem k) { return k == ERtfElem::ParaEnd || k == ERtfElem::CellEnd || k == ERtfElem::RowEnd; }

// Gives the index of an entry equal to x and appends x when there is none. The search is linear,
// so it relies on the tables staying short.
template <class T>
int AddUnique(std::vector<T>& v, const T& x) {
    auto it = std::find(v.begin(), v.end(), x);
    if (it != v.end()) return static_cast<int>(it - v.begin());
    v.push_back(x);
    return static_cast<int>(v.size() - 1);
}

}  // namespace

CRtfDocument::CRtfDocument() {
    // Index 0 of both tables is the default format, which makes the zero defaults of CRtfElement
    // and of the Append methods valid in an empty document.
    m_charFormats.emplace_back();
    m_paraFormats.emplace_back();
}

int CRtfDocument::AddCharFormat(const CRtfCharFormat& cf) { return AddUnique(m_charFormats, cf); }
int CRtfDocument::AddParaFormat(const CRtfParaFormat& pf) { return AddUnique(m_paraFormats, pf); }
int CRtfDocument::AddRowFormat(const CRtfRowFormat& row) { return AddUnique(m_rowFormats, row); }
int CRtfDocument::AddPicture(const CRtfPicture& pic) {
    m_pictures.push_back(pic);
    return static_cast<int>(m_pictures.size() - 1);
}

// Carriage returns are dropped and a newline becomes a paragraph mark, so "a\r\nb" gives three
// elements: a, the mark and b.
void CRtfDocument::AppendText(const wxString& text, int cf, int pf) {
    for (wxUniChar c : text) {
        if (c == '\r') continue;
        if (c == '\n') {
            AppendMark(ERtfElem::ParaEnd, cf, pf);
            continue;
        }
        CRtfElement e;
        e.ch = static_cast<wchar_t>(c.GetValue());
        e.cf = cf;
        e.pf = pf;
        m_elems.push_back(e);
    }
    m_trailingPf = pf;
}

void CRtfDocument::AppendMark(ERtfElem kind, int cf, int pf, int row) {
    CRtfElement e;
    e.kind = kind;
    e.cf = cf;
    e.pf = pf;
    e.row = row;
    m_elems.push_back(e);
}

void CRtfDocument::AppendPicture(int pic, int cf) {
    CRtfElement e;
    e.kind = ERtfElem::Picture;
    e.cf = cf;
    e.pic = pic;
    m_elems.push_back(e);
}

// None of the characters given for marks, breaks and pictures is a word character, so a field
// right before a paragraph end or a picture still counts as a whole word.
static wchar_t PositionChar(const CRtfElement& e) {
    switch (e.kind) {
        case ERtfElem::Char: return e.ch;
        case ERtfElem::ParaEnd:
        case ERtfElem::RowEnd: return L'\r';
        case ERtfElem::CellEnd: return L'\a';
        case ERtfElem::LineBreak: return L'\v';
        case ERtfElem::PageBreak: return L'\f';
        case ERtfElem::Picture: return 0xFFFC;
    }
    return 0;
}

wxString CRtfDocument::GetText() const { return GetText(0, GetLength()); }

wxString CRtfDocument::GetText(long from, long to) const {
    wxString s;
    from = std::clamp(from, 0L, GetLength());
    to = std::clamp(to, from, GetLength());
    s.reserve(to - from);
    for (long i = from; i < to; ++i) s += PositionChar(m_elems[i]);
    return s;
}

// Compares the characters at one start after another, then looks at the neighbours. NAME in "NAME2
// NAME" is rejected at 0, because the 2 continues the word, and found at 6.
long CRtfDocument::FindWord(const wxString& word, long from) const {
    const long n = static_cast<long>(word.length());
    if (n == 0) return -1;
    std::wstring w = word.ToStdWstring();
    for (long i = std::max(0L, from); i + n <= GetLength(); ++i) {
        bool match = true;
        for (long k = 0; k < n && match; ++k) match = PositionChar(m_elems[i + k]) == w[k];
        if (!match) continue;
        // A neighbour matters only where the word's own edge is a word character: [A] is found at
        // 1 in "x[A]y", while A in "xA" is not found.
        if (IsRtfWordChar(w.front()) && i > 0 && IsRtfWordChar(PositionChar(m_elems[i - 1]))) continue;
        if (IsRtfWordChar(w.back()) && i + n < GetLength() && IsRtfWordChar(PositionChar(m_elems[i + n]))) continue;
        return i;
    }
    return -1;
}

// Steps back until the element before pos is a mark. Cell and row ends count, so inside a table
// this is the start of the cell's paragraph; a line break does not stop it.
long CRtfDocument::LineStart(long pos) const {
    pos = std::clamp(pos, 0L, GetLength());
    while (pos > 0 && !IsMark(m_elems[pos - 1].kind)) --pos;
    return pos;
}

long CRtfDocument::NextLineStart(long pos) const {
    pos = std::clamp(pos, 0L, GetLength());
    while (pos < GetLength() && !IsMark(m_elems[pos].kind)) ++pos;
    return std::min(pos + 1, GetLength());
}

// The first mark at or after pos decides, and pf on other elements is not looked at. Deleting a
// mark therefore gives its text the format of the paragraph that follows.
int CRtfDocument::ParaFormatAt(long pos) const {
    for (long i = std::max(0L, pos); i < GetLength(); ++i)
        if (IsMark(m_elems[i].kind)) return m_elems[i].pf;
    return m_trailingPf;
}

// The copies keep their table indices, so they make sense only in a document whose tables hold the
// same entries at the same places, normally this one.
std::vector<CRtfElement> CRtfDocument::Copy(long from, long to) const {
    from = std::clamp(from, 0L, GetLength());
    to = std::clamp(to, from, GetLength());
    return {m_elems.begin() + from, m_elems.begin() + to};
}

void CRtfDocument::Delete(long from, long to) {
    from = std::clamp(from, 0L, GetLength());
    to = std::clamp(to, from, GetLength());
    m_elems.erase(m_elems.begin() + from, m_elems.begin() + to);
}

void CRtfDocument::Insert(long pos, const std::vector<CRtfElement>& elems) {
    pos = std::clamp(pos, 0L, GetLength());
    m_elems.insert(m_elems.begin() + pos, elems.begin(), elems.end());
}

long CRtfDocument::Replace(long from, long to, const wxString& text) {
    from = std::clamp(from, 0L, GetLength());
    to = std::clamp(to, from, GetLength());
    // Both formats are read before Delete removes the elements they come from. At the end of the
    // text the character before serves, and an empty document falls back to format 0.
    int cf = from < GetLength() ? m_elems[from].cf : (from > 0 ? m_elems[from - 1].cf : 0);
    int pf = ParaFormatAt(from);
    std::vector<CRtfElement> fresh;
    for (wxUniChar c : text) {
        CRtfElement e;
        e.cf = cf;
        e.pf = pf;
        if (c == '\r' || c == '\n') {
            // A paragraph mark; "\r\n" makes one.
            if (c == '\n' && !fresh.empty() && fresh.back().kind == ERtfElem::ParaEnd && fresh.back().ch == L'\r') {
                // A carriage return leaves itself in ch as a flag for the newline after it.
                // Clearing the flag lets the next newline make its own mark: "\r\n\n" gives two.
                fresh.back().ch = 0;
                continue;
            }
            e.kind = ERtfElem::ParaEnd;
            e.ch = c == '\r' ? L'\r' : 0;
        } else {
            e.ch = static_cast<wchar_t>(c.GetValue());
        }
        fresh.push_back(e);
    }
    for (auto& e : fresh)
        if (e.kind == ERtfElem::ParaEnd) e.ch = 0;
    Delete(from, to);
    Insert(from, fresh);
    return from + static_cast<long>(fresh.size());
}

long CRtfDocument::ReplaceByPicture(long from, long to, const CRtfPicture& pic) {
    from = std::clamp(from, 0L, GetLength());
    to = std::clamp(to, from, GetLength());
    CRtfElement e;
    e.kind = ERtfElem::Picture;
    e.cf = from < GetLength() ? m_elems[from].cf : 0;
    e.pic = AddPicture(pic);
    Delete(from, to);
    Insert(from, {e});
    return from + 1;
}

// Formats are compared by value through each document's own tables; the paragraph format is
// compared on marks alone, where it counts.
bool CRtfDocument::SameAs(const CRtfDocument& o) const {
    if (GetLength() != o.GetLength()) return false;
    for (long i = 0; i < GetLength(); ++i) {
        const CRtfElement& a = m_elems[i];
        const CRtfElement& b = o.m_elems[i];
        if (a.kind != b.kind || PositionChar(a) != PositionChar(b)) return false;
        if (!(m_charFormats[a.cf] == o.m_charFormats[b.cf])) return false;
        if (IsMark(a.kind) && !(m_paraFormats[a.pf] == o.m_paraFormats[b.pf])) return false;
        if (a.kind == ERtfElem::RowEnd && !(m_rowFormats[a.row] == o.m_rowFormats[b.row])) return false;
        if (a.kind == ERtfElem::Picture && !(m_pictures[a.pic] == o.m_pictures[b.pic])) return false;
    }
    return true;
}

// ---------------------------------------------------------------- writer

namespace {

void WriteText(std::string& out, wchar_t ch) {
    if (ch == L'\\' || ch == L'{' || ch == L'}') {
        out += '\\';
        out += static_cast<char>(ch);
    } else if (ch == L'\t') {
        out += "\\tab ";
    } else if (ch >= 0x20 && ch < 0x80) {
        out += static_cast<char>(ch);
    } else {
        unsigned char b = 0;
        char buf[32];
        if (ch >= 0x80 && cp1251::FromUnicode(ch, b) && ch != 0x98) {
            snprintf(buf, sizeof buf, "\\'%02x", b);
        } else {
            // \uN takes a signed 16-bit number; characters beyond the BMP as a surrogate pair.
            auto one = [&](unsigned v) {
                snprintf(buf, sizeof buf, "\\u%d?", static_cast<int>(static_cast<int16_t>(v)));
                out += buf;
            };
            unsigned v = static_cast<unsigned>(ch);
            if (v > 0xFFFF) {
                v -= 0x10000;
                one(0xD800 + (v >> 10));
                one(0xDC00 + (v & 0x3FF));
            } else {
                one(v);
            }
            return;
        }
        out += buf;
    }
}

void WriteHex(std::string& out, const std::string& data) {
    static const char* digits = "0123456789abcdef";
    for (size_t i = 0; i < data.size(); ++i) {
        // A line holds 64 bytes, 128 digits. The break before the first line also keeps the digits
        // apart from the number of the control word written just before.
        if (i % 64 == 0) out += "\r\n";
        unsigned char b = static_cast<unsigned char>(data[i]);
        out += digits[b >> 4];
        out += digits[b & 15];
    }
}

}  // namespace

std::string CRtfDocument::Write() const {
    // Font and colour tables of the formats in use.
    std::vector<wxString> fonts;
    std::vector<int32_t> colors;
    std::map<int, std::pair<int, int>> cfRef;  // format -> font index, colour index
    for (size_t i = 0; i < m_charFormats.size(); ++i) {
        const CRtfCharFormat& cf = m_charFormats[i];
        int f = AddUnique(fonts, cf.font);
        // Colour 0 is the automatic one, the empty entry that opens the colour table, so real
        // colours count from 1 and a negative colour maps to 0.
        int c = cf.color < 0 ? 0 : AddUnique(colors, cf.color) + 1;
        cfRef[static_cast<int>(i)] = {f, c};
    }
    std::string out = "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl";
    for (size_t i = 0; i < fonts.size(); ++i) {
        out += "{\\f" + std::to_string(i) + "\\fnil\\fcharset204 ";
        for (wxUniChar c : fonts[i]) {
            // A name ends at ';', and control words mean nothing in it.
            if (c == ';' || c < 0x20) out += wxString::Format("\\'%02x", static_cast<int>(c.GetValue())).utf8_string();
            else WriteText(out, static_cast<wchar_t>(c.GetValue()));
        }
        out += ";}";
    }
    out += "}\r\n{\\colortbl ;";
    for (int32_t c : colors)
        out += "\\red" + std::to_string((c >> 16) & 255) + "\\green" + std::to_string((c >> 8) & 255) + "\\blue" +
               std::to_string(c & 255) + ";";
    out += "}\r\n";

    auto charProps = [&](int cfi) {
        const CRtfCharFormat& cf = m_charFormats[cfi];
        // Starting from \plain clears what the previous run set, so attributes that are off and
        // the automatic colour need no words. The closing space ends the last control word and is
        // not text.
        std::string s = "\\plain\\f" + std::to_string(cfRef[cfi].first) + "\\fs" + std::to_string(cf.halfPoints);
        if (cf.bold) s += "\\b";
        if (cf.italic) s += "\\i";
        if (cf.underline) s += "\\ul";
        if (cfRef[cfi].second) s += "\\cf" + std::to_string(cfRef[cfi].second);
        return s + " ";
    };
    auto paraProps = [&](int pfi) {
        const CRtfParaFormat& pf = m_paraFormats[pfi];
        // \pard resets the paragraph, which is why zero values can be left out; without it tab
        // stops would add up from one paragraph to the next.
        std::string s = "\\pard";
        if (pf.inTable) s += "\\intbl";
        static const char* aligns[] = {"\\ql", "\\qc", "\\qr", "\\qj"};
        s += aligns[static_cast<int>(pf.align)];
        if (pf.leftIndent) s += "\\li" + std::to_string(pf.leftIndent);
        if (pf.rightIndent) s += "\\ri" + std::to_string(pf.rightIndent);
        if (pf.firstIndent) s += "\\fi" + std::to_string(pf.firstIndent);
        if (pf.spaceBefore) s += "\\sb" + std::to_string(pf.spaceBefore);
        if (pf.spaceAfter) s += "\\sa" + std::to_string(pf.spaceAfter);
        for (int t : pf.tabs) s += "\\tx" + std::to_string(t);
        return s + " ";
    };

    bool atParaStart = true;
    bool inRow = false;
    int curCf = -1;
    const long n = GetLength();
    for (long i = 0; i < n; ++i) {
        const CRtfElement& e = m_elems[i];
        if (atParaStart) {
            int pf = ParaFormatAt(i);
            // Done once per row: inRow stays set over the cells until the row end clears it. With
            // no row end ahead, \trowd goes out without cell boundaries.
            if (m_paraFormats[pf].inTable && !inRow) {
                // The row's cell boundaries come first, from the row end ahead.
                long j = i;
                while (j < n && m_elems[j].kind != ERtfElem::RowEnd) ++j;
                out += "\\trowd";
                if (j < n && m_elems[j].row >= 0)
                    for (int x : m_rowFormats[m_elems[j].row].cellRight) out += "\\cellx" + std::to_string(x);
                out += "\r\n";
                inRow = true;
            }
            out += paraProps(pf);
            atParaStart = false;
        }
        if (e.cf != curCf) {
            out += charProps(e.cf);
            curCf = e.cf;
        }
        switch (e.kind) {
            case ERtfElem::Char: WriteText(out, e.ch); break;
            case ERtfElem::ParaEnd:
                out += "\\par\r\n";
                atParaStart = true;
                break;
            case ERtfElem::CellEnd:
                out += "\\cell ";
                atParaStart = true;
                break;
            case ERtfElem::RowEnd:
                out += "\\row\r\n";
                atParaStart = true;
                inRow = false;
                break;
            case ERtfElem::LineBreak: out += "\\line "; break;
            case ERtfElem::PageBreak: out += "\\page "; break;
            case ERtfElem::Picture: {
                const CRtfPicture& p = m_pictures[e.pic];
                static const char* kinds[] = {"\\pngblip", "\\jpegblip", "\\wmetafile", "\\emfblip"};
                out += "{\\pict";
                out += kinds[p.kind];
                // The map mode is the parameter of \wmetafile, so it has to follow the word
                // directly.
                if (p.kind == CRtfPicture::WindowsMetafile) out += std::to_string(p.mapMode);
                out += "\\picw" + std::to_string(p.picw) + "\\pich" + std::to_string(p.pich) + "\\picwgoal" +
                       std::to_string(p.goalWidth) + "\\pichgoal" + std::to_string(p.goalHeight);
                WriteHex(out, p.data);
                out += "}";
                break;
            }
        }
    }
    out += "}\r\n";
    (void)m_trailingPf;
    return out;
}
