// The test host's clock (TestHost.h) for the test peers: Advance moves the
// host's clock, which the devices' timers read, and wakes the peers, whose
// delays and frames run on it too.
#pragma once
#include "helpers/PeerClock.h"
#include "helpers/TestHost.h"

class CHostPeerClock : public CMovedPeerClock {
public:
    explicit CHostPeerClock(CTestHost& host) : m_host(host) {}

    uint64_t NowMs() const override { return m_host.MonotonicMs(); }
    void Advance(uint64_t ms) {
        m_host.Advance(ms);
        Moved();
    }

private:
    CTestHost& m_host;
};
