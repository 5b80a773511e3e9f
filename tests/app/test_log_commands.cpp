/*
 * Runs the work-log commands against real files, processes and sockets: saving the log as a zip,
 * posting it to a server and opening it in a viewer. A loopback server on its own thread records
 * one request, which a test reads after joining that thread. Python reads the archives back and
 * plays the https server, so the results are checked by code other than the program's own.
 * Messages meant for the user land in a scripted prompt, whose list grows through a test unless
 * cleared, so the expected counts and indexes depend on the order of the calls.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "app/LogCommands.h"
#include "base/Prompt.h"
#include "base/StringTable.h"
#include "helpers/EnvScope.h"
#include "helpers/RunProcess.h"
#include "helpers/TempDir.h"
#include "helpers/TestLog.h"

namespace fs = std::filesystem;

namespace {

// A one-request HTTP server on the loopback interface: keeps the request and
// answers it with the given status.
class CLoopbackServer {
public:
    // The zeroed address leaves the port at 0, so the system picks a free one and getsockname
    // reads it back. Listening starts before the thread does, so a client may connect as soon as
    // the constructor returns; its connection waits in the queue until Serve accepts it.
    explicit CLoopbackServer(int status) : m_status(status) {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(m_listen, 1) != 0 ||
            ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            throw std::runtime_error("cannot listen");
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    // The join comes before the close because Serve still polls and accepts on m_listen. If no
    // client ever connected, this waits out the poll's ten seconds.
    ~CLoopbackServer() {
        if (m_thread.joinable()) m_thread.join();
        ::close(m_listen);
    }

    wxString Address() const { return wxString::Format("http://127.0.0.1:%d/", m_port); }
    // The whole request, once it was answered.
    const std::string& Request() {
        // A second call finds the thread already joined and returns the same text. When no client
        // came, the text is empty.
        if (m_thread.joinable()) m_thread.join();
        return m_request;
    }

private:
    void Serve() {
        pollfd p {m_listen, POLLIN, 0};
        // The limit lets a test whose client never connects fail on an empty request instead of
        // hanging in the join.
        if (::poll(&p, 1, 10000) != 1) return;
        const int fd = ::accept(m_listen, nullptr, nullptr);
        if (fd < 0) return;
        size_t bodyStart = std::string::npos, length = 0;
        char buf[65536];
        // The header may arrive in several pieces, so reading goes on until the blank line is
        // found and then until the announced body is complete. With a body starting at byte 200
        // and a length of 50, it stops once 250 bytes are held. Without a length header the loop
        // ends at the blank line.
        while (bodyStart == std::string::npos || m_request.size() < bodyStart + length) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            // Zero means the client closed its side, a negative value an error. What came so far
            // is kept and the reply is still attempted.
            if (n <= 0) break;
            m_request.append(buf, static_cast<size_t>(n));
            if (bodyStart == std::string::npos && (bodyStart = m_request.find("\r\n\r\n")) != std::string::npos) {
                bodyStart += 4;
                std::string head = m_request.substr(0, bodyStart);
                // Header names are case-insensitive, so the search runs on a lower-cased copy;
                // m_request keeps the bytes as sent.
                for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                const size_t at = head.find("content-length:");
                // 15 is the length of "content-length:"; stoul skips the space after it and stops
                // at the line's end.
                if (at != std::string::npos) length = std::stoul(head.substr(at + 15));
            }
        }
        const std::string reply =
            "HTTP/1.1 " + std::to_string(m_status) + " X\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
        ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
        ::close(fd);
    }

    int m_status;
    int m_listen = -1;
    int m_port = 0;
    // Written by the server thread alone and without a lock, so it may be read only after m_thread
    // is joined.
    std::string m_request;
    std::thread m_thread;
};

// A loopback port where nobody listens.
int UnusedPort() {
    // Binding to port 0 yields a free number, and closing the socket without ever listening leaves
    // connections to it to be refused.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

// Names and contents of the archive's entries, read by Python's zipfile.
std::string ZipListing(const fs::path& zip) {
    std::string out;
    // testzip returns None when every entry's checksum is right. A damaged archive trips the
    // assert, Python exits with an error, and the returned "python failed" matches no expected
    // listing.
    const int rc = RunProcess({TALVERO_PYTHON, "-c",
                               "import sys, zipfile\n"
                               "z = zipfile.ZipFile(sys.argv[1])\n"
                               "assert z.testzip() is None\n"
                               "for i in z.infolist(): print(i.filename, i.file_size, z.read(i).hex())\n",
                               zip.string()},
                              &out);
    return rc == 0 ? out : "python failed";
}

// Two lower-case digits a byte, as Python's hex() prints them, so both sides compare as text: "J"
// (0x4A) gives "4a". The unsigned char keeps bytes above 127 from becoming negative indexes.
std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) hex += {digits[c >> 4], digits[c & 15]};
    return hex;
}

}  // namespace

TEST(LogCommands, ZipHoldsExactlyTheLog) {
    TempDir dir;
    CTestLog t(dir);
    t.log.Start();
    t.log.Printf("! Прибор 1: проверка архива");
    fs::create_directory(dir.Path() / "out");
    const fs::path zip = dir.Path() / "out" / "Talvero.log.zip";
    ASSERT_TRUE(SaveWorkLog(dir.Str(), wxString::FromUTF8(zip.string())));
    const std::string log = t.Text();
    // The whole listing is compared, so a further entry, which would add a line, fails the test
    // too.
    EXPECT_EQ(ZipListing(zip), "Talvero.log " + std::to_string(log.size()) + " " + Hex(log) + "\n");

    // A missing log: the error is shown, no archive is made, an old one stays.
    CScriptedPrompt prompts;
    CPromptScope scope(&prompts);
    fs::remove(dir.Path() / "Talvero.log");
    EXPECT_FALSE(SaveWorkLog(dir.Str(), wxString::FromUTF8(zip.string())));
    ASSERT_EQ(prompts.Prompts().size(), 1u);
    EXPECT_TRUE(prompts.Prompts()[0].text.StartsWith(wxString::FromUTF8("Не удалось открыть файл журнала")));
    EXPECT_EQ(ZipListing(zip), "Talvero.log " + std::to_string(log.size()) + " " + Hex(log) + "\n");
    // One entry in the folder means the failed save left no partial file beside the old archive.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path() / "out"), fs::directory_iterator()), 1);
}

TEST(LogCommands, SendPostsTheZippedLogAsFieldBb) {
    TempDir dir;
    CTestLog t(dir);
    t.log.Start();
    CScriptedPrompt prompts;
    CPromptScope scope(&prompts);

    // Each server answers a single request, so the refusal below needs a server of its own.
    CLoopbackServer server(200);
    ASSERT_TRUE(SendWorkLog(dir.Str(), server.Address()));
    const std::string& request = server.Request();
    // rfind with position 0 tests for a prefix. The address holds only host, port and a slash, so
    // the path seen here was added by the sender, without doubling the slash.
    EXPECT_EQ(request.rfind("POST /talverolog/index.php HTTP/1.1\r\n", 0), 0u) << request.substr(0, 200);
    EXPECT_NE(request.find("Content-Type: multipart/form-data; boundary="), std::string::npos);
    EXPECT_NE(request.find("Content-Disposition: form-data; name=\"bb\"; filename=\"Talvero.log.zip\""),
              std::string::npos);
    const std::string zip = ReadText(dir.Path() / "Talvero.log.zip");  // stays in the log folder
    ASSERT_FALSE(zip.empty());
    // The archive's bytes must stand in the body unchanged, not in some text encoding.
    EXPECT_NE(request.find(zip), std::string::npos);
    ASSERT_EQ(prompts.Prompts().size(), 1u);
    EXPECT_EQ(prompts.Prompts()[0].text, wxString::FromUTF8("Файл передан на сервер!"));

    // A server that refuses the file, and one that is not there.
    CLoopbackServer failing(500);
    EXPECT_FALSE(SendWorkLog(dir.Str(), failing.Address()));
    EXPECT_FALSE(failing.Request().empty());
    EXPECT_FALSE(SendWorkLog(dir.Str(), wxString::Format("127.0.0.1:%d", UnusedPort())));
    ASSERT_EQ(prompts.Prompts().size(), 3u);
    EXPECT_EQ(prompts.Prompts()[1].text, wxString::FromUTF8("Не могу загрузить файл."));
    EXPECT_EQ(prompts.Prompts()[2].text, wxString::FromUTF8("Не могу загрузить файл."));

    // No server configured: said so, nothing zipped or sent.
    fs::remove(dir.Path() / "Talvero.log.zip");
    // An address of blanks counts as none. The earlier sends left an archive, removed just above,
    // so its absence afterwards shows that none was made.
    EXPECT_FALSE(SendWorkLog(dir.Str(), "  "));
    ASSERT_EQ(prompts.Prompts().size(), 4u);
    EXPECT_TRUE(prompts.Prompts()[3].text.StartsWith(wxString::FromUTF8("Адрес сервера для передачи журнала не задан")));
    EXPECT_FALSE(fs::exists(dir.Path() / "Talvero.log.zip"));

    // Only web addresses are sent to.
    wxString error;
    EXPECT_FALSE(UploadWorkLog("file:///etc", dir.File("Talvero.log"), &error));
    EXPECT_FALSE(error.empty());
}

TEST(LogCommands, HttpsServersMustShowATrustedCertificate) {
    TempDir dir;
    const std::string key = (dir.Path() / "key.pem").string(), cert = (dir.Path() / "cert.pem").string();
    // The certificate is made afresh for each run and signed by its own key, so no authority
    // vouches for it.
    ASSERT_EQ(RunProcess({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                          "-keyout", key, "-out", cert, "-subj", "/CN=127.0.0.1", "-days", "1"}),
              0);
    // A self-signed https server that reports its port and serves one request.
    const std::string server =
        "import http.server, ssl, sys\n"
        "class H(http.server.BaseHTTPRequestHandler):\n"
        "    def do_POST(self):\n"
        "        self.rfile.read(int(self.headers.get('Content-Length', 0)))\n"
        "        open(sys.argv[3], 'w').write('posted')\n"
        "        self.send_response(200); self.end_headers()\n"
        "    def log_message(self, *a): pass\n"
        "s = http.server.HTTPServer(('127.0.0.1', 0), H)\n"
        "ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER); ctx.load_cert_chain(sys.argv[1], sys.argv[2])\n"
        "s.socket = ctx.wrap_socket(s.socket, server_side=True)\n"
        "print(s.server_address[1], flush=True)\n"
        "s.timeout = 10\n"
        "s.handle_request()\n";
    // The server creates this file only from do_POST, after reading the body, so its existence
    // would prove that a request got through.
    const std::string posted = (dir.Path() / "posted").string();
    int out = -1;
    const pid_t pid = StartProcess({TALVERO_PYTHON, "-c", server, cert, key, posted}, &out);
    std::string port;
    // The server prints its port once its socket is listening, so this line also tells that it can
    // be connected to. If Python fails to start up, the pipe ends and the port stays empty.
    for (char c; pid > 0 && read(out, &c, 1) == 1 && c != '\n';) port += c;
    if (out >= 0) close(out);
    ASSERT_GT(pid, 0);
    ASSERT_FALSE(port.empty());

    std::ofstream(dir.Path() / "Talvero.log.zip") << "zip";
    wxString error;
    EXPECT_FALSE(UploadWorkLog("https://127.0.0.1:" + port, dir.File("Talvero.log.zip"), &error));
    EXPECT_FALSE(error.empty());
    int status = 0;
    // Waiting for the server to exit comes before looking for the file, which it might otherwise
    // still be writing. It exits after one connection or ten seconds without any.
    waitpid(pid, &status, 0);
    EXPECT_FALSE(fs::exists(posted));  // nothing was sent
}

TEST(LogCommands, ViewerGetsThePathAsOneArgument) {
    TempDir dir;
    // Blanks, quotes and $(x) would be split or expanded if the path went through a shell
    // unquoted.
    fs::create_directory(dir.Path() / "my \"logs\" $(x)");
    const fs::path args = dir.Path() / "args.txt";
    const fs::path viewer = dir.Path() / "viewer.sh";
    // The script writes its argument count and arguments to a temporary name and then renames it,
    // so the waiting test can't read a half-written file.
    std::ofstream(viewer) << "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > \"$0.out.tmp\" && mv \"$0.out.tmp\" '"
                          << args.string() << "'\n";
    fs::permissions(viewer, fs::perms::owner_all);
    const wxString folder = wxString::FromUTF8((dir.Path() / "my \"logs\" $(x)").string());
    ViewWorkLog(folder, {wxString::FromUTF8(viewer.string()), "--view"});
    // The count of 2 covers "--view" and the path; a path split at its blanks would raise it.
    EXPECT_EQ(WaitForFile(args), "2|--view|" + (dir.Path() / "my \"logs\" $(x)" / "Talvero.log").string() + "|");

    CScriptedPrompt prompts;
    CPromptScope scope(&prompts);
    ViewWorkLog(folder, {"/nonexistent/viewer"});
    ASSERT_EQ(prompts.Prompts().size(), 1u);
    EXPECT_EQ(prompts.Prompts()[0].text, U("Не удалось запустить /nonexistent/viewer: программа не найдена."));

    // A desktop without any text viewer (the test home has no desktop
    // programs, and no program can be found): the program's own window shows
    // the log, or, without one, a message says what is missing.
    prompts.Clear();
    TempDir empty;
    const CEnvScope path("PATH", empty.Str().utf8_str());
    wxString shown;
    // With a window callback given, the log's path goes to it and no message appears; the call
    // without one below must show the message instead.
    ViewWorkLog(folder, {}, [&](const wxString& log) { shown = log; });
    EXPECT_EQ(shown, WorkLogPath(folder));
    EXPECT_TRUE(prompts.Prompts().empty());
    ViewWorkLog(folder);
    ASSERT_EQ(prompts.Prompts().size(), 1u);
    EXPECT_EQ(prompts.Prompts()[0].text, U("Программа просмотра текста не установлена."));
}
