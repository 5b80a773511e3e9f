// A fake instrument on TCP: it listens on 127.0.0.1 at a port the system
// chose, takes one connection at a time and answers by its script (Script(),
// see PeerScript.h and ScriptedPeer.h). The line is the connection: Hangup
// closes it (the system resets it instead when bytes of the other end are
// still unread), Hangup(true) or a script's hang-up with `reset` resets it
// (linger 0, the other end reads ECONNRESET); the next connection is taken
// when the line is down. Refuse(true) stops listening, so connections are
// refused, until Refuse(false) listens again on the same port.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "helpers/ScriptedPeer.h"

class CLoopbackPeer : public CScriptedPeer {
public:
    // On the given clock (the real one when null).
    explicit CLoopbackPeer(IPeerClock* clock = nullptr);
    ~CLoopbackPeer() override;

    static constexpr const char* kAddress = "127.0.0.1";
    uint16_t Port() const { return m_port; }

    void Refuse(bool refuse);
    // Connections taken so far.
    int Connections() const;

protected:
    int LineFd() const override { return m_connection; }
    void OnReadable() override;
    ssize_t WriteSome(const char* bytes, size_t count) override;
    void DropLine(bool reset) override;
    // The listening socket, watched while the line is down.
    int OtherFd() const override { return m_connection < 0 ? m_listen : -1; }
    void OnOtherReadable() override;
    int PendingIn() const override;

private:
    void Listen();

    uint16_t m_port = 0;
    int m_listen = -1;                  // peer's thread (and the constructor)
    std::atomic<int> m_connection{-1};  // peer's thread; tests look at what waits on it
    mutable std::mutex m_countLock;
    int m_nConnections = 0;
};
