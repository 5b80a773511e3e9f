// A small IPv4 TCP client for the network samplers: connect with a time
// limit, send all, wait until readable, receive, close. One thread uses the
// connection; Wake from any other thread ends its wait and its reads at
// once (the socket is shut down), Close after that thread has left.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace samplers {

class CTcpClient {
public:
    enum class Result { Ok, BadAddress, NoSocket, Refused, TimedOut, Cancelled };

    CTcpClient() = default;
    ~CTcpClient() { Close(); }
    CTcpClient(const CTcpClient&) = delete;
    CTcpClient& operator=(const CTcpClient&) = delete;

    // A dotted IPv4 address ("127.0.0.1"): true when the text is one.
    static bool IsAddress(const std::string& address);
    // Connects to the address and port, waiting at most timeoutMs; the
    // system's error code in *error when it fails. The wait looks at
    // 'cancelled' every 100 ms and gives up once it says so.
    Result Connect(const std::string& address, uint16_t port, int timeoutMs, int* error,
                   const std::function<bool()>& cancelled = {});
    // Why a connection failed, in Russian (UTF-8), for the work log and the user.
    static std::string ReasonText(Result result, int error);
    bool IsOpen() const;
    // Sends every byte; false (error in *error) when the link failed.
    bool SendAll(const void* data, size_t count, int* error);
    // 1 readable (or closed by the peer), 0 nothing within timeoutMs, -1 a
    // socket error or woken by Wake.
    int WaitReadable(int timeoutMs, int* error);
    // Bytes received, 0 when the peer closed, -1 on an error.
    int Receive(void* buffer, size_t size, int* error);
    // Any thread: the waiting and reading calls return at once.
    void Wake();
    void Close();

private:
    int Fd() const;

    mutable std::mutex m_lock;
    int m_fd = -1;
    bool m_bWoken = false;
};

}  // namespace samplers
