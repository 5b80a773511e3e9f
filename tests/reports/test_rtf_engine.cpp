/*
 * Tests filling report templates through an editor that changes the document it was given. Each
 * case builds a small template, runs its edits and compares the remaining words with the expected
 * ones, first in the model and then in what unrtf extracts from the written RTF. Fields are whole
 * words replaced one at a time, while sections lie between two lines holding the same marker and
 * can be kept, removed or repeated. The last two tests check exact positions and formats, which a
 * comparison by words cannot see.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include <wx/arrstr.h>
#include <wx/wxcrt.h>

#include "base/StringTable.h"
#include "helpers/RunProcess.h"
#include "helpers/TempDir.h"
#include "helpers/UnrtfText.h"
#include "reports/richtext/RtfDocument.h"
#include "reports/richtext/RtfEditor.h"

namespace {

// Cuts the text at white space, cell marks and picture characters and drops empty pieces, so that
// the model's text and unrtf's output can be compared although their spacing and layout differ.
std::vector<wxString> Words(const wxString& text) {
    std::vector<wxString> words;
    wxString w;
    for (wxUniChar c : text) {
        if (wxIsspace(c) || c == '\a' || c == 0xFFFC) {
            if (!w.empty()) words.push_back(w);
            w.clear();
        } else {
            w += c;
        }
    }
    // The text may end without a separator, and its last word would then be lost.
    if (!w.empty()) words.push_back(w);
    return words;
}

// A template from lines; a line "|a|b" is a table row of those cells.
void Build(CRtfDocument& doc, const std::vector<const char*>& lines) {
    CRtfParaFormat cell;
    cell.inTable = true;
    const int pfCell = doc.AddParaFormat(cell);
    for (const char* line : lines) {
        wxString l = U(line);
        if (l.StartsWith("|")) {
            CRtfRowFormat r;
            // The leading bar is dropped first, since splitting "|a|b" whole would give an empty
            // cell in front. The 0 turns off wxSplit's escape character, so a backslash in a cell
            // stays as it is.
            wxArrayString cells = wxSplit(l.Mid(1), '|', 0);
            for (size_t i = 0; i < cells.size(); ++i) {
                // Right edges grow with the cell number: 1500 for the first cell, 3000 for the
                // second.
                r.cellRight.push_back(1500 * static_cast<int>(i + 1));
                doc.AppendText(cells[i], 0, pfCell);
                doc.AppendMark(ERtfElem::CellEnd, 0, pfCell);
            }
            doc.AppendMark(ERtfElem::RowEnd, 0, pfCell, doc.AddRowFormat(r));
        } else {
            doc.AppendText(l + "\n");
        }
    }
}

// One template with the edits made to it. The edits may hold expectations of their own, on return
// values or on the selection.
struct EngineCase {
    const char* name;
    std::vector<const char*> lines;
    std::function<void(CRtfEditor&)> fill;
    std::vector<const char*> expected;  // the words of the result, in order
};

TEST(RtfEngine, FillsFieldsSectionsRepeatsAndPictures) {
    CRtfPicture png;
    png.data = std::string("\x89PNG\r\n\x1a\n", 8);
    png.picw = 2, png.pich = 2, png.goalWidth = 30, png.goalHeight = 30;
    auto rows = [](int n) {
        // The count is captured by value because the returned function runs after this call has
        // ended. Three repeats give the pairs 1 and 0.5, 2 and 1.5, 3 and 2.5.
        return [n](CRtfEditor& ed) {
            ed.RepeatSection("__TableSection", n, [&](int i) {
                ed.ReplaceField("__Number", wxString::Format("%d", i + 1));
                ed.ReplaceField("__Time", wxString::Format("%d.5", i));
            });
        };
    };
    // A lone marker is no section, and SetSection returns false for it either way; still, keeping
    // deletes the marker while removing leaves it in the text. A field that occurs twice needs two
    // calls, as one call fills only the first.
    const std::vector<EngineCase> cases = {
        {"whole word only", {"__NumberG __NumberInSeria __Number __Numbers"},
         [](CRtfEditor& ed) { EXPECT_TRUE(ed.ReplaceField("__Number", "7")); },
         {"__NumberG", "__NumberInSeria", "7", "__Numbers"}},
        {"a field twice, filled once", {"__Operator и __Operator"},
         [](CRtfEditor& ed) { ed.ReplaceField("__Operator", U("Иванов")); },
         {"Иванов", "и", "__Operator"}},
        {"an absent field is silent", {"Проба"},
         [](CRtfEditor& ed) { EXPECT_FALSE(ed.ReplaceField("__Sample1", "x")); }, {"Проба"}},
        {"one marker, keep", {"a", "__OneSection", "b"},
         [](CRtfEditor& ed) { EXPECT_FALSE(ed.SetSection("__OneSection", true)); }, {"a", "b"}},
        {"one marker, remove", {"a", "__OneSection", "b"},
         [](CRtfEditor& ed) { EXPECT_FALSE(ed.SetSection("__OneSection", false)); }, {"a", "__OneSection", "b"}},
        {"section kept", {"a", "__CommonSection", "Проба: __Sample1", "__CommonSection", "b"},
         [](CRtfEditor& ed) {
             EXPECT_TRUE(ed.SetSection("__CommonSection", true));
             // Keeping a section deletes both marker lines and leaves its content selected,
             // including the final paragraph end.
             EXPECT_EQ(ed.Document().GetText(ed.SelStart(), ed.SelEnd()), U("Проба: __Sample1\r"));
             ed.ReplaceField("__Sample1", U("нефть"));
         },
         {"a", "Проба:", "нефть", "b"}},
        {"section removed", {"a", "__CommonSection", "Проба: __Sample1", "__CommonSection", "b"},
         [](CRtfEditor& ed) { EXPECT_TRUE(ed.SetSection("__CommonSection", false)); }, {"a", "b"}},
        {"repeated 0 times", {"h", "__TableSection", "__Number __Time", "__TableSection", "t"}, rows(0), {"h", "t"}},
        {"repeated once", {"h", "__TableSection", "__Number __Time", "__TableSection", "t"}, rows(1),
         {"h", "1", "0.5", "t"}},
        {"repeated 3 times", {"h", "__TableSection", "__Number __Time", "__TableSection", "t"}, rows(3),
         {"h", "1", "0.5", "2", "1.5", "3", "2.5", "t"}},
        {"repeated table rows", {"|№|Время", "__TableSection", "|__Number|__Time", "__TableSection", "t"}, rows(3),
         {"№", "Время", "1", "0.5", "2", "1.5", "3", "2.5", "t"}},
        {"nested repetition",
         {"__GroupSection", "Группа __NumberG", "__TableSection", "|__Number|__Time", "__TableSection", "__GroupSection",
          "t"},
         [](CRtfEditor& ed) {
             ed.RepeatSection("__GroupSection", 2, [&](int g) {
                 ed.ReplaceField("__NumberG", wxString::Format("%d", g + 1));
                 // The inner section is repeated within the current copy of the group, so each
                 // copy has its own row count: group 1 gets row 11, group 2 gets rows 21 and 22.
                 ed.RepeatSection("__TableSection", g + 1, [&](int i) {
                     ed.ReplaceField("__Number", wxString::Format("%d%d", g + 1, i + 1));
                     ed.ReplaceField("__Time", "x");
                 });
             });
         },
         {"Группа", "1", "11", "x", "Группа", "2", "21", "x", "22", "x", "t"}},
        {"picture", {"до __Picture после"},
         [&](CRtfEditor& ed) {
             EXPECT_TRUE(ed.InsertPicture("__Picture", png));
             // The template has no such placeholder, so the call reports false and the words stay
             // as they were.
             EXPECT_FALSE(ed.InsertPicture("__CalibPicture", png));
         },
         {"до", "после"}},
    };
    std::vector<std::string> files;
    std::vector<std::vector<wxString>> expectations;
    for (const EngineCase& c : cases) {
        SCOPED_TRACE(c.name);
        CRtfDocument doc;
        Build(doc, c.lines);
        CRtfEditor ed(doc);
        c.fill(ed);
        std::vector<wxString> expected;
        for (const char* w : c.expected) expected.push_back(U(w));
        EXPECT_EQ(Words(doc.GetText()), expected);
        // The written files are collected so that one call to unrtf's helper handles them all; a
        // file, its expectation and its case share the same index.
        files.push_back(doc.Write());
        expectations.push_back(expected);
        CRtfDocument back;
        back.Read(files.back());
        EXPECT_TRUE(back.SameAs(doc));
    }
    const std::vector<wxString> texts = TextsByUnrtf(files);
    // The loop below indexes the texts by case, so a wrong count has to stop the test here.
    ASSERT_EQ(texts.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(Words(texts[i]), expectations[i]);
    }
}

TEST(RtfEngine, PictureStandsInPlaceOfItsPlaceholder) {
    CRtfDocument doc;
    doc.AppendText(U("до __Picture после\n"));
    CRtfEditor ed(doc);
    CRtfPicture pic;
    pic.data = "png";
    ASSERT_TRUE(ed.InsertPicture("__Picture", pic));
    EXPECT_EQ(doc.GetText(), U("до \xEF\xBF\xBC после\r"));
    // "до " fills positions 0 to 2, and the picture takes one position in place of the nine
    // characters of its placeholder.
    EXPECT_EQ(doc.At(3).kind, ERtfElem::Picture);
    EXPECT_EQ(doc.Picture(doc.At(3).pic).data, "png");
}

TEST(RtfEngine, ReplacementTakesTheFirstCharactersFormatAndLineBreaksBecomeParagraphs) {
    CRtfDocument doc;
    CRtfCharFormat bold;
    bold.bold = true;
    doc.AppendText("a ");
    doc.AppendText("__CFormul", doc.AddCharFormat(bold));
    doc.AppendText(" b\n");
    CRtfEditor ed(doc);
    ASSERT_TRUE(ed.ReplaceField("__CFormul", " + 1.2000 * X\n"));
    EXPECT_EQ(doc.GetText(), "a  + 1.2000 * X\r b\r");
    // Position 3 is the "+" of the inserted text, which is bold because the placeholder was.
    EXPECT_TRUE(doc.CharFormat(doc.At(3).cf).bold);
    EXPECT_EQ(doc.At(15).kind, ERtfElem::ParaEnd);
    // The replacement is 14 characters long and starts at 2, so its line break lands on 15 and the
    // selection starts right after it, at 16.
    EXPECT_EQ(ed.SelStart(), 16);
}

}  // namespace
