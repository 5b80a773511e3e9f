/*
 * Reads, writes, copies and names files on a POSIX system. An atomic write goes to a temporary
 * file in the target's own folder, is flushed to disk and then renamed over the target, so a
 * reader opening it finds the old contents or the new, not a mixture. CreateTempBeside serves
 * these writes and the folder probe, and on its way clears leftovers of earlier writes. Failures
 * show in the return value, in several functions with the system's reason in error, which may be
 * null.
 */
#include "base/FileUtil.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>

#include <wx/filename.h>

#include "base/ErrnoText.h"

namespace {

// A name the temporary files of the program take: the prefix and six
// letters or digits.
bool IsTempFileName(const char* name) {
    const size_t prefix = std::strlen(kTempFilePrefix);
    // mkstemp fills exactly six places, so a longer or shorter name is not one of these files.
    if (std::strncmp(name, kTempFilePrefix, prefix) != 0 || std::strlen(name) != prefix + 6) return false;
    for (const char* c = name + prefix; *c; ++c)
        if (!std::isalnum(static_cast<unsigned char>(*c))) return false;
    return true;
}

// Removes from the folder the program's own temporary files that a write
// killed between writing and renaming left behind: plain files of this user
// with a temporary name, neither written nor read for over an hour. A write
// still under way has its file fresh (a copy sets the last write time before
// the rename, but the file was created, and so read-stamped, just now).
void RemoveStaleTempFiles(const std::string& folder) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return;
    const time_t stale = ::time(nullptr) - 3600;
    while (const dirent* entry = ::readdir(dir)) {
        if (!IsTempFileName(entry->d_name)) continue;
        struct stat st {};
        // A symbolic link is examined itself, not its target, and then fails the plain-file test.
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_mtime < stale && st.st_atime < stale)
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

// Creates an empty temporary file in the folder of path; its descriptor, or
// -1 (errno set). Stale temporary files of earlier writes there go first.
int CreateTempBeside(const wxString& path, std::string& temp) {
    const std::string target = FsPath(path);
    const size_t slash = target.rfind('/');
    // The slash stays in: "/data/a.txt" gives "/data/" and a bare "a.txt" gives nothing, meaning
    // the current folder. The later rename needs both names on one file system, hence the same
    // folder.
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    RemoveStaleTempFiles(folder);
    temp = folder + kTempFilePrefix + "XXXXXX";
    return ::mkstemp(temp.data());
}

size_t Utf8Bytes(wxUniChar c) {
    const auto v = c.GetValue();
    return v < 0x80 ? 1 : v < 0x800 ? 2 : v < 0x10000 ? 3 : 4;
}

}  // namespace

bool ReadFileBytes(const wxString& path, std::vector<uint8_t>& bytes, wxString* error) {
    bytes.clear();
    const int fd = ::open(path.fn_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = ErrnoText(errno);
        return false;
    }
    struct stat st {};
    // The size only saves reallocations; the loop reads until the end, so a file that grows or
    // reports 0 is still read whole.
    if (::fstat(fd, &st) == 0 && st.st_size > 0) bytes.reserve(static_cast<size_t>(st.st_size));
    uint8_t buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            // The reason is fetched before close, which may change errno. Bytes read so far stay
            // in the vector.
            if (error) *error = ErrnoText(errno);
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        bytes.insert(bytes.end(), buf, buf + n);
    }
    ::close(fd);
    return true;
}

std::string FsPath(const wxString& path) { return std::string(static_cast<const char*>(path.fn_str())); }

bool WriteAll(int fd, const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        // write may take only part of the data, so the loop goes on from where it stopped.
        const ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool IsRefusedFileNameChar(wxUniChar c) {
    const wxUniChar::value_type v = c.GetValue();
    if (v < 0x20 || (v >= 0x7F && v <= 0x9F)) return true;
    for (const char* p = "/\\<>:\"|?*"; *p; ++p)
        if (v == static_cast<wxUniChar::value_type>(*p)) return true;
    return false;
}

bool IsFolder(const wxString& path) {
    if (path.empty()) return false;
    std::error_code ec;
    return std::filesystem::is_directory(FsPath(path), ec);
}

bool MakeFolders(const wxString& dir) {
    std::error_code ec;
    std::filesystem::create_directories(FsPath(dir), ec);
    // create_directories also returns false when the folder was already there, so the outcome is
    // checked on disk.
    return IsFolder(dir);
}

bool IsWritablePath(const wxString& path) {
    struct stat st {};
    if (::stat(path.fn_str(), &st) != 0) return false;
    // For root, access grants writing even to a file without write bits; the mode test still
    // counts such a file as read-only.
    return (st.st_mode & 0222) != 0 && ::access(path.fn_str(), W_OK) == 0;
}

bool CanCreateFileIn(const wxString& folder) {
    if (!IsFolder(folder)) return false;
    const wxString probe = MakeTempFileBeside(folder + "/probe");
    if (probe.empty()) return false;
    ::unlink(FsPath(probe).c_str());
    return true;
}

size_t MaxFileNameBytes(const wxString& folder) {
    const long max = ::pathconf(folder.empty() ? "." : static_cast<const char*>(folder.fn_str()), _PC_NAME_MAX);
    // pathconf gives -1 on failure or when there is no fixed limit.
    return max > 0 ? static_cast<size_t>(max) : 255;
}

wxString FitFileName(const wxString& name, const wxString& tail, size_t maxBytes) {
    // The tail is counted first to keep room for it, but is not part of the result. With tail
    // ".txt" and 9 bytes, "Жук" runs 4, 6, 8, 10 and comes back as "Жу", no character being cut in
    // half.
    size_t used = 0;
    for (wxUniChar c : tail) used += Utf8Bytes(c);
    wxString fitted;
    for (wxUniChar c : name) {
        used += Utf8Bytes(c);
        if (used > maxBytes) break;
        fitted += c;
    }
    return fitted;
}

wxString MakeTempFileBeside(const wxString& path) {
    std::string templ;
    // The empty file stays behind to hold the name; the caller has to rename or remove it.
    const int fd = CreateTempBeside(path, templ);
    if (fd < 0) return wxString();
    ::close(fd);
    // The folder as given, the random name (plain ASCII) as created.
    const int slash = path.Find('/', true);
    const size_t name = templ.rfind('/') + 1;  // 0 without a folder
    return (slash == wxNOT_FOUND ? wxString() : path.Left(static_cast<size_t>(slash) + 1)) +
           wxString::FromUTF8(templ.substr(name));
}

bool SyncFolderOf(const wxString& path) {
    const wxString dir = wxFileName(path).GetPath();
    const int fd = ::open(dir.empty() ? "." : static_cast<const char*>(dir.fn_str()), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    // A rename lives in the folder's own data; this flush is what makes it last through a power
    // cut.
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

bool ReplaceFile(const wxString& from, const wxString& to, wxString* error) {
    if (::rename(from.fn_str(), to.fn_str()) != 0) {
        if (error) *error = ErrnoText(errno);
        return false;
    }
    // The rename has already happened, so a failed flush is not reported as a failed replacement.
    SyncFolderOf(to);
    return true;
}

namespace {

// The atomic write; mtime (when given) becomes the new file's last write time.
bool WriteAtomically(const wxString& path, const void* data, size_t size, const struct timespec* mtime,
                     wxString* error) {
    std::string templ;
    const int fd = CreateTempBeside(path, templ);
    if (fd < 0) {
        if (error) *error = ErrnoText(errno);
        return false;
    }
    // Keep the permissions of the file being replaced, else the usual 0644.
    struct stat st {};
    ::fchmod(fd, ::stat(path.fn_str(), &st) == 0 ? (st.st_mode & 07777) : 0644);
    if (!WriteAll(fd, data, size)) {
        // Saved now because close and unlink may overwrite errno.
        const int err = errno;
        ::close(fd);
        ::unlink(templ.c_str());
        if (error) *error = ErrnoText(err);
        return false;
    }
    // Set after the last write, which would move the time on. The access time is left alone, so
    // RemoveStaleTempFiles still sees a fresh file.
    if (mtime) {
        const struct timespec times[2] = {{0, UTIME_OMIT}, *mtime};
        ::futimens(fd, times);
    }
    // Must come before the rename, or a crash could leave the target's name on unfinished data.
    const bool synced = ::fsync(fd) == 0;
    const int syncErr = errno;
    // close can report a write that failed late, so the file is not used unless both calls
    // succeed.
    const bool closed = ::close(fd) == 0;
    if (!synced || !closed) {
        const int err = !synced ? syncErr : errno;
        ::unlink(templ.c_str());
        if (error) *error = ErrnoText(err);
        return false;
    }
    if (::rename(templ.c_str(), path.fn_str()) != 0) {
        const int err = errno;
        ::unlink(templ.c_str());
        if (error) *error = ErrnoText(err);
        return false;
    }
    SyncFolderOf(path);
    return true;
}

}  // namespace

bool WriteFileAtomically(const wxString& path, const void* data, size_t size, wxString* error) {
    return WriteAtomically(path, data, size, nullptr, error);
}

bool CopyFileAtomically(const wxString& from, const wxString& to, wxString* error) {
    struct stat st {};
    if (::stat(from.fn_str(), &st) != 0) {
        if (error) *error = ErrnoText(errno);
        return false;
    }
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(from, bytes, error)) return false;
    return WriteAtomically(to, bytes.data(), bytes.size(), &st.st_mtim, error);
}
