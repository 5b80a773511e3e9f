// A lenient RTF reader: groups and control words, the text in its code page,
// tables, pictures; what it does not know it skips.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>

#include <wx/strconv.h>

#include "base/Cp1251.h"
#include "reports/richtext/RtfDocument.h"

namespace {

// What a group's content is used for. Text and FieldResult produce elements, the two tables and
// Picture fill the reader's own fields, and Skip drops everything up to the end of the group.
enum class EDest { Text, Skip, FontTable, ColorTable, Picture, FieldResult };

// The part of the state that braces save and restore: Run copies the top entry at an opening brace
// and EndGroup pops it. The paragraph and row formats live in the reader itself, so they outlast a
// closing brace.
struct CState {
    EDest dest = EDest::Text;
    CRtfCharFormat cf;
    int fontNo = -1;
    int uc = 1;
};

// Charsets not listed, and the -1 of a font that names none, fall back to the code page of the
// whole file.
int CharsetToCodePage(int charset, int ansiCp) {
    switch (charset) {
        case 204: return 1251;
        case 238: return 1250;
        case 161: return 1253;
        case 162: return 1254;
        case 177: return 1255;
        case 178: return 1256;
        case 186: return 1257;
        case 163: return 1258;
        case 222: return 874;
        case 128: return 932;
        case 134: return 936;
        default: return ansiCp;
    }
}

// Text bytes of that code page: CP1251 through our table, others through wx
// (Latin-1 when wx does not know the code page or the bytes do not fit it).
wxString DecodeBytes(const std::string& bytes, int cp) {
    // With empty input out of the way, an empty result further down can be taken as a failed
    // conversion.
    if (bytes.empty()) return wxString();
    if (cp == 1251) return cp1251::Decode(bytes);
    wxCSConv conv(wxString::Format("windows-%d", cp));
    wxString s = conv.IsOk() ? wxString(bytes.data(), conv, bytes.size()) : wxString();
    return s.empty() ? wxString(bytes.data(), wxConvISO8859_1, bytes.size()) : s;
}

}  // namespace

// Reads the file in one pass. Run splits it into groups, control words and text bytes; ControlWord
// changes the state or adds elements, and Byte collects text. The bytes wait in m_bytes because a
// character may take two of them in code pages such as 932, and they have to be flushed before an
// element is added or the format changes, or the text would land in the wrong place or format. The
// input is held by reference and must outlive the reader.
class CRtfReader {
public:
    CRtfReader(CRtfDocument& doc, const std::string& in) : m_doc(doc), m_in(in) {}
    void Run();

private:
    struct CFont {
        wxString name;
        int charset = -1;
    };

    // The end of the input gives -1. Going through unsigned char keeps a byte of 0x80 or more from
    // looking like the end, and gives isalpha and isdigit values they accept.
    int Get() { return m_pos < m_in.size() ? static_cast<unsigned char>(m_in[m_pos++]) : -1; }
    int Peek() const { return m_pos < m_in.size() ? static_cast<unsigned char>(m_in[m_pos]) : -1; }
    CState& St() { return m_stack.back(); }

    void ControlWord(const std::string& word, bool hasParam, int param);
    void Byte(unsigned char b);  // a text byte in the current code page
    void Char(wchar_t ch);
    void FlushBytes();
    void Mark(ERtfElem kind);
    void EndPicture();
    void EndGroup();
    int CodePage();
    wxString FontBytes();  // the name bytes read so far, decoded and taken

    CRtfDocument& m_doc;
    const std::string& m_in;
    size_t m_pos = 0;
    // The lowest entry is pushed by Run, stands outside the outermost group and is not popped, so
    // St() has an entry to return.
    std::vector<CState> m_stack;
    int m_ansiCp = 1252;
    int m_defFont = 0;
    std::map<int, CFont> m_fonts;
    std::vector<int32_t> m_colors;
    int m_red = 0, m_green = 0, m_blue = 0;
    // Tells a black entry, with its components given as 0, from an empty one.
    bool m_colorSet = false;
    CRtfParaFormat m_pf;
    CRtfRowFormat m_row;
    CRtfPicture m_pic;
    std::string m_hex;
    int m_skipAfterU = 0;
    std::string m_bytes;  // text bytes awaiting conversion
    wxString m_fontName;  // the font name read so far, before m_bytes
    int m_bytesCp = 0;
    wchar_t m_highSurrogate = 0;
    bool m_starNext = false;
};

int CRtfReader::CodePage() {
    auto it = m_fonts.find(St().fontNo);
    // Looked up with find, so that asking for the code page of an undeclared font does not add it
    // to the table.
    int cs = it != m_fonts.end() ? it->second.charset : -1;
    return CharsetToCodePage(cs, m_ansiCp);
}

wxString CRtfReader::FontBytes() {
    auto it = m_fonts.find(St().fontNo);
    const wxString s = DecodeBytes(m_bytes, CharsetToCodePage(it != m_fonts.end() ? it->second.charset : -1, m_ansiCp));
    m_bytes.clear();
    return s;
}

void CRtfReader::Byte(unsigned char b) {
    if (m_skipAfterU > 0) {
        --m_skipAfterU;
        return;
    }
    if (St().dest == EDest::FontTable) {
        m_bytes += static_cast<char>(b);
        m_bytesCp = CodePage();
        return;
    }
    int cp = CodePage();
    // Bytes already waiting belong to the previous font's code page and have to be decoded with it
    // before the new one takes over.
    if (!m_bytes.empty() && cp != m_bytesCp) FlushBytes();
    m_bytesCp = cp;
    m_bytes += static_cast<char>(b);
}

// Has to run while the state the bytes were read in is still on top, since Char takes the format
// and the destination from there. Bytes of a font name are left for FontBytes.
void CRtfReader::FlushBytes() {
    if (m_bytes.empty() || St().dest == EDest::FontTable) return;
    const wxString s = DecodeBytes(m_bytes, m_bytesCp);
    m_bytes.clear();
    for (wxUniChar c : s) Char(static_cast<wchar_t>(c.GetValue()));
}

void CRtfReader::Char(wchar_t ch) {
    if (St().dest != EDest::Text && St().dest != EDest::FieldResult) return;
    if (ch >= 0xD800 && ch <= 0xDBFF) {
        m_highSurrogate = ch;
        return;
    }
    if (ch >= 0xDC00 && ch <= 0xDFFF) {
        if (!m_highSurrogate) return;
        ch = static_cast<wchar_t>(0x10000 + ((m_highSurrogate - 0xD800) << 10) + (ch - 0xDC00));
        m_highSurrogate = 0;
    }
    CRtfElement e;
    e.ch = ch;
    e.cf = m_doc.AddCharFormat(St().cf);
    m_doc.m_elems.push_back(e);
}

void CRtfReader::Mark(ERtfElem kind) {
    // Puts the text read so far in front of the mark.
    FlushBytes();
    if (St().dest != EDest::Text && St().dest != EDest::FieldResult) return;
    CRtfElement e;
    e.kind = kind;
    e.cf = m_doc.AddCharFormat(St().cf);
    if (kind == ERtfElem::ParaEnd || kind == ERtfElem::CellEnd || kind == ERtfElem::RowEnd) {
        // The marks of a paragraph carry its format; a row end belongs to the table.
        CRtfParaFormat pf = m_pf;
        if (kind != ERtfElem::ParaEnd) pf.inTable = true;
        e.pf = m_doc.AddParaFormat(pf);
        // Paragraphs of the row already read take the row's table flag too.
        if (kind == ERtfElem::RowEnd) e.row = m_doc.AddRowFormat(m_row);
    }
    m_doc.m_elems.push_back(e);
}

void CRtfReader::EndPicture() {
    std::string data;
    if (!m_pic.data.empty()) {
        data = m_pic.data;  // \bin
    } else {
        data.reserve(m_hex.size() / 2);
        int hi = -1;
        for (char c : m_hex) {
            // Run lets only hex digits into m_hex, so this gives 0 to 15. "4a" becomes 4 * 16 + 10
            // = 74, and an odd digit at the end is dropped.
            int v = isdigit(static_cast<unsigned char>(c)) ? c - '0' : (tolower(c) - 'a' + 10);
            if (hi < 0) {
                hi = v;
            } else {
                data += static_cast<char>(hi * 16 + v);
                hi = -1;
            }
        }
    }
    m_pic.data = data;
    // A map mode belongs to a metafile: one named before the picture turned
    // out to be another kind is not kept.
    if (m_pic.kind != CRtfPicture::WindowsMetafile) m_pic.mapMode = CRtfPicture().mapMode;
    // The picture's own group is still on top here; the element belongs to the text around it and
    // takes that group's character format.
    CState& outer = m_stack[m_stack.size() - 2];
    if (outer.dest == EDest::Text || outer.dest == EDest::FieldResult) {
        CRtfElement e;
        e.kind = ERtfElem::Picture;
        e.cf = m_doc.AddCharFormat(outer.cf);
        e.pic = m_doc.AddPicture(m_pic);
        m_doc.m_elems.push_back(e);
    }
    m_hex.clear();
}

void CRtfReader::EndGroup() {
    // Comes before the pop, because the waiting bytes still need this group's format and
    // destination.
    FlushBytes();
    if (St().dest == EDest::Picture) EndPicture();
    if (St().dest == EDest::FontTable) {
        // A font name that was not closed by a semicolon is discarded, so that it cannot run into
        // the next one or into the text.
        m_bytes.clear();
        m_fontName.clear();
    }
    if (m_stack.size() > 1) m_stack.pop_back();
    // Replacement characters do not reach past the end of the group.
    m_skipAfterU = 0;
}

void CRtfReader::ControlWord(const std::string& w, bool hasParam, int p) {
    CState& s = St();
    // Taken and cleared at once, so \* affects just the control word right after it.
    const bool star = m_starNext;
    m_starNext = false;
    if (s.dest == EDest::Skip) return;
    if (s.dest == EDest::Picture) {
        if (w == "pngblip") m_pic.kind = CRtfPicture::Png;
        else if (w == "jpegblip") m_pic.kind = CRtfPicture::Jpeg;
        else if (w == "wmetafile") { m_pic.kind = CRtfPicture::WindowsMetafile; m_pic.mapMode = hasParam ? p : 8; }
        else if (w == "emfblip") m_pic.kind = CRtfPicture::EnhancedMetafile;
        else if (w == "picw") m_pic.picw = p;
        else if (w == "pich") m_pic.pich = p;
        else if (w == "picwgoal") m_pic.goalWidth = p;
        else if (w == "pichgoal") m_pic.goalHeight = p;
        else if (w == "bin" && p > 0) {
            // The count comes from the file and is cut to what is left of it. Moving m_pos past
            // the raw bytes matters, because they may contain braces and backslashes that would be
            // taken for RTF.
            size_t n = std::min<size_t>(p, m_in.size() - m_pos);
            m_pic.data.assign(m_in, m_pos, n);
            m_pos += n;
        }
        return;
    }
    if (s.dest == EDest::ColorTable) {
        // A component is one byte; a file may hold anything.
        if (w == "red") m_red = std::clamp(p, 0, 255), m_colorSet = true;
        else if (w == "green") m_green = std::clamp(p, 0, 255), m_colorSet = true;
        else if (w == "blue") m_blue = std::clamp(p, 0, 255), m_colorSet = true;
        return;
    }
    if (s.dest == EDest::FontTable) {
        // In the font table \f opens an entry, and the charset and name that follow go to it; in
        // the text the same word selects a font.
        if (w == "f") {
            s.fontNo = p;
            m_fonts[p];
        } else if (w == "fcharset") {
            m_fonts[s.fontNo].charset = p;
        } else if (w == "u") {
            // A character of the name beyond its code page.
            m_fontName += FontBytes();
            // The bytes before this character were added first, which keeps the name in order.
            m_fontName += static_cast<wchar_t>(static_cast<uint16_t>(static_cast<int16_t>(p)));
            m_skipAfterU = s.uc;
        } else if (w == "uc") {
            s.uc = std::max(0, p);
        }
        return;
    }
    // Destinations.
    if (w == "fonttbl") { s.dest = EDest::FontTable; return; }
    // A second colour table replaces the first instead of adding to it.
    if (w == "colortbl") { s.dest = EDest::ColorTable; m_colors.clear(); return; }
    if (w == "pict") {
        // Before the destination changes, since Char drops text while it is Picture.
        FlushBytes();
        s.dest = EDest::Picture;
        m_pic = CRtfPicture();
        m_hex.clear();
        return;
    }
    if (w == "fldrslt") { s.dest = EDest::FieldResult; return; }
    // Groups nested in a skipped one copy its state and are skipped too; reading resumes when the
    // closing brace restores the state outside.
    if (star || w == "stylesheet" || w == "info" || w == "fldinst" || w == "header" || w == "footer" ||
        w == "headerl" || w == "headerr" || w == "headerf" || w == "footerl" || w == "footerr" || w == "footerf" ||
        w == "footnote" || w == "pn" || w == "listtable" || w == "listoverridetable" || w == "rsidtbl" ||
        w == "xmlnstbl" || w == "filetbl" || w == "revtbl" || w == "object" || w == "nonshppict" ||
        w == "author" || w == "operator" || w == "title" || w == "subject" || w == "company" ||
        w == "themedata" || w == "colorschememapping" || w == "latentstyles" || w == "datastore") {
        FlushBytes();
        s.dest = EDest::Skip;
        return;
    }
    if (w == "ansicpg") { m_ansiCp = p; return; }
    if (w == "deff") { m_defFont = p; return; }
    if (w == "uc") { s.uc = std::max(0, p); return; }
    if (w == "u") {
        FlushBytes();
        // The parameter is a signed 16-bit number: -4 becomes 65532, U+FFFC. The unsigned step
        // prevents sign extension where wchar_t is wider than 16 bits.
        Char(static_cast<wchar_t>(static_cast<uint16_t>(static_cast<int16_t>(p))));
        m_skipAfterU = s.uc;
        return;
    }
    // What follows changes the format or adds an element, so the waiting bytes are turned into
    // text under the old format first.
    FlushBytes();
    // Character format.
    auto toggle = [&](bool& flag) { flag = !hasParam || p != 0; };
    if (w == "plain") {
        auto it = m_fonts.find(m_defFont);
        s.cf = CRtfCharFormat();
        // The number goes along with the name, because the code page of the following bytes is
        // found through it.
        s.fontNo = m_defFont;
        if (it != m_fonts.end() && !it->second.name.empty()) s.cf.font = it->second.name;
    } else if (w == "b") toggle(s.cf.bold);
    else if (w == "i") toggle(s.cf.italic);
    else if (w == "ul") toggle(s.cf.underline);
    else if (w == "ulnone") s.cf.underline = false;
    else if (w == "fs") s.cf.halfPoints = hasParam ? p : 24;
    else if (w == "f") {
        // Kept even when the font is not in the table; the name in the format then stays as it
        // was.
        s.fontNo = p;
        auto it = m_fonts.find(p);
        if (it != m_fonts.end() && !it->second.name.empty()) s.cf.font = it->second.name;
    } else if (w == "cf") {
        // The empty entry at the start of the table is not stored, so \cf1 is m_colors[0]. Zero
        // and numbers beyond the table give the automatic colour.
        s.cf.color = p > 0 && p <= static_cast<int>(m_colors.size()) ? m_colors[p - 1] : -1;
    }
    // Paragraph format.
    else if (w == "pard") { m_pf = CRtfParaFormat(); }
    else if (w == "ql") m_pf.align = ERtfAlign::Left;
    else if (w == "qc") m_pf.align = ERtfAlign::Center;
    else if (w == "qr") m_pf.align = ERtfAlign::Right;
    else if (w == "qj") m_pf.align = ERtfAlign::Justify;
    else if (w == "li") m_pf.leftIndent = p;
    else if (w == "ri") m_pf.rightIndent = p;
    else if (w == "fi") m_pf.firstIndent = p;
    else if (w == "sb") m_pf.spaceBefore = p;
    else if (w == "sa") m_pf.spaceAfter = p;
    else if (w == "tx") m_pf.tabs.push_back(p);
    else if (w == "intbl") m_pf.inTable = true;
    // Tables.
    else if (w == "trowd") m_row = CRtfRowFormat();
    else if (w == "cellx") m_row.cellRight.push_back(p);
    // Marks and special characters.
    else if (w == "par") Mark(ERtfElem::ParaEnd);
    else if (w == "cell") Mark(ERtfElem::CellEnd);
    else if (w == "row") Mark(ERtfElem::RowEnd);
    else if (w == "line") Mark(ERtfElem::LineBreak);
    else if (w == "page") Mark(ERtfElem::PageBreak);
    else if (w == "tab") Char(L'\t');
    else if (w == "emdash") Char(0x2014);
    else if (w == "endash") Char(0x2013);
    else if (w == "lquote") Char(0x2018);
    else if (w == "rquote") Char(0x2019);
    else if (w == "ldblquote") Char(0x201C);
    else if (w == "rdblquote") Char(0x201D);
    else if (w == "bullet") Char(0x2022);
    else if (w == "emspace") Char(0x2003);
    else if (w == "enspace") Char(0x2002);
}

void CRtfReader::Run() {
    m_stack.emplace_back();
    int c;
    while ((c = Get()) >= 0) {
        if (c == '{') {
            FlushBytes();
            // The new group starts as a copy, so it inherits the format and destination, and its
            // changes vanish with it.
            m_stack.push_back(St());
            m_starNext = false;
        } else if (c == '}') {
            EndGroup();
            // The document ends with its outermost group; what follows is not part of it.
            if (m_stack.size() == 1) break;
        } else if (c == '\\') {
            int d = Get();
            if (d < 0) break;
            if (isalpha(d)) {
                std::string word(1, static_cast<char>(d));
                while (isalpha(Peek())) word += static_cast<char>(Get());
                bool neg = false, hasParam = false;
                long param = 0;
                if (Peek() == '-') {
                    neg = true;
                    Get();
                }
                while (isdigit(Peek())) {
                    hasParam = true;
                    // Stops taking digits at nine, so the value stays below 1000000000 and fits an
                    // int; the remaining digits are still consumed. 12345678901 reads as
                    // 123456789.
                    if (param < 100000000) param = param * 10 + (Get() - '0');
                    else Get();
                }
                if (neg) param = -param;
                // One space ends the control word and is not text; a second one would be.
                if (Peek() == ' ') Get();
                // A \u's replacement characters are counted from here.
                int skip = m_skipAfterU;
                m_skipAfterU = 0;
                if (skip > 0 && word != "u") {
                    // A control word counts as one skipped character.
                    m_skipAfterU = skip - 1;
                    continue;
                }
                ControlWord(word, hasParam, static_cast<int>(param));
            } else if (d == '\'') {
                char hex[3] = {0, 0, 0};
                hex[0] = static_cast<char>(Get());
                hex[1] = static_cast<char>(Get());
                // A malformed escape, or one cut off by the end of the file, is consumed without
                // giving a character.
                if (!isxdigit(static_cast<unsigned char>(hex[0])) || !isxdigit(static_cast<unsigned char>(hex[1])))
                    continue;
                if (St().dest == EDest::Skip || St().dest == EDest::Picture || St().dest == EDest::ColorTable) {
                    m_skipAfterU = std::max(0, m_skipAfterU - 1);
                    continue;
                }
                // Goes in as a byte and not as a character, since it may be one half of a
                // double-byte character.
                Byte(static_cast<unsigned char>(strtol(hex, nullptr, 16)));
            } else if (d == '*') {
                m_starNext = true;
            } else if (d == '\\' || d == '{' || d == '}') {
                if (St().dest == EDest::FontTable) m_bytes += static_cast<char>(d);
                else Byte(static_cast<unsigned char>(d));
            } else if (d == '~') {
                // Char adds its element at once, so the waiting bytes have to go first to keep the
                // order.
                FlushBytes();
                Char(0xA0);
            } else if (d == '_') {
                FlushBytes();
                Char(0x2011);
            } else if (d == '\r' || d == '\n') {
                // A backslash before a line break means \par. Of "\r\n" the carriage return makes
                // the mark, and the newline is then ignored as a plain line break.
                Mark(ERtfElem::ParaEnd);
            }
            // \- (optional hyphen) and other symbols are skipped.
        } else if (c == '\r' || c == '\n') {
            // Bare line breaks only lay out the file and are not text.
            continue;
        } else {
            EDest dest = St().dest;
            if (dest == EDest::Picture) {
                if (isxdigit(c)) m_hex += static_cast<char>(c);
            } else if (dest == EDest::ColorTable) {
                if (c == ';') {
                    if (m_colorSet || !m_colors.empty() || true) {
                        if (m_colorSet) m_colors.push_back((m_red << 16) | (m_green << 8) | m_blue);
                        else if (!m_colors.empty()) m_colors.push_back(-1);
                    }
                    m_red = m_green = m_blue = 0;
                    m_colorSet = false;
                }
            } else if (dest == EDest::FontTable) {
                if (c == ';') {
                    // The name is decoded at its semicolon, when a \fcharset given before it is
                    // already known.
                    wxString name = m_fontName + FontBytes();
                    m_fonts[St().fontNo].name = name.Trim().Trim(false);
                    m_fontName.clear();
                } else if (m_skipAfterU > 0) {
                    --m_skipAfterU;
                } else {
                    m_bytes += static_cast<char>(c);
                }
            } else if (dest != EDest::Skip) {
                Byte(static_cast<unsigned char>(c));
            }
        }
    }
    // A file cut in the middle keeps what was read.
    while (m_stack.size() > 1) EndGroup();
    FlushBytes();
    // Text after the last mark has nothing to carry its paragraph format, so the state at the end
    // of the file is kept for it.
    m_doc.m_trailingPf = m_doc.AddParaFormat(m_pf);
}

void CRtfDocument::Read(const std::string& bytes) {
    *this = CRtfDocument();
    if (bytes.compare(0, 5, "{\\rtf") != 0) {
        // Plain text, as the rich-edit control takes it.
        wxString text;
        if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) text = wxString::FromUTF8(bytes.data() + 3, bytes.size() - 3);
        else text = cp1251::Decode(bytes);
        // AppendText drops carriage returns, so a lone one would lose its paragraph; it is turned
        // into a newline here, and a pair into one: "a\r\rb\r\nc" becomes "a\n\nb\nc".
        wxString norm;
        for (size_t i = 0; i < text.length(); ++i) {
            wxUniChar c = text[i];
            if (c == '\r') {
                norm += '\n';
                if (i + 1 < text.length() && text[i + 1] == '\n') ++i;
            } else {
                norm += c;
            }
        }
        AppendText(norm);
        return;
    }
    CRtfReader reader(*this, bytes);
    reader.Run();
}
