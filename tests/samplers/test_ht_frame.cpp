// The HT text frame: requests byte for byte, replies through the line
// assembler (dropped bytes, power-on line, wrapping, the check inside its
// own line, its length and check digits hexadecimal throughout).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "samplers/ht/HtFrame.h"

namespace {

using Event = ht::LineAssembler::Event;

// A reply made apart from the driver's code: header, data, check in the
// given case, CR.
std::string MakeReply(int command, int errors, int mode, const std::vector<int>& data, bool lower = false,
                      int length = -1) {
    char text[600];
    if (length < 0) length = 16 + 2 * static_cast<int>(data.size());
    int n = std::snprintf(text, sizeof text, "$%02X%02X00%02X00%04X", command, errors, mode, length);
    for (const int d : data) n += std::snprintf(text + n, sizeof text - n, "%02X", d);
    int check = 0;
    for (int i = 1; i < n; ++i) check ^= static_cast<unsigned char>(text[i]);
    n += std::snprintf(text + n, sizeof text - n, lower ? "%02x\r" : "%02X\r", check);
    return std::string(text, n);
}

// What the assembler made of the bytes, event by event (None left out),
// and the command of the last frame.
struct Fed {
    std::vector<Event> events;
    int lastCommand = -1;
};
Fed Feed(const std::string& bytes) {
    ht::LineAssembler assembler;
    Fed fed;
    ht::Reply reply;
    for (const char c : bytes) {
        const Event e = assembler.Feed(static_cast<uint8_t>(c), reply);
        if (e == Event::None) continue;
        fed.events.push_back(e);
        if (e == Event::Frame) fed.lastCommand = reply.Command();
    }
    return fed;
}

TEST(HtFrame, RequestsAreWrittenByteForByte) {
    EXPECT_EQ(ht::BuildRequest(5, 0, nullptr, true), "$0500000000001004\r\n");
    EXPECT_EQ(ht::BuildRequest(5, 0, nullptr, true).size(), 19u);
    EXPECT_EQ(ht::BuildRequest(5, 0, nullptr, false), "$0500000000001004\r");
    const uint8_t one = 1;
    EXPECT_EQ(ht::BuildRequest(2, 1, &one, true), "$020000000000120100\r\n");
    const uint8_t bytes[] = {0xAB, 0x0c};
    const std::string r = ht::BuildRequest(0x1F, 2, bytes, false);
    EXPECT_EQ(r.substr(0, 19), "$1F000000000014AB0C");  // L = 0x14, data upper case
    EXPECT_TRUE(ht::CheckReply(r.data(), static_cast<int>(r.size()) - 1, nullptr));
}

TEST(HtFrame, RepliesThroughTheLineAssembler) {
    // A line whose bytes, with "\r" at position 15, check right; the earlier
    // line leaves them in the buffer and the short one ends at that CR.
    std::string leftover = "$0500000000" + std::string("0020") + "\r" + std::string(16, '3');
    int check = 0;
    for (int i = 1; i <= 0x20 - 2; ++i) check ^= static_cast<unsigned char>(leftover[i]);
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", check);
    leftover += digits;
    std::string damaged = leftover;
    damaged[15] = '0';
    damaged += "\r";

    std::string nulReply = MakeReply(17, 0, 0, {1, 2});
    nulReply[0] = '\0';

    // The text before the check digits, closed by its check and CR; with
    // stray, a check whose first digit is the sum and whose second is no
    // digit ("7q" for a sum of 7).
    auto withCheck = [](const std::string& text, bool stray) {
        int check = 0;
        for (size_t i = 1; i < text.size(); ++i) check ^= static_cast<unsigned char>(text[i]);
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", check);
        return text + (stray ? std::string(1, "0123456789ABCDEF"[check & 0xF]) + "q" : std::string(digits)) + "\r";
    };
    // A data byte that makes the sum of the reply's text a single digit.
    std::string smallSum;
    for (int d = 0; d < 256 && smallSum.empty(); ++d) {
        const std::string r = MakeReply(5, 0, 0, {d});
        if (r.substr(r.size() - 3, 1) == "0") smallSum = r.substr(0, r.size() - 3);
    }
    ASSERT_FALSE(smallSum.empty());

    const struct Case {
        const char* what;
        std::string bytes;
        std::vector<Event> events;
        int command;
    } cases[] = {
        {"a good reply", MakeReply(17, 0, 3, {0, 1, 2}), {Event::Frame}, 17},
        {"lower-case check digits", MakeReply(3, 0, 0, {5, 1}, true), {Event::Frame}, 3},
        {"length 0", MakeReply(5, 0, 0, {}, false, 0), {Event::BadFrame}, -1},
        {"length 256", MakeReply(5, 0, 0, {}, false, 256), {Event::BadFrame}, -1},
        {"a wrong check", MakeReply(5, 0, 0, {0x12}).replace(15, 1, "9"), {Event::BadFrame}, -1},
        {"LF and junk before $", "\n\nxyz" + MakeReply(5, 0, 1, {}) + "\n" + MakeReply(12, 0, 1, {}) + "\n",
         {Event::Frame, Event::Frame}, 12},
        {"the power-on line", std::string("\0\1\1\1\1\1\1\1\r", 9), {Event::PowerOn}, -1},
        {"a NUL line one byte off", std::string("\0\1\1\1\1\1\2\1\r", 9), {Event::BadFrame}, -1},
        {"a NUL line that checks", nulReply, {Event::Frame}, 17},
        {"$ after 256 characters without CR", "$" + std::string(255, 'A') + MakeReply(5, 0, 0, {}), {Event::Frame}, 5},
        {"L reaching past the CR", damaged + leftover.substr(0, 15) + "\r", {Event::BadFrame, Event::BadFrame}, -1},
        {"the sum's own check", withCheck(smallSum, false), {Event::Frame}, 5},
        {"a check digit that is no digit", withCheck(smallSum, true), {Event::BadFrame}, -1},
        // "010q" would read as a length of 16, its check at 15 and 16.
        {"a length digit that is no digit", withCheck("$0500000000010q", false), {Event::BadFrame}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Fed fed = Feed(c.bytes);
        EXPECT_EQ(fed.events, c.events);
        EXPECT_EQ(fed.lastCommand, c.command);
    }
}

TEST(HtFrame, HeaderAndDataAreReadFromTheirPositions) {
    const std::string line = MakeReply(17, 0x14, 18, {0x40, 0xff, 7, 0, 0, 0, 0, 0, 0x99});
    ht::Reply reply;
    ASSERT_TRUE(ht::CheckReply(line.data(), static_cast<int>(line.size()) - 1, &reply));
    EXPECT_EQ(reply.Command(), 17);
    EXPECT_EQ(reply.Errors(), 0x14);
    EXPECT_EQ(reply.Mode(), 18);
    ASSERT_EQ(reply.DataCount(), 9);
    EXPECT_EQ(reply.Data(1), 0xFF);
    EXPECT_EQ(reply.Data(8), 0x99);
    EXPECT_EQ(ht::ReadHex("1g", 2), 1);  // a character that is no digit ends the number
}

}  // namespace
