#include "base/Logger.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "base/Cp1251.h"
#include "base/FileUtil.h"
#include "base/NumberFormat.h"
#include "base/ProgrammSetup.h"
#include "base/Version.h"

namespace {

// The log's bytes of a UTF-8 text: code page 1251. Text that is not UTF-8
// came in bytes already (from an instrument, say) and is kept as it is.
std::string ToLogBytes(const std::string& utf8) {
    if (utf8.empty()) return utf8;
    const wxString text = wxString::FromUTF8(utf8.data(), utf8.size());
    return text.empty() ? utf8 : cp1251::Encode(text);
}

// Position of the first byte of the line that holds byte p: one past the
// last line feed at or before p, or p itself when there is none.
off_t LineStartAtOrBefore(int fd, off_t p) {
    std::vector<char> buf(65536);
    off_t end = p + 1;  // search [begin, end)
    while (end > 0) {
        const off_t begin = std::max<off_t>(0, end - static_cast<off_t>(buf.size()));
        const size_t want = static_cast<size_t>(end - begin);
        const ssize_t got = ::pread(fd, buf.data(), want, begin);
        if (got != static_cast<ssize_t>(want)) return p;
        if (const void* lf = ::memrchr(buf.data(), '\n', want))
            return begin + (static_cast<const char*>(lf) - buf.data()) + 1;
        end = begin;
    }
    return p;
}

bool CopyRange(int from, off_t begin, off_t end, int to) {
    std::vector<char> buf(1 << 20);
    while (begin < end) {
        const size_t want = static_cast<size_t>(std::min<off_t>(end - begin, static_cast<off_t>(buf.size())));
        const ssize_t got = ::pread(from, buf.data(), want, begin);
        if (got <= 0) {
            if (got < 0 && errno == EINTR) continue;
            return false;
        }
        if (!WriteAll(to, buf.data(), static_cast<size_t>(got))) return false;
        begin += got;
    }
    return true;
}

tm LocalTime(time_t t) {
    tm parts {};
    localtime_r(&t, &parts);
    return parts;
}

}  // namespace

CLogger::CLogger()
    : CLogger(Settings{[] { return GetProgrammSetup().GetLogFolder(); },
                       [] { return GetProgrammSetup().GetSpecialVersion(); }, [] { return time(nullptr); }}) {}

CLogger::CLogger(Settings settings) : m_settings(std::move(settings)) {
    if (!m_settings.clock) m_settings.clock = [] { return time(nullptr); };
}

CLogger::~CLogger() { Stop(); }

void CLogger::Start() {
    const wxString folder = m_settings.folder ? m_settings.folder() : wxString();
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_folder = FsPath(folder);
        m_path = m_folder + "/" + kFileName;
        m_writing = true;
    }
    // The build date in Russian, as the About box writes it ("17 декабря 2026").
    const wxString built = FormatBuildDateRu(GetBuildDateText()).Trim(false);
    Printf(". Программа запущена - версия %s от %s", GetProgramVersionNumber().utf8_string().c_str(),
           built.utf8_string().c_str());
}

void CLogger::Stop() {
    if (!m_writing) return;
    Printf(". Программа остановлена\r\n-------------------------------------------------");
    std::lock_guard<std::mutex> lock(m_lock);
    m_writing = false;
    m_path.clear();
    m_folder.clear();
}

wxString CLogger::GetPath() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return wxString(m_path.c_str(), *wxConvFileName);
}

void CLogger::Printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    PrintfV(format, args);
    va_end(args);
}

void CLogger::PrintfV(const char* format, va_list args) {
    if (!m_writing) return;
    const std::string text = VFormatCStd(format, args);
    const tm t = LocalTime(m_settings.clock());
    Append(FormatCStd("\r\n%02d/%02d/%04d %02d:%02d:%02d ", t.tm_mday, t.tm_mon + 1, t.tm_year + 1900, t.tm_hour,
                      t.tm_min, t.tm_sec) +
           text);
}

void CLogger::Write(const char* format, ...) {
    va_list args;
    va_start(args, format);
    WriteV(format, args);
    va_end(args);
}

void CLogger::WriteV(const char* format, va_list args) {
    if (!m_writing) return;
    Append(VFormatCStd(format, args));
}

void CLogger::Append(const std::string& utf8) {
    const std::string bytes = ToLogBytes(utf8);
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_path.empty()) return;
    uint64_t length = 0;
    const int fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
        WriteAll(fd, bytes.data(), bytes.size());
        struct stat st {};
        if (::fstat(fd, &st) == 0) length = static_cast<uint64_t>(st.st_size);
        ::close(fd);
    }
    if (m_settings.specialVersion && m_settings.specialVersion() == 2) {
        if (length > m_settings.archiveAbove) Archive();
    } else if (length > m_settings.trimAbove) {
        Trim();
    }
}

// Sets the whole log aside under the first free name of the current month.
void CLogger::Archive() {
    struct stat st {};
    if (::stat(m_path.c_str(), &st) != 0 || static_cast<uint64_t>(st.st_size) < m_settings.archiveAbove) return;
    const tm t = LocalTime(m_settings.clock());
    for (int n = 0; n < 100000; ++n) {
        const std::string name = n == 0 ? FormatCStd("%s/%04d%02d.log", m_folder.c_str(), t.tm_year + 1900, t.tm_mon + 1)
                                        : FormatCStd("%s/%04d%02d%d.log", m_folder.c_str(), t.tm_year + 1900,
                                                     t.tm_mon + 1, n);
        struct stat taken {};
        if (::lstat(name.c_str(), &taken) == 0) continue;
        // Never replaces a file that appeared meanwhile.
        if (::renameat2(AT_FDCWD, m_path.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) return;
        if (errno == EEXIST) continue;
        if (errno == EINVAL || errno == ENOSYS) ::rename(m_path.c_str(), name.c_str());
        return;  // the next append tries again
    }
}

// Keeps the last trimKeep bytes, from the start of a line. The tail is
// written to "Talvero.lo1" and renamed over the log, so a trim that fails
// leaves the log whole.
void CLogger::Trim() {
    const std::string old = m_folder + "/Talvero.lo1";
    const int in = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return;
    struct stat st {};
    if (::fstat(in, &st) != 0 || static_cast<uint64_t>(st.st_size) < m_settings.trimKeep) {
        ::close(in);
        return;
    }
    ::unlink(old.c_str());
    const int out = ::open(old.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) {
        ::close(in);
        return;
    }
    const off_t length = st.st_size;
    const off_t begin = LineStartAtOrBefore(in, length - static_cast<off_t>(m_settings.trimKeep));
    bool ok = CopyRange(in, begin, length, out);
    ok = ::fsync(out) == 0 && ok;
    ok = ::close(out) == 0 && ok;
    ::close(in);
    if (!ok || ::rename(old.c_str(), m_path.c_str()) != 0) ::unlink(old.c_str());
}

CLogger& GetLogger() {
    // Never destroyed: code that runs at exit may still log (and is dropped).
    static CLogger* const logger = new CLogger();
    static const struct StopAtExit {
        CLogger* logger;
        ~StopAtExit() { logger->Stop(); }
    } stopper{logger};
    return *logger;
}
