/*
 * Turns incoming bytes into timed outgoing writes. Take cuts the bytes into requests and Answer
 * puts each reply into m_items, ordered by due time. Next adds the periodic frames that have come
 * due, moves due items into m_writes as pieces and hands out one piece per call. The setters and
 * the peer's thread share this state under m_lock, which is not recursive, so reply and frame
 * functions and the change callback run with it released.
 */
#include "helpers/PeerScript.h"

#include <algorithm>
#include <utility>

#include "helpers/PeerClock.h"

CPeerScript::Framer CPeerScript::Lines(std::string terminator) {
    return [terminator = std::move(terminator)](std::string_view pending) -> size_t {
        const size_t at = pending.find(terminator);
        // With "\r" as terminator, "ID?\rX" gives 4: found at 3, plus one, which leaves "X" for
        // the next request.
        return at == std::string_view::npos ? 0 : at + terminator.size();
    };
}

CPeerScript::Framer CPeerScript::Fixed(size_t length) {
    return [length](std::string_view pending) { return pending.size() >= length ? length : 0; };
}

CPeerScript::Framer CPeerScript::JsonObjects() {
    // Each call scans from the front again, so no state is kept between calls. For {"a":"}"} the
    // brace at index 6 is inside a string and is skipped; the one at index 8 closes the object and
    // gives 9.
    return [](std::string_view pending) -> size_t {
        int depth = 0;
        bool inString = false, escape = false;
        for (size_t i = 0; i < pending.size(); ++i) {
            const char c = pending[i];
            if (inString) {
                if (escape)
                    escape = false;
                else if (c == '\\')
                    escape = true;
                else if (c == '"')
                    inString = false;
            } else if (c == '"') {
                inString = true;
            } else if (c == '{') {
                ++depth;
            } else if (c == '}' && --depth == 0) {
                return i + 1;
            }
        }
        return 0;
    };
}

// m_chunks is declared before m_random, so its seed is already set when the generator reads it.
CPeerScript::CPeerScript(IPeerClock& clock) : m_clock(clock), m_framer(Lines()), m_random(m_chunks.seed) {}

void CPeerScript::SetFraming(Framer framer) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_framer = std::move(framer);
    }
    Changed();
}

void CPeerScript::Add(Rule rule) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Shared, so Answer can go on using a rule after it lets go of the lock, even if another
        // Add moves the vector.
        m_rules.push_back(std::make_shared<Rule>(std::move(rule)));
    }
    Changed();
}

void CPeerScript::Every(uint64_t periodMs, std::function<std::string(int n)> frame) {
    const uint64_t now = m_clock.NowMs();
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // An empty function stops the frames just as a period of 0 does. Set at 1000 with a period
        // of 50, the first frame is due at 1050, and numbering starts again at 0.
        m_periodMs = frame ? periodMs : 0;
        m_frame = m_periodMs ? std::make_shared<std::function<std::string(int)>>(std::move(frame)) : nullptr;
        m_nextFrameAt = m_periodMs ? now + m_periodMs : kNever;
        m_nFrames = 0;
    }
    Changed();
}

void CPeerScript::Every(uint64_t periodMs, std::string frame) {
    Every(periodMs, [frame = std::move(frame)](int) { return frame; });
}

void CPeerScript::SetChunks(Chunks chunks) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_chunks = chunks;
        // Seeding again makes the same seed and sizes give the same cuts in each run.
        m_random.seed(chunks.seed);
    }
    Changed();
}

void CPeerScript::SetHangUp(HangUp hangUp) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Answer compares against the total of requests, so with 3 already in and 2 exchanges
        // asked for, the stored count becomes 5.
        m_hangUp = hangUp;
        // Counted from now on.
        m_hangUp.exchanges += hangUp.exchanges > 0 ? static_cast<int>(m_requests.size()) : 0;
    }
    Changed();
}

std::vector<std::string> CPeerScript::Requests() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_requests;
}

std::vector<std::string> CPeerScript::Unanswered() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_unanswered;
}

void CPeerScript::OnChange(std::function<void()> changed) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_changed = std::move(changed);
}

void CPeerScript::Changed() {
    // Called from a copy outside the lock, so the callback may call back into the script.
    std::function<void()> changed;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        changed = m_changed;
    }
    if (changed) changed();
}

void CPeerScript::Take(std::string_view bytes, uint64_t now) {
    std::vector<std::string> requests;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_pending.append(bytes);
        // A framer result of 0 ends the loop and the rest stays for the next Take. The requests
        // are answered after the lock is released, since Answer takes it itself.
        for (size_t n; !m_pending.empty() && (n = m_framer(m_pending)) > 0;) {
            requests.push_back(m_pending.substr(0, std::min(n, m_pending.size())));
            m_pending.erase(0, n);
        }
    }
    for (const std::string& request : requests) Answer(request, now);
}

void CPeerScript::Answer(const std::string& request, uint64_t now) {
    std::shared_ptr<Rule> rule;
    bool hangUp = false;
    HangUp plan;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_requests.push_back(request);
        for (const auto& r : m_rules) {
            // Rules are tried in the order they were added. One whose count has run down to 0 is
            // passed over, so a later rule can take over the same request; a negative count is
            // never reduced.
            if (r->times == 0 || !(r->when ? r->when(request) : r->request == request)) continue;
            if (r->times > 0) --r->times;
            rule = r;
            break;
        }
        if (!rule) m_unanswered.push_back(request);
        // Requests that no rule took count too, so the line can drop without a reply. Swapping in
        // an empty plan makes it happen once.
        if (m_hangUp.exchanges > 0 && static_cast<int>(m_requests.size()) == m_hangUp.exchanges) {
            hangUp = true;
            plan = std::exchange(m_hangUp, HangUp{});
        }
    }
    Item item;
    if (rule && !rule->drop) {
        // Called on this thread only, with no lock held: it may keep state
        // and look at the script.
        item.bytes = rule->answer ? rule->answer(request) : rule->reply;
        if (rule->corrupt >= 0 && static_cast<size_t>(rule->corrupt) < item.bytes.size())
            item.bytes[static_cast<size_t>(rule->corrupt)] ^= 1;
        item.withNext = rule->withNext;
    }
    if (hangUp) {
        // Only ever shortens: with replyBytes 2, "12.5\r" leaves as "12" and then the line drops.
        item.bytes.resize(std::min(item.bytes.size(), plan.replyBytes));
        // A held item would keep the hang-up waiting for a later reply.
        item.withNext = false;
        item.hangUp = true;
        item.reset = plan.reset;
    }
    if (item.bytes.empty() && !item.hangUp) return;
    // A request at 100 with a delay of 50 is due at 150; one at 110 without delay is then also due
    // at 150, not before it.
    const uint64_t delay = rule && !rule->drop ? rule->delayMs : 0;
    std::lock_guard<std::mutex> lock(m_lock);
    // Replies leave in the order of their requests.
    item.due = m_lastReplyDue = std::max(now + delay, m_lastReplyDue);
    Queue(std::move(item));
}

void CPeerScript::Queue(Item item) {
    // Needs m_lock held. upper_bound places an item behind others due at the same time, so equal
    // times keep the order of queueing.
    auto at = std::upper_bound(m_items.begin(), m_items.end(), item.due,
                               [](uint64_t due, const Item& i) { return due < i.due; });
    m_items.insert(at, std::move(item));
}

void CPeerScript::MakeFrames(uint64_t now) {
    for (;;) {
        std::shared_ptr<std::function<std::string(int)>> frame;
        int n = 0;
        uint64_t due = 0;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            if (!m_frame || m_nextFrameAt > now) return;
            frame = m_frame;
            n = m_nFrames++;
            due = m_nextFrameAt;
            // Stepping from the due time rather than from now avoids drift and catches up: with a
            // period of 50 and frames due from 1050, a call at 1160 makes those of 1050, 1100 and
            // 1150.
            m_nextFrameAt += m_periodMs;
        }
        Item item;
        item.due = due;
        item.bytes = (*frame)(n);
        std::lock_guard<std::mutex> lock(m_lock);
        Queue(std::move(item));
    }
}

size_t CPeerScript::ChunkSize() {
    if (m_chunks.max == 0) return kAll;
    // At least 1, so the cutting loop in Release moves forward; a min above max is lowered to max.
    const size_t low = std::max<size_t>(1, std::min(m_chunks.min, m_chunks.max));
    return std::uniform_int_distribution<size_t>(low, m_chunks.max)(m_random);
}

void CPeerScript::Release(uint64_t now) {
    while (!m_items.empty() && m_items.front().due <= now) {
        // A reply held for the next one goes with it.
        size_t n = 1;
        while (n <= m_items.size() && m_items[n - 1].withNext) ++n;
        if (n > m_items.size() || m_items[n - 1].due > now) return;
        Item group;
        for (size_t i = 0; i < n; ++i) {
            group.bytes += m_items.front().bytes;
            // Overwritten on each turn, so the last item of the group decides.
            group.hangUp = m_items.front().hangUp;
            group.reset = m_items.front().reset;
            m_items.pop_front();
        }
        size_t at = 0;
        bool first = true;
        // Runs at least once, so a hang-up without bytes still yields a write. Ten bytes cut by 4
        // give 4, 4 and 2; the last two wait for the gap, and only the final one carries the
        // hang-up.
        do {
            Write write;
            write.bytes = group.bytes.substr(at, ChunkSize());
            at += write.bytes.size();
            if (at >= group.bytes.size()) {
                write.hangUp = group.hangUp;
                write.reset = group.reset;
            }
            m_writes.push_back({std::move(write), !first});
            first = false;
        } while (at < group.bytes.size());
    }
}

std::optional<CPeerScript::Write> CPeerScript::Next(uint64_t now) {
    // Comes before the lock because MakeFrames takes it itself.
    MakeFrames(now);
    std::lock_guard<std::mutex> lock(m_lock);
    Release(now);
    // With the last write at 200 and a gap of 20, a following piece is held until 220.
    if (m_writes.empty() || (m_writes.front().follows && m_lastWriteAt + m_chunks.gapMs > now)) return std::nullopt;
    Write write = std::move(m_writes.front().write);
    m_writes.pop_front();
    m_lastWriteAt = now;
    return write;
}

uint64_t CPeerScript::NextDue() const {
    std::lock_guard<std::mutex> lock(m_lock);
    uint64_t due = m_nextFrameAt;
    // The first piece of a reply counts as due at 0, meaning at once.
    if (!m_writes.empty()) due = std::min(due, m_writes.front().follows ? m_lastWriteAt + m_chunks.gapMs : 0);
    // The first item that is not held for a later one (which only time or a
    // request can bring).
    for (const Item& item : m_items) {
        if (!item.withNext) {
            due = std::min(due, item.due);
            break;
        }
    }
    return due;
}

void CPeerScript::LineDropped() {
    std::lock_guard<std::mutex> lock(m_lock);
    // Rules, recorded requests, the hang-up plan and the frame timer outlive the connection.
    m_pending.clear();
    m_items.clear();
    m_writes.clear();
    // Otherwise the first reply on the next connection could wait for a delay that belonged to the
    // old one.
    m_lastReplyDue = 0;
}
