/*
 * Exercises the document model of the rich-text reports in both directions: models built in code
 * are written as RTF and read back, and RTF strings are read and compared by text, format and
 * picture. The text is one sequence in which marks and pictures take a position each. An element
 * refers to its formats, row or picture by index into tables the document keeps, so a format is
 * added first and its index is then passed to the append call.
 */
#include <gtest/gtest.h>

#include <wx/arrstr.h>

#include "base/StringTable.h"
#include "reports/richtext/RtfDocument.h"

namespace {

CRtfDocument Read(const std::string& rtf) {
    CRtfDocument doc;
    doc.Read(rtf);
    return doc;
}

TEST(RtfDocument, WriteThenReadGivesTheSameModel) {
    CRtfDocument doc;
    CRtfCharFormat title;
    title.font = U("Arial");
    title.halfPoints = 28;
    title.bold = true;
    title.italic = true;
    title.underline = true;
    // Red is the high byte and blue the low one: red 128, green 0, blue 255.
    title.color = 0x8000FF;
    CRtfParaFormat centred;
    centred.align = ERtfAlign::Center;
    centred.spaceAfter = 120;
    CRtfParaFormat tabbed;
    tabbed.tabs = {1440, 2880};
    tabbed.leftIndent = 200;
    tabbed.firstIndent = -100;
    CRtfParaFormat cell;
    cell.inTable = true;
    doc.AppendText(U("Отчёт об анализе {\\}\n"), doc.AddCharFormat(title), doc.AddParaFormat(centred));
    doc.AppendText(U("Время\tПлощадь\t€ ≈ 𝛼\n"), 0, doc.AddParaFormat(tabbed));
    const int pc = doc.AddParaFormat(cell);
    const int row = doc.AddRowFormat({{2000, 4000}});
    for (const char* r : {"А|Б", "1|2"}) {
        wxArrayString cells = wxSplit(U(r), '|', 0);
        for (const wxString& c : cells) {
            doc.AppendText(c, 0, pc);
            doc.AppendMark(ERtfElem::CellEnd, 0, pc);
        }
        // The row's format hangs on its end mark, which therefore comes after the last cell mark
        // of the row.
        doc.AppendMark(ERtfElem::RowEnd, 0, pc, row);
    }
    CRtfPicture pic;
    // The explicit length of 10 keeps the zero byte and the 0xff after it; without it the string
    // would end at the zero.
    pic.data = std::string("\x89PNG\r\n\x1a\n\0\xff", 10);
    pic.picw = 4, pic.pich = 3, pic.goalWidth = 60, pic.goalHeight = 45;
    doc.AppendPicture(doc.AddPicture(pic));
    doc.AppendMark(ERtfElem::LineBreak);
    // A font name with what ends a name or starts a control word in RTF.
    CRtfCharFormat odd;
    odd.font = U("Кур;сив\t{名}");
    doc.AppendText(U("конец"), doc.AddCharFormat(odd));

    const std::string rtf = doc.Write();
    EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi\\ansicpg1251\\deff0", 0), 0u);
    EXPECT_NE(rtf.find("\\'ce\\'f2\\'f7\\'b8\\'f2"), std::string::npos);  // "Отчёт"
    // The euro sign is byte 88 in code page 1251. The other two are not in that page and go out as
    // signed 16-bit numbers with "?" for readers without Unicode. U+1D6FC needs the surrogates
    // D835 and DEFC: 55349 - 65536 = -10187 and 57084 - 65536 = -8452.
    EXPECT_NE(rtf.find("\\'88 \\u8776? \\u-10187?\\u-8452?"), std::string::npos);  // € ≈ 𝛼
    EXPECT_NE(rtf.find("{\\pict\\pngblip\\picw4\\pich3\\picwgoal60\\pichgoal45"), std::string::npos);
    CRtfDocument back = Read(rtf);
    EXPECT_EQ(back.GetText(), doc.GetText());
    EXPECT_TRUE(back.SameAs(doc));
    // A second write has to give the same bytes, so a round trip may neither add to the tables nor
    // reorder them.
    EXPECT_EQ(Read(back.Write()).Write(), rtf);
}

TEST(RtfDocument, ReadsTextOfForeignFiles) {
    struct Case {
        const char* name;
        std::string rtf;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"generator, style sheet, info and a field",
         "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset204 Arial;}}"
         "{\\*\\generator Riched20 10.0;}{\\stylesheet{\\s1 heading 1;}}{\\info{\\author X}}"
         "\\pard\\f0\\'cf\\'f0\\'ee\\'e1\\'e0 {\\field{\\*\\fldinst PAGE}{\\fldrslt 3}} "
         "{\\*\\unknowndest junk}end\\par}",
         "Проба 3 end\r"},
        {"\\u with \\uc", "{\\rtf1\\ansi\\uc2 a\\u1071\\'3f\\'3fb\\uc0\\u1103 c}", "aЯbяc"},
        {"another code page through its charset",
         "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f1\\fcharset238 X;}}caf\\'e9 {\\f1 \\'b9}}", "café ą"},
        {"escapes and specials", "{\\rtf1 a\\{b\\}c\\\\d\\~e\\emdash\\tab f\\line g}", "a{b}c\\d\u00a0e—\tf\vg"},
        {"a file cut in the middle", "{\\rtf1\\ansi\\ansicpg1251 {\\b \\'c0\\'e1\\par c\\'e4", "Аб\rcд"},
        {"what follows the document's last brace", "{\\rtf1 a}b\\pict 00}}{c}", "a"},
        {"plain text", "\xcf\xf0\xee\xe1\xe0\r\nline {\\b}\n", "Проба\rline {\\b}\r"},
        {"plain UTF-8 text", "\xEF\xBB\xBFЯ\n", "Я\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Read(c.rtf).GetText(), U(c.text));
    }
}

TEST(RtfDocument, ReadsTablesPicturesAndFormats) {
    const std::string rtf =
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Times;}{\\f1\\fcharset204 Courier New;}}{\\colortbl ;\\red256\\green0\\blue-1;}"
        "\\pard\\qr\\tx720\\tx1440\\f1\\fs18\\b\\cf1 R\\b0\\cf0 n\\par"
        "\\trowd\\cellx1000\\cellx2500\\pard\\intbl a\\cell b\\cell\\row"
        "\\pard{\\pict\\wmetafile8\\picw2000\\pich1000\\picwgoal1134\\pichgoal567 0102ff}"
        "{\\pict\\jpegblip\\picw1\\pich1\\bin3 \x01}\x02 }\\par}";
    CRtfDocument doc = Read(rtf);
    // The positions used below count from here: "R" 0, "n" 1, paragraph end 2, "a" 3, cell end 4,
    // "b" 5, cell end 6, row end 7, the two pictures 8 and 9. A row end reads as \r just like a
    // paragraph end, so only its kind tells them apart.
    ASSERT_EQ(doc.GetText(), U("Rn\ra\ab\a\r\xEF\xBF\xBC\xEF\xBF\xBC\r"));
    const CRtfCharFormat& r = doc.CharFormat(doc.At(0).cf);
    EXPECT_EQ(r.font, "Courier New");
    EXPECT_EQ(r.halfPoints, 18);
    EXPECT_TRUE(r.bold);
    // Colour parts outside 0 to 255 are clamped, not wrapped: 256 becomes 255 and -1 becomes 0.
    EXPECT_EQ(r.color, 0xFF0000);
    EXPECT_FALSE(doc.CharFormat(doc.At(1).cf).bold);
    const CRtfParaFormat& p = doc.ParaFormat(doc.At(2).pf);
    EXPECT_EQ(p.align, ERtfAlign::Right);
    EXPECT_EQ(p.tabs, (std::vector<int>{720, 1440}));
    EXPECT_EQ(doc.At(7).kind, ERtfElem::RowEnd);
    EXPECT_EQ(doc.RowFormat(doc.At(7).row).cellRight, (std::vector<int>{1000, 2500}));
    EXPECT_TRUE(doc.ParaFormat(doc.At(4).pf).inTable);
    const CRtfPicture& wmf = doc.Picture(doc.At(8).pic);
    EXPECT_EQ(wmf.kind, CRtfPicture::WindowsMetafile);
    EXPECT_EQ(wmf.data, std::string("\x01\x02\xff", 3));
    EXPECT_EQ(wmf.goalWidth, 1134);
    const CRtfPicture& jpg = doc.Picture(doc.At(9).pic);
    EXPECT_EQ(jpg.kind, CRtfPicture::Jpeg);
    // \bin3 takes the next three bytes raw, so the brace among them is data and does not close the
    // group.
    EXPECT_EQ(jpg.data, std::string("\x01}\x02", 3));
    // The metafile's bytes and size are written back as they came.
    CRtfDocument back = Read(doc.Write());
    EXPECT_TRUE(back.SameAs(doc));
}

// A map mode is a metafile's: a picture that names one and then turns out
// to be another kind writes and reads back as that kind alone.
TEST(RtfDocument, AMapModeStaysWithMetafiles) {
    struct Case {
        const char* words;
        CRtfPicture::Kind kind;
        int mapMode;
    };
    // The last word that names a kind wins. A mode of 3 or 1 from an earlier \wmetafile must fall
    // back to 8, or the model would differ after being written and read again.
    const Case cases[] = {
        {"\\wmetafile3\\pngblip", CRtfPicture::Png, 8},
        {"\\wmetafile1\\emfblip", CRtfPicture::EnhancedMetafile, 8},
        {"\\wmetafile3\\jpegblip", CRtfPicture::Jpeg, 8},
        {"\\pngblip\\wmetafile3", CRtfPicture::WindowsMetafile, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        const CRtfDocument doc = Read(std::string("{\\rtf1{\\pict") + c.words + " 0102}}");
        ASSERT_EQ(doc.GetLength(), 1);
        const CRtfPicture& pic = doc.Picture(doc.At(0).pic);
        EXPECT_EQ(pic.kind, c.kind);
        EXPECT_EQ(pic.mapMode, c.mapMode);
        EXPECT_TRUE(Read(doc.Write()).SameAs(doc));
    }
}

TEST(RtfDocument, LinesAreParagraphs) {
    CRtfDocument doc;
    doc.AppendText("ab\ncd\n");
    // The text is a 0, b 1, end 2, c 3, d 4, end 5. A paragraph end belongs to the line it closes,
    // so position 2 still gives 0, and the line after the last one starts at 6, the length of the
    // text.
    EXPECT_EQ(doc.LineStart(4), 3);
    EXPECT_EQ(doc.LineStart(2), 0);
    EXPECT_EQ(doc.NextLineStart(0), 3);
    EXPECT_EQ(doc.NextLineStart(5), 6);
    EXPECT_EQ(doc.FindWord("cd", 0), 3);
    EXPECT_EQ(doc.FindWord("c", 0), -1);
}

}  // namespace
