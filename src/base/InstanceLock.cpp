/*
 * Takes an exclusive, non-blocking flock on a file and keeps its descriptor open, since the lock
 * lasts as long as that descriptor.
 */
#include "base/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/ErrnoText.h"
#include "base/FileUtil.h"

CInstanceLock::Result CInstanceLock::Acquire(const wxString& path, wxString* error) {
    // A lock this object already holds would otherwise refuse the new descriptor on the same file.
    Release();
    const int fd = ::open(FsPath(path).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (error) *error = ErrnoText(errno);
        return Result::Unusable;
    }
    int rc;
    do rc = ::flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // Saved first, since close may change errno.
        const int cause = errno;
        ::close(fd);
        if (cause == EWOULDBLOCK) return Result::HeldByAnother;
        if (error) *error = ErrnoText(cause);
        return Result::Unusable;
    }
    m_fd = fd;
    return Result::Taken;
}

void CInstanceLock::Release() {
    if (m_fd < 0) return;
    ::close(m_fd);  // closing the only descriptor lets the lock go
    m_fd = -1;
}
