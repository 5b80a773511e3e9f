// The scripted test peers, each on its own line: the fake instrument behind a
// pseudo-terminal (talked to through the serial port class) and the loopback
// TCP peer (through a plain socket). Both run on a clock the test moves, so
// every time in their byte logs is exact.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "devices/SerialPort.h"
#include "helpers/FakeInstrument.h"
#include "helpers/HostPeerClock.h"
#include "helpers/LoopbackPeer.h"

namespace {

using Transfer = CScriptedPeer::Transfer;
constexpr uint32_t kPatienceMs = 20000;

// A client socket on the loopback peer; reads wait at most the patience.
class TcpClient {
public:
    explicit TcpClient(uint16_t port) {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) m_error = errno;
        const int on = 1;
        setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        const timeval patience {kPatienceMs / 1000, 0};
        setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    }
    ~TcpClient() { close(m_fd); }
    int ConnectError() const { return m_error; }

    void Write(const std::string& bytes) { ASSERT_EQ(send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size())); }
    std::string Read(size_t count) {
        std::string out(count, '\0');
        size_t done = 0;
        while (done < count) {
            const ssize_t n = recv(m_fd, out.data() + done, count - done, 0);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        out.resize(done);
        return out;
    }
    // How the connection ended, past what was still to read.
    std::string End() {
        char buffer[64];
        for (;;) {
            const ssize_t n = recv(m_fd, buffer, sizeof buffer, 0);
            if (n == 0) return "closed";
            if (n < 0) return errno == ECONNRESET ? "reset" : "silent";
        }
    }

private:
    int m_fd = -1;
    int m_error = 0;
};

struct PtyLink {
    static constexpr const char* kName = "Pty";
    CManualPeerClock clock;
    CFakeInstrument peer{&clock};
    CSerialPort port;

    PtyLink() {
        port.Open(peer.Path());
        CSerialTimeouts t;
        t.ReadTotalTimeoutConstant = kPatienceMs;
        port.SetTimeouts(t);
    }
    void Write(const std::string& bytes) { port.Write(bytes.data(), static_cast<uint32_t>(bytes.size())); }
    std::string Read(size_t count) {
        std::string out(count, '\0');
        out.resize(port.Read(out.data(), static_cast<uint32_t>(count)));
        return out;
    }
    // A pseudo-terminal drops what was still to read when its other end goes.
    std::string End() {
        try {
            char buffer[64];
            while (port.WaitForData(kPatienceMs)) port.Read(buffer, std::min<uint32_t>(port.GetQueuedCount(), 64));
            return "silent";
        } catch (const CSerialException& e) {
            return e.GetError() == EIO ? "closed" : "failed";
        }
    }
};

struct TcpLink {
    static constexpr const char* kName = "Tcp";
    CManualPeerClock clock;
    CLoopbackPeer peer{&clock};
    TcpClient client{peer.Port()};

    TcpLink() { EXPECT_TRUE(peer.WaitFor([this] { return peer.LineUp(); })); }
    void Write(const std::string& bytes) { client.Write(bytes); }
    std::string Read(size_t count) { return client.Read(count); }
    std::string End() { return client.End(); }
};

// The log with the transfers of one direction at one time joined: how the
// other end cut its writes is its own affair.
std::vector<Transfer> Joined(const std::vector<Transfer>& log) {
    std::vector<Transfer> out;
    for (const Transfer& t : log) {
        if (!out.empty() && out.back().direction == t.direction && out.back().atMs == t.atMs)
            out.back().bytes += t.bytes;
        else
            out.push_back(t);
    }
    return out;
}

std::vector<Transfer> Writes(const std::vector<Transfer>& log) {
    std::vector<Transfer> out;
    for (const Transfer& t : log)
        if (t.direction == Transfer::Out) out.push_back(t);
    return out;
}

template <class Link>
class ScriptedPeer : public ::testing::Test {
protected:
    // Sends the request and waits until the peer has taken it.
    void Request(const std::string& request) {
        const size_t before = link.peer.Script().Requests().size();
        link.Write(request);
        ASSERT_TRUE(link.peer.WaitFor([&] { return link.peer.Script().Requests().size() > before; })) << request;
    }
    size_t WritesSoFar() const { return Writes(link.peer.Log()).size(); }

    Link link;
};

struct LinkName {
    template <class Link>
    static std::string GetName(int) {
        return Link::kName;
    }
};
using Links = ::testing::Types<PtyLink, TcpLink>;
TYPED_TEST_SUITE(ScriptedPeer, Links, LinkName);

TYPED_TEST(ScriptedPeer, AnswersByItsScriptAndLogsEveryByteOnItsClock) {
    auto& peer = this->link.peer;
    CPeerScript& script = peer.Script();
    script.Add({.request = "ID?\r", .reply = "GC-7\r"});
    // A register written by one request and read back by a later one.
    script.Add({.when = [](std::string_view r) { return r[0] == 'W' || r[0] == 'R'; },
                .answer = [registers = std::map<char, std::string>()](std::string_view r) mutable -> std::string {
                    if (r[0] == 'W') {
                        registers[r[1]] = std::string(r.substr(3, r.size() - 4));
                        return "OK\r";
                    }
                    const auto value = registers.find(r[1]);
                    return value == registers.end() ? "?\r" : value->second + "\r";
                }});
    script.Add({.request = "LOST\r", .drop = true, .times = 1});
    script.Add({.request = "LOST\r", .reply = "FOUND\r"});
    script.Add({.request = "BAD\r", .reply = "12345\r", .corrupt = 2});
    script.Add({.request = "SLOW\r", .reply = "DONE\r", .delayMs = 500});

    struct Exchange {
        std::string request;
        std::string reply;  // none: the next reply shows that nothing came
        uint64_t advanceMs = 0;
    };
    const Exchange exchanges[] = {
        {"ID?\r", "GC-7\r"},
        {"R1\r", "?\r"},
        {"W1=42\r", "OK\r"},
        {"W2=7\r", "OK\r"},
        {"R1\r", "42\r"},
        {"LOST\r", ""},  // the first one is dropped
        {"LOST\r", "FOUND\r"},
        {"BAD\r", "12245\r"},  // the lowest bit of the third byte flipped
        {"SLOW\r", "DONE\r", 500},
        {"R2\r", "7\r"},
        {"HUH?\r", ""},
    };
    uint64_t now = this->link.clock.NowMs();
    std::vector<Transfer> expected;
    for (const Exchange& e : exchanges) {
        this->Request(e.request);
        expected.push_back({Transfer::In, now, e.request});
        this->link.clock.Advance(e.advanceMs);
        now += e.advanceMs;
        if (e.reply.empty()) continue;
        EXPECT_EQ(this->link.Read(e.reply.size()), e.reply) << e.request;
        expected.push_back({Transfer::Out, now, e.reply});
    }
    EXPECT_EQ(Joined(peer.Log()), Joined(expected));
    EXPECT_EQ(script.Unanswered(), std::vector<std::string>{"HUH?\r"});
    EXPECT_EQ(script.Requests().size(), std::size(exchanges));
}

TYPED_TEST(ScriptedPeer, SendsFramesAtItsRateAndCutsOrJoinsItsWrites) {
    auto& peer = this->link.peer;
    auto& clock = this->link.clock;
    CPeerScript& script = peer.Script();
    const uint64_t start = clock.NowMs();

    // Frames on their own, every 100 ms of the clock: two are due after 250.
    script.Every(100, [](int n) { return "F" + std::to_string(n) + "\r"; });
    clock.Advance(250);
    EXPECT_EQ(this->link.Read(6), "F0\rF1\r");
    script.Every(0, "");
    ASSERT_TRUE(peer.WaitFor([&] { return this->WritesSoFar() == 2; }));
    EXPECT_EQ(Writes(peer.Log()), (std::vector<Transfer>{{Transfer::Out, start + 250, "F0\r"},
                                                          {Transfer::Out, start + 250, "F1\r"}}));

    // One byte a write, 10 ms apart.
    script.Add({.request = "Q\r", .reply = "ABC\r"});
    script.SetChunks({.min = 1, .max = 1, .gapMs = 10});
    this->Request("Q\r");
    for (size_t n = 3; n <= 5; ++n) {
        ASSERT_TRUE(peer.WaitFor([&] { return this->WritesSoFar() == n; }));
        clock.Advance(10);
    }
    EXPECT_EQ(this->link.Read(4), "ABC\r");
    ASSERT_TRUE(peer.WaitFor([&] { return this->WritesSoFar() == 6; }));
    const uint64_t asked = start + 250;
    const std::vector<Transfer> bytewise = Writes(peer.Log());
    EXPECT_EQ(std::vector<Transfer>(bytewise.begin() + 2, bytewise.end()),
              (std::vector<Transfer>{{Transfer::Out, asked, "A"},
                                     {Transfer::Out, asked + 10, "B"},
                                     {Transfer::Out, asked + 20, "C"},
                                     {Transfer::Out, asked + 30, "\r"}}));

    // Writes of 1 to 3 bytes drawn at random, back to back.
    const std::string long_reply = "0123456789ABCDEFGHIJ\r";
    script.Add({.request = "LONG\r", .reply = long_reply});
    script.SetChunks({.min = 1, .max = 3, .seed = 7});
    const size_t before = this->WritesSoFar();
    this->Request("LONG\r");
    EXPECT_EQ(this->link.Read(long_reply.size()), long_reply);
    ASSERT_TRUE(peer.WaitFor([&] { return peer.Sent().ends_with(long_reply); }));
    const std::vector<Transfer> writes = Writes(peer.Log());
    std::string joined;
    for (size_t i = before; i < writes.size(); ++i) {
        EXPECT_GE(writes[i].bytes.size(), 1u);
        EXPECT_LE(writes[i].bytes.size(), 3u);
        joined += writes[i].bytes;
    }
    EXPECT_EQ(joined, long_reply);
    EXPECT_GE(writes.size() - before, long_reply.size() / 3);

    // A reply held for the next one leaves with it in one write.
    script.SetChunks({});
    script.Add({.request = "A\r", .reply = "a\r", .withNext = true});
    script.Add({.request = "B\r", .reply = "b\r"});
    this->Request("A\r");
    this->Request("B\r");
    EXPECT_EQ(this->link.Read(4), "a\rb\r");
    ASSERT_TRUE(peer.WaitFor([&] { return peer.Sent().ends_with("a\rb\r"); }));
    EXPECT_EQ(Writes(peer.Log()).back().bytes, "a\rb\r");
}

TYPED_TEST(ScriptedPeer, HangsUpInTheMiddleOfAnExchange) {
    auto& peer = this->link.peer;
    peer.Script().SetFraming(CPeerScript::Fixed(2));
    peer.Script().Add({.when = [](std::string_view) { return true; }, .reply = "REPLY\r"});
    // Two exchanges from now, after two bytes of the second reply.
    peer.Script().SetHangUp({.exchanges = 2, .replyBytes = 2});
    this->Request("1\r");
    EXPECT_EQ(this->link.Read(6), "REPLY\r");
    this->Request("2\r");
    EXPECT_EQ(this->link.End(), "closed");
    ASSERT_TRUE(peer.WaitFor([&] { return !peer.LineUp(); }));
    EXPECT_EQ(peer.Drops(), 1);
    EXPECT_EQ(peer.Sent(), "REPLY\rRE");
}

// The line settings the port put on are in the serial port's tests; a new
// instrument on a pseudo-terminal number used before (or not) sees its line
// as it is, not as the old one was set.
TEST(ScriptedPtyPeer, ANewInstrumentSeesItsOwnLine) {
    std::optional<CFakeInstrument> instrument(std::in_place);
    {
        CSerialPort port;
        port.Open(instrument->Path(), 19200, CSerialPort::EvenParity, 7);
        ASSERT_EQ(instrument->LineSeen(), (CFakeInstrument::Line{19200, 7, 'E', 1}));
    }
    instrument.reset();
    instrument.emplace();
    const CFakeInstrument::Line seen = instrument->LineSeen();
    EXPECT_EQ(seen.dataBits, 8);
    EXPECT_EQ(seen.parity, 'N');
}

TEST(LoopbackPeer, RefusesResetsAndTakesTheNextConnection) {
    CLoopbackPeer peer;
    peer.Script().Add({.request = "PING\r", .reply = "PONG\r"});
    peer.Refuse(true);
    EXPECT_EQ(TcpClient(peer.Port()).ConnectError(), ECONNREFUSED);
    peer.Refuse(false);

    // Reset as the first request comes, before any reply.
    {
        TcpClient client(peer.Port());
        ASSERT_EQ(client.ConnectError(), 0);
        peer.Script().SetHangUp({.exchanges = 1, .replyBytes = 0, .reset = true});
        client.Write("PING\r");
        EXPECT_EQ(client.End(), "reset");
    }
    // The next connection is taken on the same port and answered; a reset
    // by the test ends it too.
    TcpClient client(peer.Port());
    client.Write("PING\r");
    EXPECT_EQ(client.Read(5), "PONG\r");
    peer.Hangup(true);
    EXPECT_EQ(client.End(), "reset");
    EXPECT_EQ(peer.Connections(), 2);
    EXPECT_EQ(peer.Drops(), 2);
    EXPECT_EQ(peer.Received(), "PING\rPING\r");
}

// On the test host's clock, a reply six seconds late comes at once when the
// host's time is moved on.
TEST(LoopbackPeer, RunsOnTheTestHostsClock) {
    CTestHost host;
    CHostPeerClock clock(host);
    CLoopbackPeer peer(&clock);
    peer.Script().Add({.request = "T\r", .reply = "t\r", .delayMs = 6000});
    TcpClient client(peer.Port());
    const uint64_t start = host.MonotonicMs();
    client.Write("T\r");
    ASSERT_TRUE(peer.WaitForReceived("T\r"));
    clock.Advance(6000);
    EXPECT_EQ(client.Read(2), "t\r");
    ASSERT_TRUE(peer.WaitFor([&] { return peer.Sent() == "t\r"; }));
    EXPECT_EQ(Writes(peer.Log()), (std::vector<Transfer>{{Transfer::Out, start + 6000, "t\r"}}));
    EXPECT_EQ(host.MonotonicMs(), start + 6000);
}

}  // namespace
