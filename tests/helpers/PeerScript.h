// The script of a test peer: how it answers the requests it receives and
// what it sends on its own, whatever the line (a pseudo-terminal in
// CFakeInstrument, a TCP connection in CLoopbackPeer).
//
// The bytes that come in are cut into requests by the framing (lines ending
// in "\r" unless set); each request goes to the first rule that takes it,
// which answers with fixed bytes or with bytes made from the request by a
// function that may keep state (a register written by one request and read
// back by a later one). A reply may wait on the peer's clock, be dropped,
// have one byte damaged, or wait for the next reply to leave in the same
// write. Frames may go out on their own at a rate on the clock. What leaves
// is cut into writes of a chosen or random size, with a gap on the clock
// between the writes of one reply. The line can drop after a number of
// exchanges, before, in the middle of or after the last reply.
//
// A test sets the script from its thread at any time; the peer's thread
// runs it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

class IPeerClock;

class CPeerScript {
public:
    static constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();
    static constexpr size_t kAll = std::numeric_limits<size_t>::max();

    // The length of the first whole request at the front of what has come
    // in; 0 while it is not whole yet.
    using Framer = std::function<size_t(std::string_view pending)>;
    // Requests ending in the terminator (included).
    static Framer Lines(std::string terminator = "\r");
    // Requests of a fixed length.
    static Framer Fixed(size_t length);
    // JSON objects sent back to back: each ends where its braces close
    // (braces inside strings do not count).
    static Framer JsonObjects();

    struct Rule {
        std::string request{};                             // the request byte for byte, or
        std::function<bool(std::string_view)> when{};      // a test of it (wins over request), run under the script's lock
        std::string reply{};                               // the reply, or
        std::function<std::string(std::string_view)> answer{};  // one made from the request (wins over reply),
                                                                // on the peer's thread, no lock held
        uint64_t delayMs = 0;                              // after the request, on the peer's clock
        bool drop = false;                                 // no reply at all
        int corrupt = -1;                                  // this byte of the reply leaves with its lowest bit flipped
        bool withNext = false;                             // the reply waits for the next one and leaves in its write
        int times = -1;                                    // requests it takes before it retires; -1: no end
    };
    // Sizes of the writes: 0 sends each reply (or joined replies) in one
    // write; otherwise a size drawn from [min, max] for each write. The gap
    // is the time on the clock between the writes of one reply.
    struct Chunks {
        size_t min = 0;
        size_t max = 0;
        uint64_t gapMs = 0;
        uint32_t seed = 1;
    };
    // The line drops once `exchanges` requests (counted from when it is set)
    // have come in and `replyBytes` bytes of the reply to the last of them
    // have left (kAll: the whole reply, 0: none of it); `reset` resets a TCP
    // connection instead of closing it. Happens once; 0 exchanges: never.
    struct HangUp {
        int exchanges = 0;
        size_t replyBytes = kAll;
        bool reset = false;
    };
    // One write of the peer.
    struct Write {
        std::string bytes;
        bool hangUp = false;  // the line drops after it
        bool reset = false;
    };

    explicit CPeerScript(IPeerClock& clock);
    CPeerScript(const CPeerScript&) = delete;
    CPeerScript& operator=(const CPeerScript&) = delete;

    // ---- Setting it up (any thread) ----------------------------------------------
    void SetFraming(Framer framer);
    void Add(Rule rule);
    // Frames sent on their own every period, the first one a period from now;
    // frame(n) makes the n-th (from 0). A period of 0 stops them.
    void Every(uint64_t periodMs, std::function<std::string(int n)> frame);
    void Every(uint64_t periodMs, std::string frame);
    void SetChunks(Chunks chunks);
    void SetHangUp(HangUp hangUp);

    // ---- What happened (any thread) ----------------------------------------------
    // Every whole request so far, answered or not, in order.
    std::vector<std::string> Requests() const;
    // The requests no rule took.
    std::vector<std::string> Unanswered() const;

    // ---- The peer's thread ---------------------------------------------------------
    // Called when something is set, from the setting thread.
    void OnChange(std::function<void()> changed);
    // Bytes that came in at the time.
    void Take(std::string_view bytes, uint64_t now);
    // The next write due at the time, if any.
    std::optional<Write> Next(uint64_t now);
    // The time something is due next; kNever when nothing waits on the clock.
    uint64_t NextDue() const;
    // The line dropped: what came in unframed and what has not left go.
    void LineDropped();

private:
    struct Item {
        uint64_t due = 0;
        std::string bytes;
        bool withNext = false;
        bool hangUp = false;
        bool reset = false;
    };

    void Changed();
    void Answer(const std::string& request, uint64_t now);
    void Queue(Item item);
    void MakeFrames(uint64_t now);
    void Release(uint64_t now);
    size_t ChunkSize();

    IPeerClock& m_clock;
    mutable std::mutex m_lock;
    std::function<void()> m_changed;
    Framer m_framer;
    std::vector<std::shared_ptr<Rule>> m_rules;
    uint64_t m_periodMs = 0;
    uint64_t m_nextFrameAt = kNever;
    std::shared_ptr<std::function<std::string(int)>> m_frame;
    int m_nFrames = 0;
    Chunks m_chunks;
    std::mt19937 m_random;
    HangUp m_hangUp;

    std::string m_pending;
    std::vector<std::string> m_requests;
    std::vector<std::string> m_unanswered;
    uint64_t m_lastReplyDue = 0;
    std::deque<Item> m_items;   // by due time
    // Released, cut into writes; a piece that follows another of its reply
    // waits for the gap.
    struct Piece {
        Write write;
        bool follows = false;
    };
    std::deque<Piece> m_writes;
    uint64_t m_lastWriteAt = 0;
};
