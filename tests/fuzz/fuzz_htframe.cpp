// The HT samplers' reply lines. The stream goes through the line assembler
// (one byte at a time, so the pieces it comes in cannot matter): every
// reply it passes holds its length and check as hexadecimal digits, its
// check right and its data before the line's CR. The input is also checked
// as one line against a check written here from the frame's definition.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "FuzzSupport.h"
#include "samplers/ht/HtFrame.h"

namespace {

bool Hex(const char* text, int n) {
    for (int i = 0; i < n; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
    return true;
}

int HexValue(const char* text, int n) {
    int value = 0;
    for (int i = 0; i < n; ++i) {
        const char c = text[i];
        value = value * 16 + (c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    return value;
}

// The check of a line whose CR stands at cr, from the frame's definition.
bool Passes(const char* line, int cr) {
    if (cr < 15 || !Hex(line + 11, 4)) return false;
    const int length = HexValue(line + 11, 4);
    if (length < 16 || length > 255 || length >= cr || !Hex(line + length - 1, 2)) return false;
    int check = 0;
    for (int i = 1; i <= length - 2; ++i) check ^= static_cast<unsigned char>(line[i]);
    return HexValue(line + length - 1, 2) == check;
}

void CheckReply(const ht::Reply& reply, int cr) {
    FUZZ_CHECK(reply.length >= 16 && reply.length < cr && reply.length <= 255);
    FUZZ_CHECK(Passes(reply.line, cr));
    // The last data byte ends before the check digits.
    FUZZ_CHECK(15 + 2 * reply.DataCount() <= reply.length - 1);
    for (int k = 0; k < reply.DataCount(); ++k) (void)reply.Data(k);
    if (Hex(reply.line + 1, 2)) FUZZ_CHECK(reply.Command() == HexValue(reply.line + 1, 2));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSetUp();
    ht::LineAssembler assembler;
    ht::Reply reply;
    for (size_t i = 0; i < size; ++i) {
        if (assembler.Feed(data[i], reply) != ht::LineAssembler::Event::Frame) continue;
        // The line's first CR is its end.
        const void* cr = std::memchr(reply.line, '\r', ht::kLineSize);
        FUZZ_CHECK(cr != nullptr);
        CheckReply(reply, static_cast<int>(static_cast<const char*>(cr) - reply.line));
    }

    // The whole input as one line, up to its first CR.
    if (size > ht::kLineSize) return 0;
    char line[ht::kLineSize + 1] = {};
    std::memcpy(line, data, size);
    const char* end = static_cast<const char*>(std::memchr(line, '\r', size));
    const int cr = end ? static_cast<int>(end - line) : static_cast<int>(size);
    line[cr] = '\r';
    const bool passed = ht::CheckReply(line, cr, &reply);
    FUZZ_CHECK(passed == Passes(line, cr));
    if (passed) CheckReply(reply, cr);
    return 0;
}
