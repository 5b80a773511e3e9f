// The merge tables without windows: the *.et and "Denseness.den" files as an
// independent reader sees them, damaged files, the recalculation, the row
// rules, and the density list "density.txt".
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/Cp1251.h"
#include "base/ProgrammSetup.h"
#include "base/StringTable.h"
#include "helpers/PyArchive.h"
#include "helpers/RunProcess.h"
#include "helpers/TempDir.h"
#include "method/DensityList.h"
#include "method/UnitTable.h"

namespace {

// Archive texts and the two file layouts read with Python's struct module;
// prints one line per row or entry.
const std::string kReader = kPyArchiveReader + R"PY(
b = open(sys.argv[2], 'rb').read()
(count,) = take('i')
out = ['%d' % count]
for i in range(count):
    if sys.argv[1] == 'et':
        out.append('|'.join(text() for c in range(7)))
    else:
        name = text()
        (d,) = take('d')
        out.append('%s=%r' % (name, d))
out.append('rest %d' % (len(b) - pos))
sys.stdout.buffer.write('\n'.join(out).encode('utf-8'))
)PY";

// Runs the reader script in a separate Python process, so files written by the C++ code are
// checked by code that shares nothing with it. The script takes kind as argv[1] ("et" for rows,
// anything else for name and double pairs) and path as argv[2]. A non-zero exit fails the test but
// does not stop it; whatever was printed is still returned and compared by the caller.
std::string ReadWithPython(const char* kind, const wxString& path) {
    std::string out;
    EXPECT_EQ(RunProcess({TALVERO_PYTHON, "-c", kReader, kind, std::string(path.utf8_str())}, &out), 0);
    return out;
}

// Replaces the whole file. Binary mode keeps CR LF and zero bytes as given, and the temporary
// stream closes at the end of the statement, so the bytes are on disk before the caller reads
// them.
void WriteBytes(const wxString& path, const std::string& bytes) {
    std::ofstream(std::string(path.utf8_str()), std::ios::binary) << bytes;
}

// Binary mode again, so that line breaks can be compared exactly. A file that cannot be opened
// gives an empty string.
std::string ReadBytes(const wxString& path) {
    std::ifstream in(std::string(path.utf8_str()), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The four bytes as they lie in memory. The length is passed explicitly because small counts
// contain zero bytes, which would end a C string early.
std::string Int32(int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

// Fills only the columns these tests look at; the others keep their default. The defaults for name
// and density let a row stand for one with a concentration alone.
CUnitRow Row(const char* number, const char* conc, const char* name = "", const char* density = "") {
    CUnitRow row;
    row[UNIT_NUMBER] = U(number);
    row[UNIT_CONCENTRATION] = U(conc);
    row[UNIT_COMPONENT] = U(name);
    row[UNIT_DENSITY] = U(density);
    return row;
}

std::vector<wxString> Concentrations(const CUnitTable& table) {
    std::vector<wxString> out;
    for (const CUnitRow& row : table) out.push_back(row[UNIT_CONCENTRATION]);
    return out;
}

}  // namespace

TEST(UnitTableFile, IndependentReaderSeesRowsOfSevenTexts) {
    TempDir dir;
    const wxString path = dir.File("итог.et");
    // The 300-character name does not fit a length held in one byte, so this row also covers the
    // longer form of a text. The empty cells check that blank texts keep their place among the
    // seven.
    CUnitTable table = {{U("1"), U("0.512"), U("10.000"), U("2.500"), U("37.500"), U("Метан"), U("0.717")},
                        {U("2"), "", "", "", U("10"), wxString(300, 'x'), ""}};
    ASSERT_TRUE(WriteUnitTableFile(path, table));
    // "rest 0" means that no bytes follow the last row, so the count and the texts account for the
    // whole file.
    EXPECT_EQ(ReadWithPython("et", path),
              "2\n1|0.512|10.000|2.500|37.500|Метан|0.717\n2||||10|" + std::string(300, 'x') + "|\nrest 0");

    CUnitTable back;
    ASSERT_EQ(ReadUnitTableFile(path, back), UNIT_FILE_READ);
    EXPECT_EQ(back, table);
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

TEST(UnitTableFile, DamagedOrMissingFilesChangeNothing) {
    TempDir dir;
    // The table starts with a row, so a reader that cleared it before finding the damage would be
    // noticed.
    const CUnitTable before = {Row("1", "5", "Азот")};
    // A valid file to cut up: a four-byte count of 1, then seven texts of one length byte and one
    // letter, 4 + 7 x 2 = 18 bytes. The cases replace its count or drop its last byte, which
    // leaves the seventh text with a length of 1 and no letter.
    std::string oneRow = Int32(1);
    for (int c = 0; c < 7; ++c) oneRow += std::string("\x01") + static_cast<char>('a' + c);
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"a count larger than the file", Int32(5) + oneRow.substr(4)},
        {"a negative count", Int32(-1)},
        {"a text cut short", oneRow.substr(0, oneRow.size() - 1)},
        {"a count cut short", std::string("\x01\x00", 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(dir.File("bad.et"), c.bytes);
        CUnitTable table = before;
        EXPECT_EQ(ReadUnitTableFile(dir.File("bad.et"), table), UNIT_FILE_DAMAGED);
        EXPECT_EQ(table, before);
    }
    WriteBytes(dir.File("good.et"), oneRow);
    CUnitTable table = before;
    // The intact bytes must load, which shows that the refusals above come from the damage and not
    // from the way the bytes are built. The row read replaces the old one instead of being added
    // to it.
    ASSERT_EQ(ReadUnitTableFile(dir.File("good.et"), table), UNIT_FILE_READ);
    EXPECT_EQ(table, (CUnitTable{{"a", "b", "c", "d", "e", "f", "g"}}));
    // A missing file has its own result, apart from damage, and the row just read stays in the
    // table.
    EXPECT_EQ(ReadUnitTableFile(dir.File("none.et"), table), UNIT_FILE_MISSING);
    EXPECT_EQ(table.size(), 1u);
}

TEST(UnitTableFile, DensitiesFileHoldsNamesAndDoubles) {
    TempDir dir;
    EXPECT_EQ(GetDensenessPath(dir.Str()), dir.Str() + "/Denseness.den");
    const wxString path = GetDensenessPath(dir.Str());
    const CDensityMap densities = {{U("Азот"), 1.2506}, {U("Метан"), 0.7168}};
    ASSERT_TRUE(WriteDensitiesFile(path, densities));
    // Python's %r prints the shortest text that gives the same double back, so 1.2506 here means
    // the value was stored in full precision.
    EXPECT_EQ(ReadWithPython("den", path), "2\nАзот=1.2506\nМетан=0.7168\nrest 0");

    // A later entry of a name replaces an earlier one.
    const std::string name = cp1251::Encode(U("Азот"));
    const double first = 1.0, second = 2.5;
    // Two entries built by hand, each a length byte, the name in CP1251 and the eight raw bytes of
    // a double. Both carry the same name, so the map must end with one entry, 2.5.
    WriteBytes(path, Int32(2) + static_cast<char>(name.size()) + name + std::string(reinterpret_cast<const char*>(&first), 8) +
                         static_cast<char>(name.size()) + name + std::string(reinterpret_cast<const char*>(&second), 8));
    CDensityMap back;
    ASSERT_EQ(ReadDensitiesFile(path, back), UNIT_FILE_READ);
    EXPECT_EQ(back, (CDensityMap{{U("Азот"), 2.5}}));

    // A count larger than the file is refused and changes nothing.
    WriteBytes(path, Int32(3) + static_cast<char>(name.size()) + name + std::string(reinterpret_cast<const char*>(&first), 8));
    // The single entry present holds 1.0 while the map holds 2.5, so storing entries before the
    // end of the file is reached would show in the next check.
    EXPECT_EQ(ReadDensitiesFile(path, back), UNIT_FILE_DAMAGED);
    EXPECT_EQ(back, (CDensityMap{{U("Азот"), 2.5}}));
}

// The gases take 10 + 15 = 25 %, which leaves 75 % for the source: 20 x 0.75 = 15, 30 x 0.75 =
// 22.5, 50 x 0.75 = 37.5. Gases typed as fractions, 0.1 + 0.15 = 0.25, leave the same share.
// Source values are written with three decimals, while the gas rows keep their text as typed.
TEST(UnitTableRecalc, RescalesTheSourceToTheShareTheGasesLeave) {
    const CUnitTable source = {Row("1", "20", "Метан", "0.717"), Row("2", "30", "Этан"), Row("3", "50", "Пропан")};
    const CUnitTable gases = {Row("1", "10", "Азот"), Row("2", "15", "Кислород")};
    const CUnitTable fractions = {Row("1", "0.1", "Азот"), Row("2", "0.15", "Кислород")};
    const CUnitTable tooMuch = {Row("1", "60"), Row("2", "50")};
    const CUnitTable before = {Row("1", "старое")};
    struct Case {
        const char* what;
        CUnitTable source, hand;
        UnitRecalcResult result;
        std::vector<const char*> concentrations;
    } cases[] = {
        {"percentages", source, gases, UNIT_RECALC_DONE, {"15.000", "22.500", "37.500", "10", "15"}},
        {"fractions", source, fractions, UNIT_RECALC_DONE, {"15.000", "22.500", "37.500", "0.1", "0.15"}},
        {"a sum above 100", source, tooMuch, UNIT_RECALC_NONE, {"старое"}},
        {"no gases", source, {}, UNIT_RECALC_NONE, {"старое"}},
        {"an empty source", {}, gases, UNIT_RECALC_NONE, {"старое"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the old row, so a result of UNIT_RECALC_NONE must leave that row
        // standing.
        CUnitTable final = before;
        EXPECT_EQ(RecalculateUnitTables(c.source, c.hand, false, final), c.result);
        std::vector<wxString> expected;
        for (const char* s : c.concentrations) expected.push_back(U(s));
        EXPECT_EQ(Concentrations(final), expected);
    }

    CUnitTable final;
    ASSERT_EQ(RecalculateUnitTables(source, gases, false, final), UNIT_RECALC_DONE);
    // Numbers go on from the source; densities are written "%.3f"; the rest is copied.
    EXPECT_EQ(final[3][UNIT_NUMBER], "4");
    // The gas rows were numbered 1 and 2 in their own table; after three source rows they become 4
    // and 5.
    EXPECT_EQ(final[4][UNIT_NUMBER], "5");
    EXPECT_EQ(final[0][UNIT_DENSITY], "0.717");
    // The oxygen row has no density, and the empty text comes out as zero.
    EXPECT_EQ(final[4][UNIT_DENSITY], "0.000");
    EXPECT_EQ(final[4][UNIT_COMPONENT], U("Кислород"));
}

TEST(UnitTableRecalc, MassPercentagesByTheDensities) {
    // Without any density the table stays in volume percentages.
    const CUnitTable source = {Row("1", "20", "A"), Row("2", "30", "B"), Row("3", "50", "C")};
    const CUnitTable gases = {Row("1", "10", "N"), Row("2", "15", "O")};
    CUnitTable final;
    // The result tells the caller that mass percentages were asked for but not made, yet the table
    // is still filled.
    EXPECT_EQ(RecalculateUnitTables(source, gases, true, final), UNIT_RECALC_VOLUME);
    EXPECT_EQ(Concentrations(final), (std::vector<wxString>{"15.000", "22.500", "37.500", "10", "15"}));

    // M = 15 x 1 + 22.5 x 2 + 37.5 x 0 + 10 x 1.25 + 15 x 1 = 87.5.
    const CUnitTable dense = {Row("1", "20", "A", "1"), Row("2", "30", "B", "2"), Row("3", "50", "C", "")};
    const CUnitTable denseGases = {Row("1", "10", "N", "1.25"), Row("2", "15", "O", "1")};
    // The same table is passed again and must be replaced, not extended. Each share is volume x
    // density / M, for B 45 / 87.5 = 51.429 %. C has no density and counts as zero, and the gas
    // rows are now recalculated too, so they also get three decimals.
    EXPECT_EQ(RecalculateUnitTables(dense, denseGases, true, final), UNIT_RECALC_DONE);
    EXPECT_EQ(Concentrations(final), (std::vector<wxString>{"17.143", "51.429", "0.000", "14.286", "17.143"}));
}

TEST(UnitTableRows, EmptyRowsNumbersAndTheDensityRule) {
    // A row number alone does not make a row filled: rows 2 and 3 go, and 9 is left out of
    // sequence for the renumbering below.
    CUnitTable table = {Row("1", "5"), Row("2", ""), Row("3", "", "", ""), Row("9", "7")};
    RemoveEmptyUnitRows(table);
    EXPECT_EQ(Concentrations(table), (std::vector<wxString>{"5", "7"}));
    RenumberUnitRows(table);
    EXPECT_EQ(table[1][UNIT_NUMBER], "2");
    CUnitTable empty = {Row("1", ""), Row("2", "")};
    RemoveEmptyUnitRows(empty);
    EXPECT_EQ(empty.size(), 1u);  // one row always stays

    CDensityMap densities = {{U("Азот"), 1.25}};
    CUnitRow row = Row("1", "5", "Азот", "");
    // The return value says whether the row was changed. It is true only here, where the stored
    // 1.25 is written into the empty cell with three decimals; in the checks below that expect
    // false, the row's own text stands.
    EXPECT_TRUE(ApplyDensityRule(row, densities));  // no density: the stored one
    EXPECT_EQ(row[UNIT_DENSITY], "1.250");
    row[UNIT_DENSITY] = "1.3";
    EXPECT_FALSE(ApplyDensityRule(row, densities));  // another density: stored
    EXPECT_EQ(densities[U("Азот")], 1.3);
    row = Row("2", "1", "Гелий", "0.18");
    ApplyDensityRule(row, densities);  // a new name with a density: stored
    row = Row("3", "1", "Неон", "abc");
    ApplyDensityRule(row, densities);  // no number: nothing stored
    row = Row("4", "1", "", "5");
    EXPECT_FALSE(ApplyDensityRule(row, densities));  // no name: nothing
    // Comparing the whole map also shows that neither "Неон" nor an empty name was added.
    EXPECT_EQ(densities, (CDensityMap{{U("Азот"), 1.3}, {U("Гелий"), 0.18}}));
}

TEST(UnitTableRows, DataPathShortenedAfterTheProgramsDataFolder) {
    EXPECT_EQ(ShortenDataPath("/opt/t/Data/2024/a.stg", "/opt/t"), "2024/a.stg");
    EXPECT_EQ(ShortenDataPath("/home/a.stg", "/opt/t"), "/home/a.stg");
    // "Datas" begins with the same letters, so the folder name must match up to its slash before
    // anything is cut off.
    EXPECT_EQ(ShortenDataPath("/opt/t/Datas/a.stg", "/opt/t"), "/opt/t/Datas/a.stg");
}

TEST(DensityListFile, ReadsPairsInCp1251AndWritesThemBack) {
    TempDir dir;
    const wxString path = dir.File("density.txt");
    // CR LF and LF alike; the last line without a line break counts in full.
    WriteBytes(path, cp1251::Encode(U("Азот\r\n1250,5\r\nМетан\n0.7168\r\nВода\r\n1000")));
    std::vector<CDensityEntry> list;
    ASSERT_TRUE(ReadDensityList(path, list));
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].name, U("Азот"));
    EXPECT_EQ(list[0].density, "1250,5");  // kept as typed
    EXPECT_EQ(list[2].density, "1000");

    // A pair with an empty line ends the list.
    WriteBytes(path, cp1251::Encode(U("Азот\r\n1\r\n\r\n\r\nМетан\r\n2\r\n")));
    ASSERT_TRUE(ReadDensityList(path, list));
    // The list held three entries before this call, so one entry also shows that reading replaces
    // the old content. "Метан" after the empty pair is not reached.
    EXPECT_EQ(list.size(), 1u);

    // Written in CP1251 with CR LF; rows with neither name nor density are left out.
    list = {{U("Азот"), "1250"}, {"", ""}, {U("Метан"), U("0,7 кг")}};
    // The result is the index of an entry with only one of its two texts, or -1. A wholly empty
    // row does not count as half filled, and a density need not be a number.
    EXPECT_EQ(FindHalfFilledDensity(list), -1);
    ASSERT_TRUE(WriteDensityList(path, list));
    EXPECT_EQ(ReadBytes(path), cp1251::Encode(U("Азот\r\n1250\r\nМетан\r\n0,7 кг\r\n")));
    EXPECT_EQ(FindHalfFilledDensity({{U("Азот"), "1"}, {U("Метан"), ""}}), 1);
    EXPECT_EQ(FindHalfFilledDensity({{"", "1"}}), 0);

    // A name the code page lacks: the file goes whole into UTF-8 after its
    // byte-order mark and reads back the same.
    list = {{U("α-пинен"), "858"}, {U("Азот"), "1250"}};
    ASSERT_TRUE(WriteDensityList(path, list));
    // "Азот" would fit CP1251, but one name with a Greek letter decides the encoding of the whole
    // file. The mark at the start distinguishes the two forms.
    EXPECT_EQ(ReadBytes(path), "\xEF\xBB\xBF" + U("α-пинен\r\n858\r\nАзот\r\n1250\r\n").utf8_string());
    std::vector<CDensityEntry> back;
    ASSERT_TRUE(ReadDensityList(path, back));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].name, U("α-пинен"));
    EXPECT_EQ(back[1].name, U("Азот"));

    EXPECT_FALSE(ReadDensityList(dir.File("нет.txt"), list));
    // Unlike the table readers above, a failed read empties the list, which still held two
    // entries.
    EXPECT_TRUE(list.empty());
    // The setting is shared by the whole process, so it is put back afterwards. The check between
    // is an EXPECT, which lets the restoring line run even when it fails.
    const wxString saved = GetProgrammSetup().GetPathSaveDb();
    GetProgrammSetup().SetPathSaveDb(dir.Str());
    EXPECT_EQ(GetDensityListPath(), path);
    GetProgrammSetup().SetPathSaveDb(saved);
}
