#include "reports/web/WebReport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxslt/documents.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include "base/FileUtil.h"
#include "base/NumberFormat.h"
#include "base/ProgramFolder.h"
#include "base/StringTable.h"

namespace {

wxString FromFs(const std::string& bytes) { return wxString(bytes.c_str(), wxConvFile); }

// The temporary folder as the environment names it, without a trailing slash.
wxString SystemTempFolder() {
    const char* env = getenv("TMPDIR");
    std::string folder = env && *env ? env : "/tmp";
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return FromFs(folder);
}

// The user's own folder inside the temporary folder, made with mode 0700 when
// missing. An entry of that name that is not a folder of this user (a link
// planted by someone else, say) is refused.
bool UserReportFolder(const wxString& tempFolder, wxString& folder) {
    folder = tempFolder + FormatC("/talvero-%u", static_cast<unsigned>(getuid()));
    const std::string path = FsPath(folder);
    if (::mkdir(path.c_str(), 0700) == 0) return true;
    if (errno != EEXIST) return false;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) return false;
    return (st.st_mode & 077) == 0 || ::chmod(path.c_str(), 0700) == 0;
}

// Collects the error texts that libxml2 and libxslt report during one
// transformation (the GUI thread runs one at a time).
class CErrorCapture {
public:
    CErrorCapture() {
        xmlResetLastError();
        xmlSetGenericErrorFunc(&m_text, &Collect);
        xsltSetGenericErrorFunc(&m_text, &Collect);
    }
    ~CErrorCapture() {
        xmlSetGenericErrorFunc(nullptr, nullptr);
        xsltSetGenericErrorFunc(nullptr, nullptr);
    }
    CErrorCapture(const CErrorCapture&) = delete;
    CErrorCapture& operator=(const CErrorCapture&) = delete;

    // Why parsing failed: libxml2's last error with its line.
    wxString ParseReason() const {
        const xmlError* last = xmlGetLastError();
        if (!last || !last->message) return Reported();
        std::string text = last->message;
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
        wxString reason = wxString::FromUTF8(text);
        if (last->line > 0) reason += FormatC(" (строка %d)", last->line);
        return reason;
    }
    // What libxslt reported: its first three lines.
    wxString Reported() const {
        std::string text;
        size_t pos = 0;
        for (int lines = 0; lines < 3 && pos < m_text.size(); ++lines) {
            size_t end = m_text.find('\n', pos);
            if (end == std::string::npos) end = m_text.size();
            if (!text.empty()) text += '\n';
            text.append(m_text, pos, end - pos);
            pos = end + 1;
        }
        return text.empty() ? U("неизвестная ошибка") : wxString::FromUTF8(text);
    }

private:
    static void Collect(void* context, const char* format, ...) {
        char buf[1024];
        va_list args;
        va_start(args, format);
        vsnprintf(buf, sizeof buf, format, args);
        va_end(args);
        auto* text = static_cast<std::string*>(context);
        if (text->size() < 4096) text->append(buf);
    }

    std::string m_text;
};

// Options that never fetch anything from the network and never load or
// expand external entities or DTDs.
constexpr int kSafeParseOptions = XML_PARSE_NONET | XML_PARSE_NOCDATA;

xsltDocLoaderFunc g_libxsltLoader = nullptr;

// Documents that a style sheet loads (xsl:include, xsl:import, document())
// are read with the same safe options as the main files.
xmlDocPtr SafeDocLoader(const xmlChar* uri, xmlDictPtr dict, int options, void* ctxt, xsltLoadType type) {
    options = (options | XML_PARSE_NONET) & ~(XML_PARSE_NOENT | XML_PARSE_DTDLOAD | XML_PARSE_DTDATTR | XML_PARSE_DTDVALID);
    return g_libxsltLoader(uri, dict, options, ctxt, type);
}

void InitXslt() {
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        g_libxsltLoader = xsltDocDefaultLoader;
        xsltSetLoaderFunc(&SafeDocLoader);
    });
}

struct DocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
struct StyleFree {
    void operator()(xsltStylesheet* style) const { xsltFreeStylesheet(style); }
};
struct ContextFree {
    void operator()(xsltTransformContext* ctxt) const { xsltFreeTransformContext(ctxt); }
};
struct PrefsFree {
    void operator()(xsltSecurityPrefs* prefs) const { xsltFreeSecurityPrefs(prefs); }
};

// Reads and parses an XML file; null with the reason when it cannot.
std::unique_ptr<xmlDoc, DocFree> ReadXml(const wxString& path, const CErrorCapture& errors, wxString& reason,
                                         int options = kSafeParseOptions) {
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(path, bytes, &reason)) return nullptr;
    const std::string url = FsPath(path);
    std::unique_ptr<xmlDoc, DocFree> doc(xmlReadMemory(reinterpret_cast<const char*>(bytes.data()),
                                                       static_cast<int>(bytes.size()), url.c_str(), nullptr,
                                                       options));
    if (!doc) reason = errors.ParseReason();
    return doc;
}

wxString Failure(const char* what, const wxString& path, const wxString& reason) {
    return U(what) + "\n" + path + "\n" + reason;
}

}  // namespace

int GetTempReportFileName(wxString& path, const wxString& extension) {
    path.clear();
    const wxString tempFolder = SystemTempFolder();
    if (tempFolder.empty() || tempFolder.length() > kMaxReportPath) return -1;
    wxString folder;
    if (!UserReportFolder(tempFolder, folder)) return -2;
    const std::string suffix = FsPath(extension);
    std::string name = FsPath(folder) + "/vxoXXXXXX" + suffix;
    const int fd = ::mkstemps(name.data(), static_cast<int>(suffix.size()));
    if (fd < 0) return -2;
    ::close(fd);
    path = FromFs(name);
    return 0;
}

int GetTemplateFilePath(wxString& path, const wxString& name) {
    path = ProgramFilesFolder() + "/install/_Templates/" + name;
    return 0;
}

CWebReport::~CWebReport() {
    for (const wxString& file : m_tempFiles) ::unlink(FsPath(file).c_str());
}

int CWebReport::NewTempFile(wxString& path, const wxString& extension) {
    const int rc = GetTempReportFileName(path, extension);
    if (rc == 0) m_tempFiles.push_back(path);
    return rc;
}

int CWebReport::Transform(const wxString& xmlPath, const wxString& styleSheetPath) {
    m_strError.clear();
    return TransformFiles(xmlPath, styleSheetPath, m_strHtmlPath, &m_strError);
}

bool CWebReport::MakeFromXml(const wxString& styleSheetName,
                             const std::function<bool(const wxString& xmlPath)>& writeXml) {
    m_strError.clear();
    wxString xmlPath, htmlPath, styleSheet;
    if (NewTempFile(xmlPath, ".xml") != 0 || NewTempFile(htmlPath, ".html") != 0) return false;
    GetTemplateFilePath(styleSheet, styleSheetName);
    if (!writeXml(xmlPath)) return false;
    SetHtmlPath(htmlPath);
    return Transform(xmlPath, styleSheet) == 0;
}

int CWebReport::TransformFiles(const wxString& xmlPath, const wxString& styleSheetPath, const wxString& resultPath,
                               wxString* error) {
    InitXslt();
    CErrorCapture errors;
    auto fail = [error](const wxString& message) {
        if (error) *error = message;
        return 1;
    };

    wxString reason;
    // The blanks that indent the report's data are no data: the source is
    // read as a DOM that keeps no white space between elements (a text of
    // white space alone in an element stays). A table of thousands of rows
    // would otherwise hand the style sheet a blank text between every two
    // of its cells.
    auto source = ReadXml(xmlPath, errors, reason, kSafeParseOptions | XML_PARSE_NOBLANKS);
    if (!source) return fail(Failure("Не удалось прочитать данные отчёта:", xmlPath, reason));
    auto styleDoc = ReadXml(styleSheetPath, errors, reason);
    if (!styleDoc) return fail(Failure("Не удалось прочитать таблицу стилей отчёта:", styleSheetPath, reason));
    std::unique_ptr<xsltStylesheet, StyleFree> style(xsltParseStylesheetDoc(styleDoc.get()));
    if (!style) return fail(Failure("Ошибка в таблице стилей отчёта:", styleSheetPath, errors.Reported()));
    styleDoc.release();  // the style sheet owns it now

    std::unique_ptr<xsltSecurityPrefs, PrefsFree> prefs(xsltNewSecurityPrefs());
    std::unique_ptr<xsltTransformContext, ContextFree> ctxt(xsltNewTransformContext(style.get(), source.get()));
    if (!prefs || !ctxt) return fail(Failure("Не удалось построить отчёт по таблице стилей:", styleSheetPath, errors.Reported()));
    xsltSetSecurityPrefs(prefs.get(), XSLT_SECPREF_WRITE_FILE, xsltSecurityForbid);
    xsltSetSecurityPrefs(prefs.get(), XSLT_SECPREF_CREATE_DIRECTORY, xsltSecurityForbid);
    xsltSetSecurityPrefs(prefs.get(), XSLT_SECPREF_READ_NETWORK, xsltSecurityForbid);
    xsltSetSecurityPrefs(prefs.get(), XSLT_SECPREF_WRITE_NETWORK, xsltSecurityForbid);
    xsltSetCtxtSecurityPrefs(prefs.get(), ctxt.get());

    std::unique_ptr<xmlDoc, DocFree> result(
        xsltApplyStylesheetUser(style.get(), source.get(), nullptr, nullptr, nullptr, ctxt.get()));
    if (!result || ctxt->state != XSLT_STATE_OK)
        return fail(Failure("Не удалось построить отчёт по таблице стилей:", styleSheetPath, errors.Reported()));

    xmlChar* text = nullptr;
    int length = 0;
    if (xsltSaveResultToString(&text, &length, result.get(), style.get()) != 0)
        return fail(Failure("Не удалось записать отчёт:", resultPath, errors.Reported()));
    const bool written = WriteFileAtomically(resultPath, text, text ? static_cast<size_t>(length) : 0, &reason);
    xmlFree(text);
    if (!written) return fail(Failure("Не удалось записать отчёт:", resultPath, reason));
    return 0;
}

bool CWebReport::CopyHtmlTo(const wxString& source, const wxString& target, wxString* error) {
    std::vector<uint8_t> bytes;
    return ReadFileBytes(source, bytes, error) && WriteFileAtomically(target, bytes, error);
}
