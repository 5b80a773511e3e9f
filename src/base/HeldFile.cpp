#include "base/HeldFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "base/ErrnoText.h"
#include "base/FileUtil.h"

CHeldFile::CHeldFile(CHeldFile&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_strPath(std::move(other.m_strPath)) {
    other.m_strPath.clear();
}

CHeldFile& CHeldFile::operator=(CHeldFile&& other) noexcept {
    if (this != &other) {
        Release();
        m_fd = std::exchange(other.m_fd, -1);
        m_strPath = std::move(other.m_strPath);
        other.m_strPath.clear();
    }
    return *this;
}

bool CHeldFile::Create(const wxString& path, wxString* error) {
    const int fd = ::open(FsPath(path).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (error) *error = ErrnoText(errno);
        return false;
    }
    // A file nobody else has seen yet: the lock is free.
    ::flock(fd, LOCK_EX | LOCK_NB);
    Release();
    m_fd = fd;
    m_strPath = path;
    return true;
}

bool CHeldFile::Take(const wxString& path) {
    const int fd = ::open(FsPath(path).c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    // The lock belongs to this open file: another holder, in this program or
    // another, keeps it from us.
    struct stat st {};
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &st) != 0 || st.st_nlink == 0) {
        // Held, or removed by its holder between our open and our lock.
        ::close(fd);
        return false;
    }
    Release();
    m_fd = fd;
    m_strPath = path;
    return true;
}

bool CHeldFile::Rename(const wxString& to, wxString* error) {
    if (m_fd < 0 || ::rename(FsPath(m_strPath).c_str(), FsPath(to).c_str()) != 0) {
        if (error) *error = ErrnoText(m_fd < 0 ? EBADF : errno);
        return false;
    }
    m_strPath = to;
    return true;
}

void CHeldFile::Release() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_strPath.clear();
}

void CHeldFile::Remove() {
    // Unlinked before the lock goes: whoever takes the lock then finds no link.
    if (m_fd >= 0) ::unlink(FsPath(m_strPath).c_str());
    Release();
}
