// What the work log's commands do: view the log, save it as a zip archive,
// send it zipped to the technical server. The menu items call these.
#pragma once
#include <functional>
#include <vector>

#include <wx/string.h>

// "<folder>/Talvero.log".
wxString WorkLogPath(const wxString& logFolder);

// Writes a zip archive with one entry, "Talvero.log", holding the log file.
// The archive is replaced atomically; on failure a Russian error text.
bool ZipWorkLog(const wxString& logFile, const wxString& zipPath, wxString* error = nullptr);

// Sends the file by HTTP POST as the multipart form field "bb" to
// "<server>/talverolog/index.php" (server: "https://host[:port]", "http://..."
// or a bare host, taken as http). Certificates of https servers are checked.
// True when the server answered with a 2xx status.
bool UploadWorkLog(const wxString& server, const wxString& file, wxString* error = nullptr);

// The commands. Their outcome is shown in message boxes.
// "Посмотреть": opens the log in the given viewer program or, without one, in
// the desktop's text viewer; when the desktop has none that can run,
// ownWindow shows it (without ownWindow a message says what is missing).
void ViewWorkLog(const wxString& logFolder, const std::vector<wxString>& viewer = {},
                 const std::function<void(const wxString& logFile)>& ownWindow = {});
// "Сохранить": the zip archive at the path chosen in the save dialog.
bool SaveWorkLog(const wxString& logFolder, const wxString& zipPath);
// "Отправить через интернет": zips the log to "<folder>/Talvero.log.zip"
// (which stays there) and sends it to the configured server.
bool SendWorkLog(const wxString& logFolder, const wxString& server);
