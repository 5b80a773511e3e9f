// The network autosampler's JSON-RPC replies as its receive thread meets
// them: the stream (after a first byte that chooses the piece size, 1 to
// 80) is cut into messages whole and in pieces, which must give the same
// messages, drops and junk; every message is one object within the
// buffer's bound; what the reply reader asks of a message stays within its
// tokens, and the log's text of a message is printable UTF-8.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <wx/string.h>

#include "FuzzSupport.h"
#include "samplers/network/VxoJson.h"

namespace {

using Cutter = vxo::CJsonObjectCutter;

struct Cut {
    std::vector<std::pair<Cutter::Event, std::string>> messages;  // objects, too long, unclosed
    bool junk = false;
    bool operator==(const Cut&) const = default;
};

Cut CutUp(const uint8_t* data, size_t size, size_t chunk) {
    Cut cut;
    Cutter cutter;
    InChunks(data, size, chunk, [&](const uint8_t* piece, size_t n) {
        cutter.Feed(reinterpret_cast<const char*>(piece), n, [&](Cutter::Event e, std::string_view bytes) {
            if (e == Cutter::Event::Junk)
                cut.junk = true;
            else
                cut.messages.emplace_back(e, std::string(bytes));
        });
    });
    return cut;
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
    if (size < 1) return 0;
    const Cut whole = CutUp(data + 1, size - 1, size);
    FUZZ_CHECK(CutUp(data + 1, size - 1, ChunkSize(data[0])) == whole);
    for (const auto& [event, bytes] : whole.messages) {
        if (event == Cutter::Event::Object) Read(bytes);
        FUZZ_CHECK(bytes.size() <= Cutter::kMaxObject);
        LogText(bytes);
    }
    return 0;
}
