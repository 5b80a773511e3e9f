// Cutting the network autosampler's reply stream into messages: whole
// objects, messages cut off or damaged (dropped and told once, the next
// message taken), line ends, objects too long, junk; each stream fed whole
// and a byte at a time with the same result.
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
         {{Event::Unclosed, R"({"a")"}, {Event::Object, kFirst}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool junk = false;
        EXPECT_EQ(CutUp(c.stream, c.stream.size(), &junk), c.cut);
        EXPECT_EQ(CutUp(c.stream, 1), c.cut);
        EXPECT_EQ(junk, std::string(c.what) == "junk between messages");
    }
}

// A message damaged anywhere and followed by a good reply, in one piece or
// byte by byte: the damage is dropped and told once, the reply is taken.
TEST(VxoJsonCutter, AfterAnyDamageTheNextReplyIsTaken) {
    const std::string reply = R"({"jsonrpc":"2.0","result":{"status":0,"error":0,"inject":false},"id":77})";
    const std::string head = R"({"jsonrpc":"2.0",)";
    // Nested deeper than a message's tokens reach: the grammar breaks at
    // the bracket past that depth.
    const std::string deepTold = head + R"("result":)" + std::string(63, '[');
    const struct Case {
        const char* what;
        std::string damaged;
        std::string told;  // the bytes told dropped
    } cases[] = {
        {"cut inside a string value", head + R"("result":"ab)", ""},
        {"cut inside a key", head + R"("res)", ""},
        {"cut right after a key's opening quote", head + R"(")", ""},
        {"cut inside an escape", head + R"("result":"ab\)", ""},
        {"cut inside a \\u escape", head + R"("result":"\u00)", ""},
        {"an escape the grammar has not", head + R"("result":"\q", "id":5})", head + R"("result":"\)"},
        {"cut inside a number", head + R"("id":12)", ""},
        {"cut inside true", head + R"("result":tr)", ""},
        {"a stray quote after a value", head + R"("id":5"})", head + R"("id":5)"},
        {"a stray quote opening a string", head + R"("result":""ok"})", head + R"("result":"")"},
        {"an unclosed brace", "{", ""},
        {"cut where a value was due", head + R"("result":)", ""},
        {"cut inside an array of objects", head + R"("result":[{"a":"x)", ""},
        {"cut inside a string holding braces", head + R"("result":"{\"a\":[{)", ""},
        {"a control byte inside a string", head + "\"result\":\"a\x01b\",\"id\":5}", head + "\"result\":\"a"},
        {"nested beyond any message", deepTold + std::string(7, '['), deepTold},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string told = c.told.empty() ? c.damaged : c.told;
        const Cut expected = {{Event::Unclosed, told}, {Event::Object, reply}};
        for (const size_t chunk : {c.damaged.size() + reply.size(), size_t{1}, c.damaged.size()})
            EXPECT_EQ(CutUp(c.damaged + reply, chunk), expected) << chunk;
    }
}

}  // namespace
