// The window-free part of the HTML reports: temporary names in the user's own
// folder, the style-sheet folder, the XML writer helpers, the transformation
// (compared with xsltproc) with its failures and limits, the copy of a report
// and the data: pictures.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include <wx/filesys.h>
#include <wx/stream.h>

#include "base/Cp1251.h"
#include "base/FileUtil.h"
#include "base/StringTable.h"
#include "helpers/EnvScope.h"
#include "helpers/RunProcess.h"
#include "helpers/TempDir.h"
#include "helpers/TestLog.h"
#include "reports/web/DataUri.h"
#include "reports/web/ReportXml.h"
#include "reports/web/WebReport.h"

namespace fs = std::filesystem;

namespace {

// The folder macro is joined to "/reports/" while compiling, so it has to be a string literal. The
// name is only appended; whether the sheet exists is not checked.
wxString TestSheet(const char* name) { return wxString::FromUTF8(TALVERO_TEST_DATA_DIR "/reports/") + name; }

// gtest builds a new fixture for each test, so each starts with an empty folder under TMPDIR and
// the per-user folder does not exist until a test, or the code it calls, makes it.
class WebReportTest : public testing::Test {
protected:
    // Every temporary report file goes below this test's own folder.
    TempDir tmp;
    // Must stay below tmp: members are initialised in the order of declaration, and this one reads
    // tmp.Path(). Destruction runs the other way, so this scope ends before the folder object
    // does.
    CEnvScope tmpdir{"TMPDIR", tmp.Path().c_str()};

    // Only works out the expected path, for example talvero-1000 for user id 1000, and creates
    // nothing. That lets a test put a link or an open folder there first.
    fs::path UserFolder() const { return tmp.Path() / ("talvero-" + std::to_string(getuid())); }

    // A report XML with the sample name and rows, written by the helpers.
    wxString WriteSampleXml(const wxString& sample, int rows = 2) {
        pugi::xml_document doc;
        StartReportXml(doc);
        pugi::xml_node root = doc.append_child("root");
        AppendTextElement(root.append_child("sample"), "name", sample);
        for (int i = 1; i <= rows; ++i) {
            // Quarters are exact in binary, so the default two rows hold 0.25 and 0.5 without
            // rounding digits in the text.
            pugi::xml_node row = AppendNumberElement(root, "row", i / 4.0);
            SetTextAttribute(row, "n", wxString::Format("%d", i));
        }
        wxString path;
        // EXPECT rather than ASSERT, because gtest's fatal assertions return without a value and
        // so cannot stand in a function that returns wxString.
        EXPECT_EQ(GetTempReportFileName(path, ".xml"), 0);
        EXPECT_TRUE(SaveReportXml(doc, path));
        return path;
    }
};

TEST_F(WebReportTest, TemporaryNamesAreNewFilesInAFolderOfTheUserAlone) {
    wxString first, second;
    ASSERT_EQ(GetTempReportFileName(first, ".xml"), 0);
    ASSERT_EQ(GetTempReportFileName(second, ".xml"), 0);
    // The first file already exists when the second name is asked for, so equal names would mean
    // that a file in use was handed out again.
    EXPECT_NE(first, second);
    for (const wxString& name : {first, second}) {
        const fs::path path(name.utf8_string());
        EXPECT_EQ(path.parent_path(), UserFolder());
        EXPECT_EQ(path.extension(), ".xml");
        // A backward search limited to position 0 can match only at the very start, which makes
        // this a test of the prefix.
        EXPECT_EQ(path.filename().string().rfind("vxo", 0), 0u);
        EXPECT_TRUE(fs::is_regular_file(path));
    }
    struct stat st {};
    // lstat describes the entry itself. With stat, a link to a directory would pass the S_ISDIR
    // check below.
    ASSERT_EQ(::lstat(UserFolder().c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The mask drops the file type bits that st_mode also carries and leaves the nine permission
    // bits: all for the owner, none for group and others.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, getuid());
}

TEST_F(WebReportTest, AFolderNotOfTheUserOrALinkInItsPlaceIsRefused) {
    // A link planted where the user's folder belongs: nothing is made through it.
    TempDir elsewhere;
    fs::create_directory_symlink(elsewhere.Path(), UserFolder());
    wxString name;
    // -2 stands for an unusable user folder, unlike the -1 that a too long path gives. On failure
    // the name comes back empty.
    EXPECT_EQ(GetTempReportFileName(name, ".html"), -2);
    EXPECT_TRUE(name.empty());
    EXPECT_TRUE(fs::is_empty(elsewhere.Path()));

    // The user's own folder left open to others is closed again before use.
    fs::remove(UserFolder());
    // The fs::remove above took away the link and not the folder it pointed to, so a real
    // directory can now take the name.
    fs::create_directory(UserFolder());
    // Set explicitly, since the mode of a newly created directory is narrowed by the process's
    // umask.
    fs::permissions(UserFolder(), fs::perms::all);
    EXPECT_EQ(GetTempReportFileName(name, ".html"), 0);
    EXPECT_EQ(fs::status(UserFolder()).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(WebReportTest, ATemporaryFolderPathOver260CharactersGivesMinusOne) {
    fs::path longFolder = tmp.Path();
    while (longFolder.string().size() <= kMaxReportPath) longFolder /= std::string(60, 'x');
    // The loop above adds 60-character parts, 61 with the separator, until the path passes
    // kMaxReportPath. Each part stays well within the length a file system allows for one name, so
    // the folder can really be created.
    fs::create_directories(longFolder);
    // Lies over the fixture's own TMPDIR scope until the end of this test body.
    CEnvScope longTmp("TMPDIR", longFolder.c_str());
    // A non-empty start value shows that the function clears the name when it fails, and does not
    // merely leave it alone.
    wxString name = "old";
    EXPECT_EQ(GetTempReportFileName(name, ".xml"), -1);
    EXPECT_TRUE(name.empty());

    CWebReport report;
    // The callback reports success without writing anything, so the false result cannot come from
    // it.
    EXPECT_FALSE(report.MakeFromXml("Report.xsl", [](const wxString&) { return true; }));
    EXPECT_TRUE(report.GetError().empty());  // nothing to tell the user, as before
}

TEST_F(WebReportTest, TheReportDeletesItsTemporaryFiles) {
    wxString xml, html;
    {
        CWebReport report;
        ASSERT_EQ(report.NewTempFile(xml, ".xml"), 0);
        ASSERT_EQ(report.NewTempFile(html, ".html"), 0);
        // Checked while the report is alive. Without this, files that were never created would
        // pass the checks after the scope too.
        EXPECT_TRUE(wxFileExists(xml) && wxFileExists(html));
    }
    EXPECT_FALSE(wxFileExists(xml));
    EXPECT_FALSE(wxFileExists(html));
}

TEST_F(WebReportTest, StyleSheetsAreLookedForBesideTheExecutableWhereverTheProgramStarts) {
    wxString path;
    EXPECT_EQ(GetTemplateFilePath(path, "Report.xsl"), 0);
    // /proc/self/exe is a link to the running program; canonical resolves it to the real path,
    // whatever the working directory is.
    const fs::path exeFolder = fs::canonical("/proc/self/exe").parent_path();
    // weakly_canonical folds the ".." away and, unlike canonical, accepts a path whose last parts
    // do not exist.
    EXPECT_EQ(fs::path(path.utf8_string()), fs::weakly_canonical(exeFolder / "../install/_Templates/Report.xsl"));

    const fs::path cwd = fs::current_path();
    fs::current_path(tmp.Path());
    wxString elsewhere;
    GetTemplateFilePath(elsewhere, "Report.xsl");
    // The working directory belongs to the whole process, so it is put back before the result is
    // compared and before any other test runs.
    fs::current_path(cwd);
    EXPECT_EQ(elsewhere, path);

    // The build puts every style sheet of the program there.
    const fs::path folder = exeFolder / "../install/_Templates";
    EXPECT_TRUE(fs::is_directory(folder));
    for (const auto& sheet : fs::directory_iterator(TALVERO_SOURCE_DIR "/res/templates")) {
        if (sheet.path().extension() != ".xsl") continue;
        EXPECT_EQ(ReadText(sheet.path()), ReadText(folder / sheet.path().filename())) << sheet.path();
    }
}

TEST_F(WebReportTest, TheXmlIsCodePage1251WithTabsAndNoByteOrderMark) {
    pugi::xml_document doc;
    StartReportXml(doc);
    pugi::xml_node root = doc.append_child("root");
    // Of the control characters only tab, CR and LF may stand in XML 1.0 text. The expected output
    // keeps those three and drops 0x01, 0x1F and U+0098.
    AppendTextElement(root, "name", U("Проба №1\x01\x1f\t\r\n") + wxString(wxUniChar(0x98)) + "end");
    // Numbers are written with 17 significant digits, enough to read the same double back, hence
    // 0.10000000000000001 below.
    AppendNumberElement(root, "length", 0.1);
    SetTextAttribute(root.append_child("cell"), "value", U("Ёж & \"x\""));
    const wxString path = tmp.File("out.xml");
    ASSERT_TRUE(SaveReportXml(doc, path));

    const std::string expected = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<root>\n\t<name>" +
                                 cp1251::Encode(U("Проба №1")) + "\t\r\nend</name>\n\t<length>0.10000000000000001</length>\n" +
                                 "\t<cell value=\"" + cp1251::Encode(U("Ёж")) + " &amp; &quot;x&quot;\" />\n</root>\n";
    // A comparison of whole files: a byte order mark ahead of "<?xml" or spaces in place of the
    // tabs would fail it.
    EXPECT_EQ(ReadText(path), expected);
    // libxml2 reads it back.
    std::string out;
    EXPECT_EQ(RunProcess({"xmllint", "--noout", path.utf8_string()}, &out), 0);
}

// A character the code page lacks is written as a character reference and
// reaches the page whole.
TEST_F(WebReportTest, CharactersTheCodePageLacksReachThePage) {
    pugi::xml_document doc;
    StartReportXml(doc);
    pugi::xml_node root = doc.append_child("root");
    // Three cases in one name: α becomes &#945;, the letter beyond 16 bits becomes the single
    // reference &#120572; and not two halves, and the lone surrogate 0xD800, which XML cannot hold
    // even as a reference, is dropped.
    AppendTextElement(root.append_child("sample"), "name", U("α-пинен 𝛼") + wxUniChar(0xD800));
    SetTextAttribute(root.append_child("cell"), "value", U("Müller"));
    const wxString xml = tmp.File("greek.xml");
    ASSERT_TRUE(SaveReportXml(doc, xml));
    EXPECT_EQ(ReadText(xml), "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<root>\n\t<sample>\n\t\t<name>&#945;-" +
                                 cp1251::Encode(U("пинен")) + " &#120572;</name>\n\t</sample>\n\t<cell value=\"M&#252;ller\" />\n</root>\n");
    const wxString html = tmp.File("greek.html");
    ASSERT_EQ(CWebReport::TransformFiles(xml, TestSheet("report_test.xsl"), html), 0);
    // The references are resolved when the data is parsed, so the page must hold the letters
    // themselves in UTF-8.
    EXPECT_NE(ReadText(html).find(U("<p>α-пинен 𝛼</p>").utf8_string()), std::string::npos) << ReadText(html);
}

TEST_F(WebReportTest, Windows1251DataBecomesUtf8HtmlLikeXsltprocMakesIt) {
    const wxString sample = U("Проба №1 & <x>");
    const wxString xml = WriteSampleXml(sample);
    CWebReport report;
    wxString html;
    // The report owns this file and deletes it when destroyed, so everything that reads the page
    // has to run while report is in scope.
    ASSERT_EQ(report.NewTempFile(html, ".html"), 0);
    report.SetHtmlPath(html);
    ASSERT_EQ(report.Transform(xml, TestSheet("report_test.xsl")), 0) << report.GetError();
    EXPECT_TRUE(report.GetError().empty());

    // The sample name reads back unchanged through Python's HTML parser.
    std::string text;
    // The parser turns character references in text back into characters, so the & and < of the
    // sample must come out as they went in. Only text inside a p element is printed.
    ASSERT_EQ(RunProcess({TALVERO_PYTHON, "-c",
                          "import sys, html.parser\n"
                          "class P(html.parser.HTMLParser):\n"
                          "    inside = False\n"
                          "    def handle_starttag(self, tag, attrs): self.inside = tag == 'p'\n"
                          "    def handle_endtag(self, tag): self.inside = False\n"
                          "    def handle_data(self, data):\n"
                          "        if self.inside: sys.stdout.write(data)\n"
                          "P().feed(open(sys.argv[1], encoding='utf-8').read())\n",
                          html.utf8_string()},
                         &text),
              0);
    EXPECT_EQ(wxString::FromUTF8(text), sample);

    std::string byXsltproc;
    ASSERT_EQ(RunProcess({"xsltproc", TestSheet("report_test.xsl").utf8_string(), xml.utf8_string()}, &byXsltproc), 0);
    // Both outputs come from the same data and sheet, so any difference in bytes, white space
    // included, counts as a failure.
    EXPECT_EQ(ReadText(html), byXsltproc);
}

TEST_F(WebReportTest, FailuresNameTheFileAndTheReason) {
    const wxString xml = WriteSampleXml(U("Проба"));
    const wxString badXml = tmp.File("bad.xml");
    std::vector<uint8_t> junk{'<', 'r', 'o', 'o', 't', '>', '&'};
    ASSERT_TRUE(WriteFileAtomically(badXml, junk));
    struct Case {
        const char* what;
        wxString xml, sheet;
        wxString named;  // the path the message must name
        const char* reason;
    } cases[] = {
        {"missing style sheet", xml, tmp.File("Нет.xsl"), tmp.File("Нет.xsl"), "No such file"},
        {"data that does not parse", badXml, TestSheet("report_test.xsl"), badXml, "строка 1"},
        {"broken style sheet", xml, TestSheet("broken.xsl"), TestSheet("broken.xsl"), "Invalid expression"},
    };
    for (const Case& c : cases) {
        const wxString result = tmp.File("result.html");
        wxString error;
        // All three kinds of failure return 1; only the message tells them apart, by the path at
        // fault and the reason.
        EXPECT_EQ(CWebReport::TransformFiles(c.xml, c.sheet, result, &error), 1) << c.what;
        EXPECT_NE(error.Find(c.named), wxNOT_FOUND) << c.what << ": " << error;
        EXPECT_NE(error.Find(c.reason), wxNOT_FOUND) << c.what << ": " << error;
        // A failed transformation must leave no partial page. The cases share one result name, so
        // this also keeps one case from affecting the next.
        EXPECT_FALSE(wxFileExists(result)) << c.what;
    }
}

TEST_F(WebReportTest, AStyleSheetCannotWriteFiles) {
    const fs::path planted = tmp.Path() / "planted.txt";
    pugi::xml_document doc;
    StartReportXml(doc);
    // The path travels in the data because the test's folder is known only at run time.
    AppendTextElement(doc.append_child("root"), "target", wxString::FromUTF8(planted.string()));
    const wxString xml = tmp.File("in.xml");
    ASSERT_TRUE(SaveReportXml(doc, xml));
    wxString error;
    EXPECT_EQ(CWebReport::TransformFiles(xml, TestSheet("writes_file.xsl"), tmp.File("out.html"), &error), 1);
    EXPECT_FALSE(fs::exists(planted));
    EXPECT_NE(error.Find("refused"), wxNOT_FOUND) << error;
}

TEST_F(WebReportTest, ExternalEntitiesOfTheDataAreNotRead) {
    const fs::path secret = tmp.Path() / "secret.txt";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the transformation starts.
    std::ofstream(secret) << "top-secret-text";
    const std::string xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE root [<!ENTITY e SYSTEM \"file://" + secret.string() +
                            "\">]>\n<root><sample><name>&e;</name></sample></root>\n";
    const wxString xmlPath = tmp.File("entity.xml");
    ASSERT_TRUE(WriteFileAtomically(xmlPath, xml.data(), xml.size()));
    const wxString out = tmp.File("out.html");
    // The result code is left open on purpose: what counts is that the text of the entity's file
    // does not turn up in the page.
    CWebReport::TransformFiles(xmlPath, TestSheet("report_test.xsl"), out);
    EXPECT_EQ(ReadText(out).find("top-secret-text"), std::string::npos);
}

TEST_F(WebReportTest, SavingAReportCopiesItsHtmlByteForByte) {
    std::string bytes = "<html>\r\n";
    // 7 and 256 have no common factor, so the low byte of i * 7 runs through all 256 values every
    // 256 steps. The data thus holds zeros, lone CR and LF and invalid UTF-8, which a copy in text
    // mode or by C strings could damage.
    for (int i = 0; i < 20000; ++i) bytes += static_cast<char>(i * 7);
    const wxString source = tmp.File("report.html");
    ASSERT_TRUE(WriteFileAtomically(source, bytes.data(), bytes.size()));
    const wxString target = tmp.File("Копия отчёта.html");
    // The target already exists, so the copy has to replace its content. The non-ASCII name tests
    // the path conversion as well.
    std::ofstream(target.utf8_string()) << "older file";
    ASSERT_TRUE(CWebReport::CopyHtmlTo(source, target));
    EXPECT_EQ(ReadText(target), bytes);

    wxString error;
    // With no source the copy must fail with a message and must not leave an empty target behind.
    EXPECT_FALSE(CWebReport::CopyHtmlTo(tmp.File("missing.html"), tmp.File("none.html"), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(wxFileExists(tmp.File("none.html")));
}

TEST(DataUri, Base64PicturesDecodeWithLineBreaksAndUrlEscapes) {
    RegisterDataUriHandler();
    RegisterDataUriHandler();  // once is enough
    wxFileSystem files;
    // "Талверо!" in UTF-8, Base64-wrapped with CR LF, once as such and once
    // as an HTML writer escapes it inside an attribute.
    const char* const kPlain = "data:text/plain;base64,0KLQsNC70LLQ\r\ntdGA0L4h";
    // The line break is percent-escaped here, so it has to be unescaped before Base64 decoding.
    // The extra charset parameter must not become part of the MIME type checked below.
    const char* const kEscaped = "data:text/plain;charset=utf-8;base64,0KLQsNC70LLQ%0D%0AtdGA0L4h";
    for (const char* location : {kPlain, kEscaped}) {
        std::unique_ptr<wxFSFile> file(files.OpenFile(location));
        ASSERT_TRUE(file) << location;
        EXPECT_EQ(file->GetMimeType(), "text/plain");
        char buf[64] = {};
        file->GetStream()->Read(buf, sizeof buf - 1);
        // The length comes from LastRead and not from a terminating zero, so surplus bytes would
        // show. The 20 Base64 characters give 15 bytes: seven two-byte letters and the "!".
        EXPECT_EQ(std::string(buf, file->GetStream()->LastRead()), "Талверо!");
    }
    CDataUriHandler handler;
    EXPECT_FALSE(handler.CanOpen("data:text/plain,hello"));  // not Base64
    EXPECT_FALSE(handler.CanOpen("file:/tmp/x.png"));
    // Asterisks are outside the Base64 alphabet. The location has the right form, but opening it
    // must give null rather than an empty picture.
    EXPECT_EQ(std::unique_ptr<wxFSFile>(files.OpenFile("data:image/png;base64,***")), nullptr);
}

}  // namespace
