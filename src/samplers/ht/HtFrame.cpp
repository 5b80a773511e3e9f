/*
 * Turns a command number and data bytes into the text line a sampler takes, and received bytes
 * back into checked replies. BuildRequest writes a line. LineAssembler::Feed collects bytes up to
 * a CR, then lets IsPowerOnLine and CheckReply judge the whole line. Both directions rest on one
 * rule: the length field is the position of the last check digit, counted from "$" as 0. A Reply
 * points into the assembler's buffer, so it must be used before the next byte is fed.
 */
#include "samplers/ht/HtFrame.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace ht {

const ErrorFlag kErrorFlags[5] = {
    {1, "Ошибка контрольной суммы в отправленной посылке"},
    {2, "Неправильная длина посылки"},
    {4, "Команду невозможно выполнить"},
    {8, "Неправильная команда"},
    {16, "Неправильные данные в переданной посылке"},
};

// The data starts at position 15, so the last check digit stands at 2 * count + 16. Command 3
// without data gives "$03000000000010", then the check 02 and CR. With 119 data bytes the length
// is 254, still two digits, and the line with its CR fills 256 characters, which leaves one for
// the terminating zero.
std::string BuildRequest(int command, int count, const uint8_t* data, bool lineFeed) {
    count = std::clamp(count, 0, kMaxRequestData);
    char text[kLineSize + 1];
    int n = std::snprintf(text, sizeof text, "$%02X0000000000%02X", command & 0xFF, 2 * count + 16);
    for (int k = 0; k < count; ++k) n += std::snprintf(text + n, sizeof text - n, "%02X", data[k]);
    unsigned check = 0;
    for (int i = 1; i < n; ++i) check ^= static_cast<uint8_t>(text[i]);
    n += std::snprintf(text + n, sizeof text - n, "%02X\r", check);
    std::string request(text, n);
    if (lineFeed) request += '\n';
    return request;
}

int ReadHex(const char* text, int n) {
    int value = 0;
    for (int i = 0; i < n; ++i) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            break;
        value = value * 16 + digit;
    }
    return value;
}

namespace {

// n characters that are all hexadecimal digits.
bool AllHex(const char* text, int n) {
    return std::all_of(text, text + n, [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

}  // namespace

bool CheckReply(const char* line, int cr, Reply* reply) {
    if (cr < 15) return false;  // no whole length field
    // A field that stops short at a stray character would read as a smaller
    // number: the length and the check must be digits throughout.
    if (!AllHex(line + 11, 4)) return false;
    const int length = ReadHex(line + 11, 4);
    if (length < 1 || length > 255 || length >= cr) return false;
    if (length < 16) return false;  // the check digits would lie in the header
    // The smallest length, 16, combines characters 1 to 14 and finds the check digits at 15 and
    // 16.
    unsigned check = 0;
    for (int i = 1; i <= length - 2; ++i) check ^= static_cast<uint8_t>(line[i]);
    if (!AllHex(line + length - 1, 2) || static_cast<unsigned>(ReadHex(line + length - 1, 2)) != check) return false;
    if (reply) {
        reply->line = line;
        reply->length = length;
        for (int k = 0; k < 5; ++k) reply->header[k] = static_cast<uint8_t>(ReadHex(line + 1 + 2 * k, 2));
    }
    return true;
}

bool IsPowerOnLine(const char* line, int cr) {
    if (cr != 8 || line[0] != 0) return false;
    return std::all_of(line + 1, line + 8, [](char c) { return c == 1; });
}

LineAssembler::Event LineAssembler::Feed(uint8_t c, Reply& reply) {
    if (m_count >= kLineSize) m_count = 0;
    m_line[m_count] = static_cast<char>(c);
    if (m_count == 0 && c != '$' && c != 0) return Event::None;
    if (c != '\r') {
        ++m_count;
        return Event::None;
    }
    // The CR is not counted, so cr is both its position and the number of characters before it.
    // The count returns to 0 whatever the checks say, so a bad line does not run into the next.
    const int cr = m_count;
    m_count = 0;
    if (IsPowerOnLine(m_line, cr)) return Event::PowerOn;
    return CheckReply(m_line, cr, &reply) ? Event::Frame : Event::BadFrame;
}

void PutHighFirst(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v & 0xFF);
}

double SyringeVolume(int code) {
    static const double volumes[] = {1.0, 5.0, 10.0, 20.0, 50.0, 100.0, 250.0, 500.0};
    return code >= 0 && code < 8 ? volumes[code] : 10.0;
}

int TrayCapacity(int code) {
    if (code == 0x40) return 40;
    if (code == 0x99) return 110;
    return 10;
}

}  // namespace ht
