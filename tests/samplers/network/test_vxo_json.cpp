// Cutting the network autosampler's reply stream into messages: whole
// objects, messages that did not close before the next began (dropped, the
// ones after them taken), line ends, objects too long, junk; each stream
// fed whole and a byte at a time with the same result.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "samplers/network/VxoJson.h"

namespace {

using Cutter = vxo::CJsonObjectCutter;
using Event = Cutter::Event;
using Cut = std::vector<std::pair<Event, std::string>>;

// What the cutter hands on, the stream fed in pieces of chunk bytes, with
// junk told apart (it is reported once for each piece that holds some).
Cut CutUp(const std::string& stream, size_t chunk, bool* junk = nullptr) {
    Cut cut;
    Cutter cutter;
    for (size_t at = 0; at < stream.size(); at += chunk)
        cutter.Feed(stream.data() + at, std::min(chunk, stream.size() - at), [&](Event e, std::string_view bytes) {
            if (e != Event::Junk)
                cut.emplace_back(e, std::string(bytes));
            else if (junk)
                *junk = true;
        });
    return cut;
}

const std::string kFirst = R"({"jsonrpc":"2.0","result":{"status":3},"id":5})";
const std::string kSecond = R"({"jsonrpc":"2.0","result":true,"id":6})";

TEST(VxoJsonCutter, MessagesThatDoNotCloseAreDroppedAndTheNextOnesTaken) {
    const std::string huge = R"({"pad":")" + std::string(70 * 1024, 'x');
    const struct Case {
        const char* what;
        std::string stream;
        Cut cut;
    } cases[] = {
        {"whole messages, a brace in a string", kFirst + R"({"m":"{x}"})" + kSecond,
         {{Event::Object, kFirst}, {Event::Object, R"({"m":"{x}"})"}, {Event::Object, kSecond}}},
        {"an unclosed brace", "{" + kFirst + kSecond,
         {{Event::Unclosed, "{"}, {Event::Object, kFirst}, {Event::Object, kSecond}}},
        {"cut off after a value", R"({"jsonrpc":"2.0","id":3)" + kFirst,
         {{Event::Unclosed, R"({"jsonrpc":"2.0","id":3)"}, {Event::Object, kFirst}}},
        {"cut off where a value was due", R"({"jsonrpc":"2.0","result":)" + kFirst + kSecond,
         {{Event::Unclosed, R"({"jsonrpc":"2.0","result":)"}, {Event::Object, kFirst}, {Event::Object, kSecond}}},
        {"an object value that is no message stays a value", R"({"a":{"b":1})" + kSecond,
         {{Event::Unclosed, R"({"a":{"b":1})"}, {Event::Object, kSecond}}},
        // The next message's text reads as the rest of the string, the
        // object in it as the rest of the dropped message: it is lost.
        {"cut off in a string", R"({"jsonrpc":"2.0","result":"ab)" + kFirst + kSecond,
         {{Event::Unclosed, R"({"jsonrpc":"2.0","result":"ab{")"}, {Event::Object, kSecond}}},
        {"a line end in a string", "{\"result\":\"ab\r\n" + kFirst,
         {{Event::Unclosed, "{\"result\":\"ab"}, {Event::Object, kFirst}}},
        {"a stream of lines", kFirst + "\r\n" + R"({"jsonrpc":"2.0","result":)" + "\r\n" + kSecond + "\r\n",
         {{Event::Object, kFirst}, {Event::Unclosed, R"({"jsonrpc":"2.0","result":)"}, {Event::Object, kSecond}}},
        {"objects over several lines", "{\n \"a\": 1\n}\n{\n \"b\": {\"c\": [2, 3]}\n}\n",
         {{Event::Object, "{\n \"a\": 1\n}"}, {Event::Object, "{\n \"b\": {\"c\": [2, 3]}\n}"}}},
        {"too long, then closed", huge + R"("})" + kFirst, {{Event::TooLong, ""}, {Event::Object, kFirst}}},
        {"too long and unclosed", huge + R"(")" + kFirst, {{Event::TooLong, ""}, {Event::Object, kFirst}}},
        {"a wrong closer still closes", R"({"id":1,"result":[1})" + kFirst,
         {{Event::Object, R"({"id":1,"result":[1})"}, {Event::Object, kFirst}}},
        {"junk between messages", "ok " + kFirst + std::string("\0\r\n x", 5), {{Event::Object, kFirst}}},
        {"a broken message's rest is no junk", R"({"a" 1, "b": {"c": 2}})" + kFirst,
         {{Event::Unclosed, R"({"a" )"}, {Event::Object, kFirst}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool junk = false;
        EXPECT_EQ(CutUp(c.stream, c.stream.size(), &junk), c.cut);
        EXPECT_EQ(CutUp(c.stream, 1), c.cut);
        EXPECT_EQ(junk, std::string(c.what) == "junk between messages");
    }
}

}  // namespace
