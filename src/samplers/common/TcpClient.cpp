/*
 * An IPv4 TCP client that connects with a time limit, sends whole buffers, and waits for and
 * receives data, while another thread can break a wait off. The socket and the woken flag are
 * shared under m_lock; the blocking calls take a copy of the descriptor through Fd and run without
 * the lock. Wake only shuts the socket down, and Close releases it. Because closing frees the
 * descriptor number for reuse, Close and Connect must not run while another thread is inside a
 * send, wait or receive.
 */
#include "samplers/common/TcpClient.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/ErrnoText.h"

namespace samplers {

bool CTcpClient::IsAddress(const std::string& address) {
    // inet_pton takes only four decimal numbers with dots: "localhost" and "192.168.1" are both
    // rejected.
    in_addr a{};
    return inet_pton(AF_INET, address.c_str(), &a) == 1;
}

int CTcpClient::Fd() const {
    std::lock_guard<std::mutex> lock(m_lock);
    // After Wake the socket counts as closed, although its descriptor stays open until Close.
    return m_bWoken ? -1 : m_fd;
}

bool CTcpClient::IsOpen() const { return Fd() >= 0; }

// Drops an earlier connection first. The new descriptor stays local until the connection stands,
// so Wake cannot reach it and cancelled is what ends a pending attempt. On Ok and Cancelled the
// error stays 0.
CTcpClient::Result CTcpClient::Connect(const std::string& address, uint16_t port, int timeoutMs, int* error,
                                       const std::function<bool()>& cancelled) {
    Close();
    *error = 0;
    const auto isCancelled = [&cancelled] { return cancelled && cancelled(); };
    if (isCancelled()) return Result::Cancelled;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    if (inet_pton(AF_INET, address.c_str(), &to.sin_addr) != 1) {
        *error = EINVAL;
        return Result::BadAddress;
    }
    // Non-blocking, so that connect returns at once with EINPROGRESS and the waiting is done by
    // the poll loop below.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        *error = errno;
        return Result::NoSocket;
    }
    int rc = connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    if (rc != 0 && errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        // In slices, so that a cancel is seen while the far end is silent.
        constexpr int kSliceMs = 100;
        // A limit of 250 ms is waited out in slices of 100, 100 and 50. After each silent slice
        // the cancel is looked at before the limit, so it wins when both are due.
        for (int left = timeoutMs;;) {
            do rc = poll(&p, 1, std::min(left, kSliceMs));
            while (rc < 0 && errno == EINTR);
            if (rc != 0) break;
            left -= std::min(left, kSliceMs);
            if (isCancelled()) {
                ::close(fd);
                return Result::Cancelled;
            }
            if (left == 0) {
                ::close(fd);
                *error = ETIMEDOUT;
                return Result::TimedOut;
            }
        }
        // A socket becomes writable when the attempt fails as well as when it succeeds; SO_ERROR
        // tells which.
        int soError = 0;
        socklen_t len = sizeof soError;
        if (rc < 0)
            soError = errno;
        else if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) != 0)
            soError = errno;
        rc = soError == 0 ? 0 : -1;
        // Put back into errno so that the check below handles an immediate and a delayed failure
        // alike.
        errno = soError;
    }
    if (rc != 0) {
        *error = errno;
        ::close(fd);
        return Result::Refused;
    }
    // Blocking from here: sends go whole, waits are polls.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    const int one = 1;
    // Sends small messages at once instead of holding them back to be joined with later ones.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // The descriptor and the cleared flag are published together, so another thread cannot see the
    // new socket as already woken.
    std::lock_guard<std::mutex> lock(m_lock);
    m_fd = fd;
    m_bWoken = false;
    return Result::Ok;
}

std::string CTcpClient::ReasonText(Result result, int error) {
    switch (result) {
        case Result::Ok:
            return std::string();
        case Result::BadAddress:
            return "это не IPv4-адрес (четыре числа через точку, например 192.168.0.10)";
        case Result::TimedOut:
            return "узел не ответил на подключение";
        case Result::Cancelled:
            return "подключение отменено";
        // These two results cover many causes, so the errno value decides the text below.
        case Result::NoSocket:
        case Result::Refused:
            break;
    }
    switch (error) {
        case ECONNREFUSED:
            return "подключение отвергнуто: узел не принимает подключений на этом порту";
        case ETIMEDOUT:
            return "узел не ответил на подключение";
        case EHOSTUNREACH:
        case EHOSTDOWN:
            return "узел недоступен";
        case ENETUNREACH:
        case ENETDOWN:
            return "сеть недоступна";
        case EACCES:
        case EPERM:
            return "подключение запрещено системой (межсетевой экран)";
        case ECONNRESET:
            return "соединение сброшено узлом";
        default: {
            char code[32];
            std::snprintf(code, sizeof code, " (код %d)", error);
            // NoSocket with an unlisted error 24 gives the prefix, the system's text and " (код
            // 24)"; Refused gets no prefix.
            return std::string(result == Result::NoSocket ? "не удалось открыть сетевое соединение: " : "") +
                   ErrnoText(error).utf8_string() + code;
        }
    }
}

bool CTcpClient::SendAll(const void* data, size_t count, int* error) {
    const int fd = Fd();
    if (fd < 0) {
        *error = ENOTCONN;
        return false;
    }
    const auto* p = static_cast<const char*>(data);
    while (count > 0) {
        // One send may take only part: of 10 bytes it may accept 6, and the loop goes on with the
        // other 4. MSG_NOSIGNAL turns a broken connection into an EPIPE error instead of a signal
        // that would end the process.
        const ssize_t n = send(fd, p, count, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            *error = n < 0 ? errno : EPIPE;
            return false;
        }
        p += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

// Returns 1 when Receive will not block, 0 on timeout and -1 on error. A far end that closed also
// gives 1, and Receive then returns 0.
int CTcpClient::WaitReadable(int timeoutMs, int* error) {
    const int fd = Fd();
    if (fd < 0) {
        *error = ENOTCONN;
        return -1;
    }
    pollfd p{fd, POLLIN, 0};
    int rc;
    // An interrupted poll starts again with the full timeout.
    do rc = poll(&p, 1, timeoutMs);
    while (rc < 0 && errno == EINTR);
    if (rc < 0) {
        *error = errno;
        return -1;
    }
    // The shutdown in Wake makes poll report the socket as readable; this check turns that into
    // ENOTCONN instead of data.
    if (Fd() < 0) {
        *error = ENOTCONN;
        return -1;
    }
    // While there is still something to read, the error is left for Receive to meet.
    if (rc > 0 && (p.revents & (POLLERR | POLLNVAL)) && !(p.revents & POLLIN)) {
        int soError = 0;
        socklen_t len = sizeof soError;
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len);
        *error = soError;
        return -1;
    }
    return rc > 0 ? 1 : 0;
}

int CTcpClient::Receive(void* buffer, size_t size, int* error) {
    const int fd = Fd();
    if (fd < 0) {
        *error = ENOTCONN;
        return -1;
    }
    ssize_t n;
    // The socket is blocking, so without a WaitReadable before it this waits until data comes, the
    // far end closes or Wake is called.
    do n = recv(fd, buffer, size, 0);
    while (n < 0 && errno == EINTR);
    if (n < 0) *error = errno;
    return static_cast<int>(n);
}

void CTcpClient::Wake() {
    std::lock_guard<std::mutex> lock(m_lock);
    // Shutdown makes a blocked poll or recv return, yet keeps the descriptor number reserved while
    // that thread still uses it.
    if (m_fd >= 0) shutdown(m_fd, SHUT_RDWR);
    m_bWoken = true;
}

void CTcpClient::Close() {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_fd >= 0) ::close(m_fd);
    // With -1 stored, a repeated Close does nothing more.
    m_fd = -1;
    m_bWoken = false;
}

}  // namespace samplers
