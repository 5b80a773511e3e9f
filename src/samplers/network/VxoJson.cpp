/*
 * Turns the sampler's byte stream into values. Feed takes the received bytes one at a time and
 * passes finished objects to the caller's sink; the caller parses such an object into tokens, and
 * the Json functions look up a member and read it as a clamped number or a flag. The cutter
 * carries its buffer and open readings from one Feed to the next, so Reset belongs between two
 * connections. It follows the grammar just closely enough to find where an object ends, and jsmn
 * then decides whether the object is accepted. PeerText stands apart and prepares received bytes
 * for a log line.
 */
#include "samplers/network/VxoJson.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>

// The tokenizer's functions stay private to this file; strict mode takes
// only JSON (no bare words as keys or values).
#define JSMN_STATIC
#define JSMN_STRICT
#include <jsmn.h>

namespace vxo {

// ---- Cutting the stream into messages -------------------------------------------------------

namespace {

// Blanks between messages, and between the tokens of one.
bool BlankBetween(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0'; }
// A NUL passes between messages but not here: outside a string it fails the grammar in Advance and
// ends the reading.
bool BlankInside(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
// The characters of true, false, null and numbers.
bool PrimitiveChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '+' || c == '-' ||
           c == '.';
}
bool HexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A message nests no deeper than its tokens go; readings open at once are
// bounded so that a message and the readings inside it always fit, the
// older ones giving way first.
constexpr int kMaxDepth = CJsonTokens::kMaxTokens;
constexpr size_t kMaxReadings = 4 * CJsonTokens::kMaxTokens;

// An object that is a JSON-RPC message (with a "jsonrpc" member).
bool IsMessage(std::string_view object) {
    // Reading::jsonrpc is the cheap test made first; tokenizing here settles that jsmn accepts the
    // object and that the key is a member of its outermost level.
    CJsonTokens json;
    return json.Parse(object) && json.Member("jsonrpc") >= 0;
}

}  // namespace

// Stream positions restart at 0 together with the buffer, since Bytes subtracts m_base from them.
// Half an object left from an earlier stream would otherwise run into the next one.
void CJsonObjectCutter::Reset() {
    m_buffer.clear();
    m_buffer.shrink_to_fit();
    m_readings.clear();
    m_readings.shrink_to_fit();
    m_base = m_pos = m_dropped = 0;
    m_bRest = m_bDropped = m_bJunk = false;
}

// The views given to the sink point into m_buffer, which later bytes clear or shift, so a sink
// that wants the bytes for longer has to copy them. Junk is told once per call, after the objects
// found in the same bytes.
void CJsonObjectCutter::Feed(const char* data, size_t count, const Sink& sink) {
    for (size_t i = 0; i < count; ++i) Byte(data[i], sink);
    if (m_bJunk) {
        m_bJunk = false;
        sink(Event::Junk, std::string_view());
    }
}

// Both ends are stream positions and from must not lie before m_base. With m_base 100, the range
// 105 to 110 is bytes 5 to 9 of the buffer.
std::string_view CJsonObjectCutter::Bytes(uint64_t from, uint64_t to, bool trim) const {
    std::string_view bytes = std::string_view(m_buffer).substr(from - m_base, to - from);
    while (trim && !bytes.empty() && BlankBetween(bytes.back())) bytes.remove_suffix(1);
    return bytes;
}

void CJsonObjectCutter::TellDropped(uint64_t to, const Sink& sink) {
    if (!m_bDropped) return;
    m_bDropped = false;
    sink(Event::Unclosed, Bytes(m_dropped, to, true));
}

// The cut-off message is told before the found one and ends where the found one begins, so the two
// never share bytes. Clearing m_bRest lets the next opening brace start a top reading again.
void CJsonObjectCutter::Found(const Reading& r, uint64_t end, const Sink& sink) {
    if (!m_readings.empty() && m_readings.front().top && m_readings.front().start < r.start) {
        m_bDropped = true;  // the message it was a value of was cut off
        m_dropped = m_readings.front().start;
    }
    TellDropped(r.start, sink);
    sink(Event::Object, Bytes(r.start, end, false));
    m_readings.clear();
    m_bRest = false;
}

void CJsonObjectCutter::Byte(char c, const Sink& sink) {
    const uint64_t at = m_pos++;
    // With nothing open and nothing waiting to be told, a byte other than a brace is not stored;
    // m_base moves on with m_pos so that the empty buffer still matches the stream. In the rest of
    // a dropped message such bytes are expected and do not count as junk.
    if (m_readings.empty() && !m_bDropped && c != '{') {
        if (!BlankBetween(c) && !m_bRest) m_bJunk = true;
        m_base = m_pos;
        return;
    }
    m_buffer.push_back(c);
    // A dropped message told before it outgrows the buffer.
    if (m_bDropped && at - m_dropped >= kMaxObject) TellDropped(m_dropped + kMaxObject, sink);

    // Readings advance oldest first, so an enclosing top object that closes on this byte is handed
    // on before the readings inside it are asked.
    for (size_t i = 0; i < m_readings.size();) {
        Reading& r = m_readings[i];
        const Step step = Advance(r, c, at);
        if (step == Step::Goes) {
            ++i;
            continue;
        }
        if (step == Step::Closes) {
            const std::string_view object = Bytes(r.start, at + 1, false);
            if (r.top) {
                sink(Event::Object, object);
                m_readings.clear();
                break;
            }
            // In {"jsonrpc":"2.0","result":{"status":1}} the inner object closes first, has no
            // "jsonrpc" key and merely loses its reading; the outer one is handed on whole at the
            // last brace.
            if (r.jsonrpc && IsMessage(object)) {
                Found(Reading(r), at + 1, sink);
                break;
            }
        } else if (r.top) {
            m_bDropped = true;  // broke off: told when what began inside it has ended too
            m_dropped = r.start;
            m_bRest = true;
        }
        m_readings.erase(m_readings.begin() + static_cast<long>(i));
    }
    // With {"a":1 {"jsonrpc":"2.0"} the second brace breaks the top reading. No reading is left,
    // so {"a":1 is told as Unclosed at once, and the brace then starts a reading that is not top
    // and is handed on because it is a message.
    if (m_readings.empty()) TellDropped(at, sink);

    // The new reading is added after the loop because its brace is already counted in the starting
    // depth of 1; advancing it over that brace would break it, as a key is due there.
    if (c == '{') {
        Reading r;
        r.start = at;
        r.top = m_readings.empty() && !m_bRest;
        m_readings.push_back(r);
    }
    // The oldest readings give way to the bounds.
    while (!m_readings.empty() &&
           (m_readings.size() > kMaxReadings || at + 1 - m_readings.front().start > kMaxObject)) {
        // A top reading that gives way for its length is told as TooLong without bytes. One that
        // gives way to the number of readings becomes a dropped message and is told with its bytes
        // later.
        const Reading oldest = m_readings.front();
        m_readings.erase(m_readings.begin());
        if (!oldest.top) continue;
        m_bRest = true;
        if (at + 1 - oldest.start > kMaxObject) {
            sink(Event::TooLong, std::string_view());
        } else {
            m_bDropped = true;
            m_dropped = oldest.start;
        }
    }

    // Keep only what an open reading or the untold dropped message holds.
    uint64_t keep = m_pos;
    if (!m_readings.empty()) keep = m_readings.front().start;
    if (m_bDropped) keep = std::min(keep, m_dropped);
    // Erasing from the front moves what remains, so it waits until more than 4096 bytes and more
    // than half of the buffer are stale; the part moved is then smaller than the part freed.
    if (keep == m_pos) {
        m_buffer.clear();
        m_base = m_pos;
    } else if (keep - m_base > 4096 && keep - m_base > m_buffer.size() / 2) {
        m_buffer.erase(0, static_cast<size_t>(keep - m_base));
        m_base = keep;
    }
}

// Expects c to be in m_buffer already, at stream position at. The string states come first,
// because braces, commas and colons inside a string are plain text.
CJsonObjectCutter::Step CJsonObjectCutter::Advance(Reading& r, char c, uint64_t at) const {
    switch (r.string) {
    case 0:
        break;
    case 1:
        if (c == '"') {
            r.string = 0;
            // keyAt is the opening quote and at the closing one: in {"jsonrpc": they are 1 and 9,
            // and bytes 2 to 8 are compared. The comparison is on raw bytes, so a key spelled with
            // escapes does not match.
            if (r.key && r.depth == 1 && Bytes(r.start + r.keyAt + 1, at, false) == "jsonrpc") r.jsonrpc = true;
            r.expect = r.key ? Expect::Colon : Expect::After;
        } else if (c == '\\') {
            r.string = 2;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            return Step::Breaks;  // JSON has no control byte inside a string
        }
        return Step::Goes;
    case 2:
        if (c == 'u') {
            r.string = 3;
            return Step::Goes;
        }
        if (c == '"' || c == '\\' || c == '/' || c == 'b' || c == 'f' || c == 'n' || c == 'r' || c == 't') {
            r.string = 1;
            return Step::Goes;
        }
        return Step::Breaks;
    default:
        if (!HexDigit(c)) return Step::Breaks;
        // Four hex digits take the state from 3 through 4, 5 and 6 back to 1, inside the string.
        r.string = r.string == 6 ? 1 : r.string + 1;
        return Step::Goes;
    }
    if (r.primitive) {
        if (PrimitiveChar(c)) return Step::Goes;
        // The byte that ends a primitive is itself structure and goes on to the switch: in
        // {"a":12} the brace both ends 12 and closes the object.
        r.primitive = false;
    }
    if (BlankInside(c)) return Step::Goes;
    const bool valueDue = r.expect == Expect::Value || r.expect == Expect::ValueOrEnd;
    const bool keyDue = r.expect == Expect::Key || r.expect == Expect::KeyOrEnd;
    // Only the top reading, which is handed on whatever it holds, goes past
    // the tokens a message can have; the tokenizer then refuses it.
    if (!r.top && r.tokens > CJsonTokens::kMaxTokens) return Step::Breaks;
    const auto inArray = [&] { return ((r.arrays >> (r.depth - 1)) & 1) != 0; };
    switch (c) {
    case '{':
    case '[':
        // The depth bound of 64 also keeps the shifts below within the 64 bits of arrays. Raising
        // kMaxTokens past 64 needs a wider mask.
        if (!valueDue || r.depth >= kMaxDepth) return Step::Breaks;
        // The bit is written before depth grows: the bracket after {"a": sets bit 1, depth becomes
        // 2, and inArray then tests bit 1. An object clears its bit, since an earlier array at the
        // same depth may have left it set.
        if (c == '[')
            r.arrays |= uint64_t{1} << r.depth;
        else
            r.arrays &= ~(uint64_t{1} << r.depth);
        ++r.depth;
        ++r.tokens;
        r.expect = c == '{' ? Expect::KeyOrEnd : Expect::ValueOrEnd;
        return Step::Goes;
    case '}':
        // A closer the grammar does not expect closes all the same (arrays
        // left open inside the object with it): the tokenizer refuses the
        // object once it is whole.
        while (r.depth > 1 && inArray()) --r.depth;
        // For {"a":[1} the loop takes depth from 2 to 1 and this step to 0, so the object closes
        // here.
        --r.depth;
        r.expect = Expect::After;
        return r.depth == 0 ? Step::Closes : Step::Goes;
    case ']':
        if (r.depth > 1 && inArray()) --r.depth;
        r.expect = Expect::After;
        return Step::Goes;
    case '"':
        if (!valueDue && !keyDue) return Step::Breaks;
        r.string = 1;
        r.key = keyDue;
        if (keyDue) r.keyAt = static_cast<uint32_t>(at - r.start);
        ++r.tokens;
        return Step::Goes;
    case ':':
        if (r.expect != Expect::Colon) return Step::Breaks;
        r.expect = Expect::Value;
        return Step::Goes;
    case ',':
        if (r.expect != Expect::After) return Step::Breaks;
        r.expect = inArray() ? Expect::Value : Expect::Key;
        return Step::Goes;
    default:
        if (!valueDue || !PrimitiveChar(c)) return Step::Breaks;
        r.primitive = true;
        r.expect = Expect::After;
        ++r.tokens;
        return Step::Goes;
    }
}

// ---- Tokens ---------------------------------------------------------------------------------

bool CJsonTokens::Parse(std::string_view text) {
    // The text is kept as a view, so its bytes must outlive the lookups. The count stays 0 until
    // the tokens have passed, which makes lookups after a failed Parse find nothing.
    m_text = text;
    m_nCount = 0;
    jsmn_parser parser;
    jsmn_init(&parser);
    jsmntok_t tokens[kMaxTokens];
    const int n = jsmn_parse(&parser, text.data(), text.size(), tokens, kMaxTokens);
    if (n < 1 || tokens[0].type != JSMN_OBJECT) return false;
    for (int i = 0; i < n; ++i) {
        if (tokens[i].start < 0 || tokens[i].end < tokens[i].start || static_cast<size_t>(tokens[i].end) > text.size())
            return false;
        m_tokens[i] = {static_cast<int>(tokens[i].type), tokens[i].start, tokens[i].end, tokens[i].size};
    }
    m_nCount = n;
    return true;
}

std::string_view CJsonTokens::Text(int index) const {
    if (index < 0 || index >= m_nCount) return std::string_view();
    return m_text.substr(static_cast<size_t>(m_tokens[index].start),
                         static_cast<size_t>(m_tokens[index].end - m_tokens[index].start));
}

// Tokens stand in text order, so whatever starts before this token's end lies inside it. The index
// must be a valid one; it is not checked here.
int CJsonTokens::Skip(int index) const {
    int next = index + 1;
    while (next < m_nCount && m_tokens[next].start < m_tokens[index].end) ++next;
    return next;
}

// Steps from key to key over whole values. In {"result":{"id":1},"id":2} the tokens run from 0 to
// 6, Skip goes from the inner object at 2 to the key at 5, and "id" gives token 6, where FindKey
// would give 4.
int CJsonTokens::Member(std::string_view name, int object) const {
    if (object < 0 || object >= m_nCount || m_tokens[object].type != Object) return -1;
    int found = -1;
    int i = object + 1;
    for (int member = 0; member < m_tokens[object].size && i + 1 < m_nCount; ++member) {
        if (m_tokens[i].type == String && Text(i) == name) found = i + 1;
        i = Skip(i + 1);
    }
    return found;
}

int CJsonTokens::FindKey(std::string_view name) const {
    // A key is a string with one child, its value; string values have none.
    for (int i = 1; i + 1 < m_nCount; ++i)
        if (m_tokens[i].type == String && m_tokens[i].size == 1 && Text(i) == name) return i + 1;
    return -1;
}

// ---- Values ---------------------------------------------------------------------------------

bool JsonTokenEquals(const CJsonTokens& json, int token, std::string_view name) {
    if (token < 0 || token >= json.Count()) return false;
    const int type = json.Tok(token).type;
    // A string token leaves out its quotes, so the string "false" and the primitive false compare
    // alike.
    return (type == CJsonTokens::String || type == CJsonTokens::Primitive) && json.Text(token) == name;
}

namespace {

// The number a primitive holds, as a double; missing for true, false, null.
std::optional<double> NumberOf(const CJsonTokens& json, int token) {
    if (token < 0 || token >= json.Count() || json.Tok(token).type != CJsonTokens::Primitive) return std::nullopt;
    const std::string_view text = json.Text(token);
    // Turns away true, false and null, and also words such as inf and nan, which from_chars would
    // take as numbers.
    if (text.empty() || !(text[0] == '-' || (text[0] >= '0' && text[0] <= '9'))) return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (end != text.data() + text.size()) return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        // Too large (or too small) for a double: the sign decides.
        const bool small = text.find_first_of("eE") != std::string_view::npos &&
                           text.substr(text.find_first_of("eE") + 1).find('-') != std::string_view::npos;
        // On a range error from_chars leaves value untouched, so it is set here: 1e999 becomes
        // infinity, -1e999 minus infinity and 1e-999 zero.
        value = small ? 0.0 : (text[0] == '-' ? -HUGE_VAL : HUGE_VAL);
    } else if (ec != std::errc()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<int64_t> JsonTokenToInt(const CJsonTokens& json, int token, int64_t min, int64_t max) {
    if (token < 0 || token >= json.Count() || json.Tok(token).type != CJsonTokens::Primitive) return std::nullopt;
    const std::string_view text = json.Text(token);
    int64_t whole = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), whole);
    // Whole numbers are read as integers first, because a double holds just 53 bits exactly. With
    // the range 0 to 255 the text 300 gives 255; min must not exceed max.
    if (end == text.data() + text.size() && ec == std::errc()) return std::clamp(whole, min, max);
    const std::optional<double> value = NumberOf(json, token);
    // The text -nan gets past the first-character test and reads as NaN, which has no integer
    // value to convert to.
    if (!value || std::isnan(*value)) return std::nullopt;
    // The bounds are compared before the cast, since casting a double outside the int64_t range is
    // undefined. What is left loses its fraction: 2.9 gives 2 and 1e3 gives 1000.
    if (*value <= static_cast<double>(min)) return min;
    if (*value >= static_cast<double>(max)) return max;
    return static_cast<int64_t>(*value);
}

std::optional<float> JsonTokenToFloat(const CJsonTokens& json, int token) {
    const std::optional<double> value = NumberOf(json, token);
    if (!value || std::isnan(*value)) return std::nullopt;
    // Clamped while still a double, because narrowing a value beyond the float range is undefined;
    // 1e39 gives FLT_MAX.
    return static_cast<float>(std::clamp(*value, -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX)));
}

std::optional<int64_t> JsonGetInt(const CJsonTokens& json, std::string_view name, int64_t min, int64_t max) {
    return JsonTokenToInt(json, json.FindKey(name), min, max);
}

std::optional<float> JsonGetFloat(const CJsonTokens& json, std::string_view name) {
    return JsonTokenToFloat(json, json.FindKey(name));
}

bool JsonGetBool(const CJsonTokens& json, std::string_view name) {
    const int token = json.FindKey(name);
    return token >= 0 && json.Tok(token).type == CJsonTokens::Primitive && json.Text(token) == "true";
}

// ---- Text for the log -----------------------------------------------------------------------

namespace {

// The length of the UTF-8 character at the front, 0 when it is not one.
size_t Utf8Length(std::string_view s) {
    // The view must not be empty, as the first byte is read at once; PeerText's loop condition
    // sees to that.
    const auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = b(0);
    size_t n = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                                                                : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    if (n == 0 || n > s.size()) return 0;
    for (size_t i = 1; i < n; ++i)
        if ((b(i) & 0xC0) != 0x80) return 0;
    // These second-byte limits refuse overlong forms, surrogates (ED A0 and up) and code points
    // above U+10FFFF (F4 90 and up).
    if (n == 3 && ((lead == 0xE0 && b(1) < 0xA0) || (lead == 0xED && b(1) >= 0xA0))) return 0;
    if (n == 4 && ((lead == 0xF0 && b(1) < 0x90) || (lead == 0xF4 && b(1) >= 0x90))) return 0;
    return n;
}

}  // namespace

std::string PeerText(std::string_view bytes, size_t maxBytes) {
    std::string text;
    size_t i = 0;
    while (i < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        const size_t n = Utf8Length(bytes.substr(i));
        std::string piece;
        if (n == 0 || c < 0x20 || c == 0x7F) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            piece = escaped;
            // One byte is passed over, not a whole sequence, so a good character right after a bad
            // byte is still recognized.
            i += 1;
        } else {
            piece.assign(bytes.substr(i, n));
            i += n;
        }
        // A piece goes in whole or not at all, so neither an escape nor a character is split. The
        // three dots come on top of maxBytes: a limit of 63 can give 66 bytes.
        if (text.size() + piece.size() > maxBytes) return text + "...";
        text += piece;
    }
    return text;
}

}  // namespace vxo
