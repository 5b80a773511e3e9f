// The HTML reports: a builder writes the report's data as an XML file, an XSL
// style sheet turns it into an HTML file, and a report window shows that file.
// This is the window-free part: the temporary file names, the style-sheet
// folder, the transformation (libxml2 and libxslt) and the copy of a shown
// report.
//
// Temporary files live in a folder of the user's own ("talvero-<uid>", mode
// 0700) inside the temporary folder ($TMPDIR, else /tmp); each name is
// created exclusively, so nobody else can plant a file or a link under it.
#pragma once
#include <functional>
#include <vector>

#include <wx/string.h>

// A new temporary file for a report: "<folder>/vxoXXXXXX<extension>", created
// empty. 0 on success; -1 when the temporary folder is unknown or its path is
// longer than kMaxReportPath characters; -2 when no file could be created.
int GetTempReportFileName(wxString& path, const wxString& extension);
constexpr size_t kMaxReportPath = 260;

// The path of a style sheet: "install/_Templates/<name>" among the program's
// own files (base/ProgramFolder.h: the build folder of a program run from its
// build, <prefix>/share/talvero of an installed one), never in the current
// folder; the file need not exist. Returns 0.
int GetTemplateFilePath(wxString& path, const wxString& name);

// The files of one HTML report: the HTML file its window shows and the
// temporary files it made, which it deletes when it ends.
class CWebReport {
public:
    CWebReport() = default;
    virtual ~CWebReport();
    CWebReport(const CWebReport&) = delete;
    CWebReport& operator=(const CWebReport&) = delete;

    void SetHtmlPath(const wxString& path) { m_strHtmlPath = path; }
    const wxString& GetHtmlPath() const { return m_strHtmlPath; }

    // GetTempReportFileName, and the file is deleted with the report.
    int NewTempFile(wxString& path, const wxString& extension);

    // Transforms the XML file by the style sheet into the HTML path: 0 on
    // success, 1 on failure (GetError tells why).
    int Transform(const wxString& xmlPath, const wxString& styleSheetPath);

    // The usual making of a report: a temporary ".xml" and ".html" file, the
    // style sheet of that name (GetTemplateFilePath), the builder's XML
    // written by writeXml, then the transformation into the HTML path. False
    // when any step fails; GetError then holds the message for the user, or
    // nothing when the failure is not one to be reported (no temporary name,
    // the builder's own writing failed).
    bool MakeFromXml(const wxString& styleSheetName, const std::function<bool(const wxString& xmlPath)>& writeXml);

    // Why the last transformation failed: the file's path and the reason
    // given by libxml2 or libxslt, ready to be shown. Empty otherwise.
    const wxString& GetError() const { return m_strError; }

    // Transforms xmlPath by styleSheetPath into resultPath (written
    // atomically). 0 on success, 1 on failure with the message in *error.
    // The input is read without network access or external entities; the
    // style sheet may not write files, create folders or use the network.
    static int TransformFiles(const wxString& xmlPath, const wxString& styleSheetPath, const wxString& resultPath,
                              wxString* error = nullptr);

    // Copies the HTML file byte for byte to target (replacing it atomically);
    // true when the whole file was copied.
    static bool CopyHtmlTo(const wxString& source, const wxString& target, wxString* error = nullptr);

private:
    wxString m_strHtmlPath;
    wxString m_strError;
    std::vector<wxString> m_tempFiles;
};
