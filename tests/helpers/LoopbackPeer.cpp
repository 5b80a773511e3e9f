/*
 * Runs a TCP server on the loopback interface and feeds one connection at a time into the scripted
 * peer. A connection is accepted only while the line is down, and its bytes go from OnReadable to
 * Arrived. When the other end closes, the descriptor is dropped first and LineDropped follows,
 * after which the listening socket is watched again. The listening socket and the connection are
 * separate, so refusing new connections leaves an open one alone.
 */
#include "helpers/LoopbackPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

CLoopbackPeer::CLoopbackPeer(IPeerClock* clock) : CScriptedPeer(clock) {
    // The socket is bound before the peer starts, so Port() is settled once construction ends.
    Listen();
    Start();
}

CLoopbackPeer::~CLoopbackPeer() {
    Stop();
    if (m_connection >= 0) close(m_connection);
    if (m_listen >= 0) close(m_listen);
}

void CLoopbackPeer::Listen() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    const int on = 1;
    // Lets Refuse(false) bind the same port again while older connections still linger in the
    // system.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(m_port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 8) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        // The text is taken before close, which may overwrite errno.
        const std::string error = strerror(errno);
        close(fd);
        throw std::runtime_error("the loopback peer cannot listen: " + error);
    }
    // The port stays the same when listening again.
    if (m_port == 0) m_port = ntohs(address.sin_port);
    m_listen = fd;
}

void CLoopbackPeer::Refuse(bool refuse) {
    // m_listen belongs to the peer's thread, so the change is made there. Repeating the same call
    // does nothing.
    RunOnPeer([&] {
        if (refuse && m_listen >= 0) {
            close(m_listen);
            m_listen = -1;
        } else if (!refuse && m_listen < 0) {
            Listen();
        }
    });
}

int CLoopbackPeer::Connections() const {
    std::lock_guard<std::mutex> lock(m_countLock);
    return m_nConnections;
}

void CLoopbackPeer::OnOtherReadable() {
    const int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    // Each write leaves as it is, one byte at a time if so cut.
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    m_connection = fd;
    {
        std::lock_guard<std::mutex> lock(m_countLock);
        ++m_nConnections;
    }
    LineOpened();
}

void CLoopbackPeer::OnReadable() {
    char buffer[4096];
    const ssize_t n = recv(m_connection, buffer, sizeof buffer, 0);
    if (n > 0) {
        Arrived(std::string(buffer, static_cast<size_t>(n)));
    } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        // The other end closed or reset the connection.
        DropLine(false);
        LineDropped();
    }
}

int CLoopbackPeer::PendingIn() const {
    // Read once, so the check and the ioctl use the same descriptor even if the line drops in
    // between.
    const int fd = m_connection;
    int n = 0;
    return fd >= 0 && ioctl(fd, FIONREAD, &n) == 0 ? n : 0;
}

ssize_t CLoopbackPeer::WriteSome(const char* bytes, size_t count) {
    // Without MSG_NOSIGNAL, writing to a closed connection would raise SIGPIPE and end the test
    // program.
    return send(m_connection, bytes, count, MSG_NOSIGNAL);
}

void CLoopbackPeer::DropLine(bool reset) {
    if (reset) {
        const linger now {1, 0};
        setsockopt(m_connection, SOL_SOCKET, SO_LINGER, &now, sizeof now);
    }
    close(m_connection);
    m_connection = -1;
}
