/*
 * Packs the work log into a zip archive, posts a file to a server over HTTP and opens the log for
 * reading. ZipWorkLog and UploadWorkLog do the work and answer with a result and an optional error
 * text; the three command functions call them or the desktop's viewers and show the outcome in
 * message boxes. Sending goes through saving, so what is uploaded was zipped from the log just
 * before. The calls share no state but libcurl's one-time global set-up.
 */
#include "base/StringTable.h"
#include "app/LogCommands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <string>

#include <curl/curl.h>
#include <wx/file.h>
#include <wx/log.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include "base/FileUtil.h"
#include "base/Logger.h"
#include "base/NumberFormat.h"
#include "base/Process.h"
#include "base/Prompt.h"

namespace {


// Libcurl takes a result other than the full size for a write error and ends the transfer; with no
// callback it would print the body to standard output.
size_t DiscardBody(char*, size_t size, size_t count, void*) { return size * count; }

}  // namespace

wxString WorkLogPath(const wxString& logFolder) { return logFolder + "/" + CLogger::kFileName; }

bool ZipWorkLog(const wxString& logFile, const wxString& zipPath, wxString* error) {
    // Holds back wxWidgets' own messages about file errors while this function runs; the caller
    // gets the error text instead.
    wxLogNull quiet;
    wxFileInputStream in(logFile);
    if (!in.IsOk()) {
        if (error) *error = U("Не удалось открыть файл журнала ") + logFile;
        return false;
    }
    // The archive is built beside its target, so a failure before the replacement leaves an
    // earlier archive as it was.
    const wxString temp = MakeTempFileBeside(zipPath);
    if (temp.empty()) {
        if (error) *error = U("Не удалось создать файл ") + zipPath;
        return false;
    }
    ::chmod(temp.fn_str(), 0644);  // like every file the program writes
    bool ok = false;
    {
        wxFile file(temp, wxFile::write);
        if (file.IsOpened()) {
            wxFileOutputStream out(file);
            wxZipOutputStream zip(out);
            ok = zip.PutNextEntry(CLogger::kFileName);
            if (ok) {
                zip.Write(in);
                // The copy must have stopped at the end of the log; a read error would otherwise
                // pass for a shorter but complete one.
                ok = zip.IsOk() && in.GetLastError() == wxSTREAM_EOF;
            }
            // Close stands before && so that it runs after a failure too; it writes the central
            // directory, without which the archive cannot be read.
            ok = zip.Close() && ok;
            ok = out.IsOk() && file.Flush() && file.Close() && ok;
        }
    }
    if (ok && ReplaceFile(temp, zipPath)) return true;
    wxRemoveFile(temp);
    if (error) *error = U("Ошибка записи архива ") + zipPath;
    return false;
}

bool UploadWorkLog(const wxString& server, const wxString& file, wxString* error) {
    static std::once_flag curlReady;
    std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    std::string base = server.Strip(wxString::both).utf8_string();
    while (!base.empty() && base.back() == '/') base.pop_back();
    if (base.empty()) {
        if (error) *error = U("Адрес сервера не задан.");
        return false;
    }
    const std::string url = base + "/talverolog/index.php";
    const std::string path = FsPath(file);

    CURL* curl = curl_easy_init();
    if (!curl) {
        if (error) *error = U("Не удалось подготовить передачу.");
        return false;
    }
    char curlError[CURL_ERROR_SIZE] = "";
    curl_mime* form = curl_mime_init(curl);
    curl_mimepart* part = curl_mime_addpart(form);
    curl_mime_name(part, "bb");
    CURLcode rc = curl_mime_filedata(part, path.c_str());  // the part's file name is the file's own name
    // An empty Expect header keeps libcurl from asking for "100 Continue" and waiting for it
    // before it sends the body.
    curl_slist* headers = curl_slist_append(nullptr, "Expect:");
    if (rc == CURLE_OK) {
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_MIMEPOST, form);
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_DEFAULT_PROTOCOL, "http");
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        // Without this libcurl may use signals for its timeouts, which does not suit a program
        // with several threads.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, 600L);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, DiscardBody);
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, curlError);
        rc = curl_easy_perform(curl);
    }
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_mime_free(form);
    curl_easy_cleanup(curl);

    if (rc != CURLE_OK) {
        // The buffer holds the detailed text when libcurl wrote one; otherwise the general text of
        // the code serves.
        if (error) *error = wxString::FromUTF8(curlError[0] ? curlError : curl_easy_strerror(rc));
        return false;
    }
    if (status < 200 || status > 299) {
        if (error) *error = FormatC("HTTP %ld", status);
        return false;
    }
    return true;
}

void ViewWorkLog(const wxString& logFolder, const std::vector<wxString>& viewer,
                 const std::function<void(const wxString& logFile)>& ownWindow) {
    const wxString log = WorkLogPath(logFolder);
    wxString error;
    if (!viewer.empty()) {
        // A viewer that was named but cannot be opened gives a message; the desktop's viewer is
        // not tried in its place.
        if (!OpenInViewer(log, viewer, &error)) TalveroMessageBox(error, MB_OK);
        return;
    }
    if (OpenInDesktopTextViewer(log)) return;
    if (ownWindow)
        ownWindow(log);
    else
        TalveroMessageBox(U("Программа просмотра текста не установлена."), MB_OK);
}

bool SaveWorkLog(const wxString& logFolder, const wxString& zipPath) {
    wxString error;
    if (ZipWorkLog(WorkLogPath(logFolder), zipPath, &error)) return true;
    TalveroMessageBox(error, MB_OK);
    return false;
}

bool SendWorkLog(const wxString& logFolder, const wxString& server) {
    if (server.Strip(wxString::both).empty()) {
        TalveroMessageBox(U("Адрес сервера для передачи журнала не задан в настройках программы (значение \"LogServer\")."),
                          MB_OK);
        return false;
    }
    const wxString zipPath = WorkLogPath(logFolder) + ".zip";
    if (!SaveWorkLog(logFolder, zipPath)) return false;
    const bool sent = UploadWorkLog(server, zipPath);
    TalveroMessageBox(U(sent ? "Файл передан на сервер!" : "Не могу загрузить файл."), MB_OK);
    return sent;
}
