// The rich-text model of a report: a flat run of elements, one per text
// position as the rich-edit control counts them (a character each, one per
// paragraph mark, cell mark and row end, one per picture), with the character
// format on every element and the paragraph format on the mark that ends the
// paragraph. RTF is read leniently and written back in the same model.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <wx/string.h>

struct CRtfCharFormat {
    wxString font = "Times New Roman";
    int halfPoints = 20;  // \fs
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int32_t color = -1;  // 0xRRGGBB, -1 for the automatic colour
    bool operator==(const CRtfCharFormat&) const = default;
};

enum class ERtfAlign { Left, Center, Right, Justify };

struct CRtfParaFormat {
    ERtfAlign align = ERtfAlign::Left;
    int leftIndent = 0;   // twips
    int rightIndent = 0;
    int firstIndent = 0;
    int spaceBefore = 0;
    int spaceAfter = 0;
    std::vector<int> tabs;  // tab stops, twips
    bool inTable = false;
    bool operator==(const CRtfParaFormat&) const = default;
};

struct CRtfRowFormat {
    std::vector<int> cellRight;  // \cellx of every cell, twips
    bool operator==(const CRtfRowFormat&) const = default;
};

struct CRtfPicture {
    enum Kind { Png, Jpeg, WindowsMetafile, EnhancedMetafile };
    Kind kind = Png;
    std::string data;  // the picture's bytes as stored in the file
    int picw = 0;      // pixels for PNG and JPEG, hundredths of a millimetre for metafiles
    int pich = 0;
    int goalWidth = 0;  // twips
    int goalHeight = 0;
    int mapMode = 8;    // \wmetafileN
    bool operator==(const CRtfPicture&) const = default;
};

enum class ERtfElem : uint8_t { Char, ParaEnd, CellEnd, RowEnd, LineBreak, PageBreak, Picture };

struct CRtfElement {
    ERtfElem kind = ERtfElem::Char;
    wchar_t ch = 0;
    int cf = 0;   // index of the character format
    int pf = 0;   // paragraph format (marks only)
    int row = -1; // row format (row ends only)
    int pic = -1; // picture (pictures only)
};

class CRtfDocument {
public:
    CRtfDocument();

    // Reading and writing. Read never fails: a text that does not start with
    // "{\rtf" is plain text (CP1251, or UTF-8 after a byte-order mark), and a
    // damaged file gives what was read up to the damage.
    void Read(const std::string& bytes);
    std::string Write() const;

    // Building.
    int AddCharFormat(const CRtfCharFormat& cf);
    int AddParaFormat(const CRtfParaFormat& pf);
    int AddRowFormat(const CRtfRowFormat& row);
    int AddPicture(const CRtfPicture& pic);
    void AppendText(const wxString& text, int cf = 0, int pf = 0);  // '\n' ends a paragraph
    void AppendMark(ERtfElem kind, int cf = 0, int pf = 0, int row = -1);
    void AppendPicture(int pic, int cf = 0);

    // Text positions.
    long GetLength() const { return static_cast<long>(m_elems.size()); }
    const CRtfElement& At(long pos) const { return m_elems[pos]; }
    // One character per position: paragraph and row ends '\r', cell marks
    // '\a', line breaks '\v', page breaks '\f', pictures U+FFFC.
    wxString GetText() const;
    wxString GetText(long from, long to) const;
    // The first whole-word, case-sensitive occurrence of word at or after
    // from: its start, or -1.
    long FindWord(const wxString& word, long from) const;
    long LineStart(long pos) const;      // first position of the paragraph holding pos
    long NextLineStart(long pos) const;  // position after the mark that ends it

    // Editing.
    std::vector<CRtfElement> Copy(long from, long to) const;
    void Delete(long from, long to);
    void Insert(long pos, const std::vector<CRtfElement>& elems);
    // Replaces from..to by text in the format of the first replaced
    // character; returns the position after the new text.
    long Replace(long from, long to, const wxString& text);
    // Replaces from..to by a picture; returns the position after it.
    long ReplaceByPicture(long from, long to, const CRtfPicture& pic);

    const CRtfCharFormat& CharFormat(int i) const { return m_charFormats[i]; }
    const CRtfParaFormat& ParaFormat(int i) const { return m_paraFormats[i]; }
    const CRtfRowFormat& RowFormat(int i) const { return m_rowFormats[i]; }
    const CRtfPicture& Picture(int i) const { return m_pictures[i]; }
    // Paragraph format of the paragraph that holds pos.
    int ParaFormatAt(long pos) const;
    // The format of the text after the last mark (a file need not end with \par).
    int TrailingParaFormat() const { return m_trailingPf; }

    // Same text, formats, tables and pictures (format indices may differ).
    bool SameAs(const CRtfDocument& other) const;

private:
    friend class CRtfReader;
    std::vector<CRtfElement> m_elems;
    std::vector<CRtfCharFormat> m_charFormats;
    std::vector<CRtfParaFormat> m_paraFormats;
    std::vector<CRtfRowFormat> m_rowFormats;
    std::vector<CRtfPicture> m_pictures;
    int m_trailingPf = 0;
};

// Letters, digits and '_' make up a word.
bool IsRtfWordChar(wchar_t ch);
