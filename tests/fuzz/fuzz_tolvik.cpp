// The process instrument's replies as its worker reads them: the input
// holds a chunk-size byte, then the replies to "SN", "I", "PC", "A" and
// "BS", each after a byte of its length, and the rest is the data block.
// Each is read through the driver's reply reading from a line that hands
// over the bytes in pieces of that size and from one that hands them over
// whole: the identity texts, the state fields, the start's answer and the
// block's readings come out the same.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "FuzzSupport.h"
#include "base/Logger.h"
#include "devices/tolvik/Tolvik.h"

namespace {

// A line that hands over the bytes in pieces; quiet once they are out, and
// a wait without limit then ends as cancelled.
tolvik::ReadSome Line(std::string_view bytes, size_t chunk, size_t& at) {
    return [bytes, chunk, &at](uint8_t* buffer, int max, bool unlimited) {
        if (at >= bytes.size()) return unlimited ? -1 : 0;
        const size_t n = std::min({chunk, bytes.size() - at, static_cast<size_t>(max)});
        std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + n),
                  buffer);
        at += n;
        return static_cast<int>(n);
    };
}

// A reply read as the driver reads it (at most 600 bytes, one retry, up to a CR).
std::string Reply(std::string_view bytes, size_t chunk, int max = 600, bool stopAtCr = true) {
    size_t at = 0;
    uint8_t buffer[900] = {};
    const int n = tolvik::ReadReply(Line(bytes, chunk, at), buffer, max, 1, stopAtCr);
    FUZZ_CHECK(n >= 0 && n <= max);
    return std::string(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
}

struct Session {
    std::vector<std::optional<wxString>> identity;
    std::optional<std::array<wxString, 10>> state;
    bool started = false;
    bool block = false;
    std::vector<std::pair<int32_t, int32_t>> readings;
    bool operator==(const Session&) const = default;
};

Session Play(const std::vector<std::string_view>& replies, std::string_view block, size_t chunk) {
    static CLogger quiet;  // never started: writes nothing
    Session s;
    const char* const commands[] = {"SN\r", "I\r", "PC\r"};
    for (int i = 0; i < 3; ++i) s.identity.push_back(tolvik::IdentityOf(commands[i], Reply(replies[i], chunk)));
    s.state = tolvik::StateOf(Reply(replies[3], chunk));
    s.started = Reply(replies[4], chunk, 3, false) == "BS\r";
    size_t at = 0;
    s.block = tolvik::ReadBlock(
        Line(block, chunk, at), [&](int32_t a, int32_t b) { s.readings.emplace_back(a, b); }, quiet);
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSetUp();
    if (size < 1) return 0;
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    std::vector<std::string_view> replies;
    for (int i = 0; i < 5; ++i) {
        const size_t n = rest.empty() ? 0 : std::min<size_t>(static_cast<uint8_t>(rest[0]), rest.size() - 1);
        replies.push_back(rest.empty() ? rest : rest.substr(1, n));
        rest.remove_prefix(rest.empty() ? 0 : n + 1);
    }
    const Session whole = Play(replies, rest, size);
    FUZZ_CHECK(Play(replies, rest, ChunkSize(data[0])) == whole);
    if (whole.block) FUZZ_CHECK(!whole.readings.empty());
    return 0;
}
