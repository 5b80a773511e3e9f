// The network autosampler's JSON-RPC replies as its receive thread meets
// them: the stream (after a first byte that chooses the piece size, 1 to
// 80, and a second that chooses a good reply) is cut into messages whole
// and in pieces, which must give the same messages, drops and junk; every
// message is one object within the buffer's bound; what the reply reader
// asks of a message stays within its tokens, and the log's text of a
// message is printable UTF-8. Whatever the stream holds, a good reply
// after it, fed as the next receive or in the same pieces, is taken: told
// after at most one drop, and nothing else with it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <wx/string.h>

#include "FuzzSupport.h"
#include "samplers/network/VxoJson.h"

namespace {

using Cutter = vxo::CJsonObjectCutter;
using Event = Cutter::Event;
using Messages = std::vector<std::pair<Event, std::string>>;  // objects, too long, unclosed

// Good replies as the sampler sends them: a status, an error with a message
// holding what a damaged reading could trip on, a parameter set.
const char* const kReplies[] = {
    R"({"jsonrpc":"2.0","result":{"status":0,"error":0,"inject":false},"id":4242})",
    R"({"jsonrpc":"2.0","error":{"code":-32000,"message":"{\"a\":[\"}\\u0041\n"},"id":17})",
    R"({"jsonrpc":"2.0","result":{"version":"1.4","vials":54,"fill_spd":12.5,"syringe_in_spd":-1e3},"id":0})",
    R"({"jsonrpc":"2.0","result":true,"id":1234})",
};

struct Cut {
    Messages messages;
    bool junk = false;
    bool operator==(const Cut&) const = default;
};

// Feeds the bytes in pieces of chunk bytes, adding what the cutter hands on.
void Feed(Cutter& cutter, const uint8_t* data, size_t size, size_t chunk, Cut& cut) {
    InChunks(data, size, chunk, [&](const uint8_t* piece, size_t n) {
        cutter.Feed(reinterpret_cast<const char*>(piece), n, [&](Event e, std::string_view bytes) {
            if (e == Event::Junk)
                cut.junk = true;
            else
                cut.messages.emplace_back(e, std::string(bytes));
        });
    });
}

Cut CutUp(const uint8_t* data, size_t size, size_t chunk) {
    Cut cut;
    Cutter cutter;
    Feed(cutter, data, size, chunk, cut);
    return cut;
}

// What feeding the reply after the stream hands on: the reply, after at
// most one drop.
void CheckReplyTaken(const Messages& after, const std::string& reply) {
    FUZZ_CHECK(!after.empty() && after.size() <= 2);
    FUZZ_CHECK(after.back() == std::make_pair(Event::Object, reply));
    if (after.size() == 2) FUZZ_CHECK(after.front().first == Event::Unclosed || after.front().first == Event::TooLong);
}

void Read(const std::string& message) {
    FUZZ_CHECK(message.size() >= 2 && message.size() <= Cutter::kMaxObject);
    FUZZ_CHECK(message.front() == '{' && message.back() == '}');
    vxo::CJsonTokens json;
    if (!json.Parse(message)) return;
    FUZZ_CHECK(json.Count() >= 1 && json.Count() <= vxo::CJsonTokens::kMaxTokens);
    for (int i = 0; i < json.Count(); ++i) {
        const auto& t = json.Tok(i);
        FUZZ_CHECK(t.start >= 0 && t.start <= t.end && static_cast<size_t>(t.end) <= message.size());
        FUZZ_CHECK(json.Skip(i) > i && json.Skip(i) <= json.Count());
        (void)vxo::JsonTokenToInt(json, i, -1000, 1000);
        if (const auto f = vxo::JsonTokenToFloat(json, i)) FUZZ_CHECK(f == f);  // never NaN
    }
    for (const char* key : {"id", "result", "error", "status", "jsonrpc"}) {
        const int member = json.Member(key);
        FUZZ_CHECK(member >= -1 && member < json.Count());
        const int found = json.FindKey(key);
        FUZZ_CHECK(found >= -1 && found < json.Count());
        if (member >= 0) (void)json.Member("code", member);
        if (const auto v = vxo::JsonGetInt(json, key, 0, 255)) FUZZ_CHECK(*v >= 0 && *v <= 255);
        (void)vxo::JsonGetBool(json, key);
    }
}

void LogText(const std::string& bytes) {
    const std::string text = vxo::PeerText(bytes, 900);
    FUZZ_CHECK(text.size() <= 903);
    for (const char c : text) FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
    FUZZ_CHECK(text.empty() || !wxString::FromUTF8(text.data(), text.size()).empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSetUp();
    if (size < 2) return 0;
    const size_t chunk = ChunkSize(data[0]);
    const std::string reply = kReplies[data[1] % std::size(kReplies)];
    const uint8_t* stream = data + 2;
    const size_t length = size - 2;

    const Cut whole = CutUp(stream, length, length);
    FUZZ_CHECK(CutUp(stream, length, chunk) == whole);
    for (const auto& [event, bytes] : whole.messages) {
        if (event == Event::Object) Read(bytes);
        FUZZ_CHECK(bytes.size() <= Cutter::kMaxObject);
        LogText(bytes);
    }

    // The reply as the next receive, and in the same pieces as the stream.
    const auto* replyBytes = reinterpret_cast<const uint8_t*>(reply.data());
    Cutter cutter;
    Cut fed;
    Feed(cutter, stream, length, chunk, fed);
    FUZZ_CHECK(fed == whole);
    Cut after;
    Feed(cutter, replyBytes, reply.size(), reply.size(), after);
    CheckReplyTaken(after.messages, reply);
    FUZZ_CHECK(!after.junk);

    std::string joined(reinterpret_cast<const char*>(stream), length);
    joined += reply;
    const Cut all = CutUp(reinterpret_cast<const uint8_t*>(joined.data()), joined.size(), chunk);
    FUZZ_CHECK(all.messages.size() >= whole.messages.size());
    FUZZ_CHECK(std::equal(whole.messages.begin(), whole.messages.end(), all.messages.begin()));
    const Messages tail(all.messages.begin() + static_cast<long>(whole.messages.size()), all.messages.end());
    CheckReplyTaken(tail, reply);
    return 0;
}
