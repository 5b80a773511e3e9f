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

// ---- Cutting the stream into objects --------------------------------------------------------

namespace {

// Blanks between messages, and between the tokens of one.
bool BlankBetween(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0'; }
bool BlankInside(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
// The characters of true, false, null and numbers.
bool PrimitiveChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '+' || c == '-' ||
           c == '.';
}

// An object that is a JSON-RPC message (with a "jsonrpc" member).
bool IsMessage(std::string_view object) {
    CJsonTokens json;
    return json.Parse(object) && json.Member("jsonrpc") >= 0;
}

// The same, for an object that begins with its "jsonrpc" member (a quick
// look before the tokenizer's).
bool BeginsAsMessage(std::string_view object) {
    size_t at = 1;
    while (at < object.size() && BlankInside(object[at])) ++at;
    return object.substr(at, 9) == "\"jsonrpc\"" && IsMessage(object);
}

}  // namespace

void CJsonObjectCutter::Reset() {
    m_buffer.clear();
    m_buffer.shrink_to_fit();
    m_open.clear();
    m_open.shrink_to_fit();
    m_starts.clear();
    m_starts.shrink_to_fit();
    m_expect = Expect::KeyOrEnd;
    m_bInString = m_bEscape = m_bInPrimitive = m_bDropping = m_bSkipping = m_bInRest = m_bJunk = false;
    m_bLines = m_bLineInside = m_bClosedOnOneLine = false;
}

void CJsonObjectCutter::Feed(const char* data, size_t count, const Sink& sink) {
    for (size_t i = 0; i < count; ++i) Byte(data[i], sink);
    if (m_bJunk) {
        m_bJunk = false;
        sink(Event::Junk, std::string_view());
    }
}

void CJsonObjectCutter::Begin() {
    m_buffer.assign(1, '{');
    m_open.assign(1, '{');
    m_starts.assign(1, 0);
    m_expect = Expect::KeyOrEnd;
    m_bInRest = m_bSkipping;
    m_bInString = m_bEscape = m_bInPrimitive = m_bDropping = m_bSkipping = false;
    m_bLineInside = m_bClosedOnOneLine = false;
}

void CJsonObjectCutter::Drop(const Sink& sink) {
    if (!m_bDropping && !m_bInRest) sink(Event::Unclosed, std::string_view(m_buffer).substr(0, m_buffer.size() - 1));
    m_buffer.clear();
    m_open.clear();
    m_starts.clear();
    m_bDropping = false;
    m_bSkipping = true;
}

void CJsonObjectCutter::Byte(char c, const Sink& sink) {
    if (m_open.empty()) {
        if (c == '{') {
            Begin();
        } else if (c == '\n' && (m_bClosedOnOneLine || m_bLines)) {
            m_bLines = true;  // messages end with a line end, and a broken one ends at it
            m_bSkipping = false;
        } else if (!BlankBetween(c)) {
            m_bClosedOnOneLine = false;
            if (!m_bSkipping) m_bJunk = true;
        }
        return;
    }
    if (!m_bDropping) {
        if (m_buffer.size() >= kMaxObject) {
            m_bDropping = true;
            m_buffer.clear();
            m_buffer.shrink_to_fit();
            sink(Event::TooLong, std::string_view());
        } else {
            m_buffer.push_back(c);
        }
    }
    const bool lineEnd = c == '\n' || c == '\r';
    if (m_bInString) {
        if (lineEnd) {
            Drop(sink);  // JSON has no line end inside a string: the message was cut off
        } else if (m_bEscape) {
            m_bEscape = false;
        } else if (c == '\\') {
            m_bEscape = true;
        } else if (c == '"') {
            m_bInString = false;
            const bool key = m_expect == Expect::Key || m_expect == Expect::KeyOrEnd;
            m_expect = key ? Expect::Colon : Expect::After;
        }
        return;
    }
    if (m_bInPrimitive) {
        if (PrimitiveChar(c)) return;
        m_bInPrimitive = false;
    }
    if (lineEnd && m_bLines) {
        Drop(sink);
        return;
    }
    if (BlankInside(c)) {
        if (lineEnd) m_bLineInside = true;
        return;
    }
    const bool valueDue = m_expect == Expect::Value || m_expect == Expect::ValueOrEnd;
    switch (c) {
    case '{':
    case '[':
        if (!valueDue) {
            Drop(sink);
            if (c == '{') Begin();  // the next message
        } else if (m_open.size() >= kMaxObject) {
            Drop(sink);  // nested beyond any message that fits
        } else {
            m_open.push_back(c);
            m_starts.push_back(m_bDropping ? 0 : static_cast<uint32_t>(m_buffer.size() - 1));
            m_expect = c == '{' ? Expect::KeyOrEnd : Expect::ValueOrEnd;
        }
        return;
    case '}':
    case ']':
        Close(c, sink);
        return;
    case '"':
        if (valueDue || m_expect == Expect::Key || m_expect == Expect::KeyOrEnd)
            m_bInString = true;
        else
            Drop(sink);
        return;
    case ':':
        if (m_expect == Expect::Colon)
            m_expect = Expect::Value;
        else
            Drop(sink);
        return;
    case ',':
        if (m_expect == Expect::After)
            m_expect = m_open.back() == '{' ? Expect::Key : Expect::Value;
        else
            Drop(sink);
        return;
    default:
        if (valueDue && PrimitiveChar(c)) {
            m_bInPrimitive = true;
            m_expect = Expect::After;
        } else {
            Drop(sink);
        }
        return;
    }
}

void CJsonObjectCutter::Close(char c, const Sink& sink) {
    // A closer the grammar does not expect closes all the same: the
    // tokenizer refuses the message once it is whole.
    m_expect = Expect::After;
    if (c == ']') {
        if (m_open.back() == '[') {
            m_open.pop_back();
            m_starts.pop_back();
        }
        return;
    }
    while (m_open.back() == '[') {  // arrays left open inside the object
        m_open.pop_back();
        m_starts.pop_back();
    }
    const size_t start = m_starts.back();
    m_open.pop_back();
    m_starts.pop_back();
    if (m_open.empty()) {
        const bool handed = !m_bDropping && (!m_bInRest || IsMessage(m_buffer));
        if (handed) sink(Event::Object, m_buffer);
        m_buffer.clear();
        m_bDropping = false;
        m_bSkipping = m_bInRest && !handed;
        m_bClosedOnOneLine = !m_bLineInside;
        return;
    }
    if (m_bDropping) return;
    const std::string_view inner = std::string_view(m_buffer).substr(start);
    if (!BeginsAsMessage(inner)) return;
    if (!m_bInRest) sink(Event::Unclosed, std::string_view(m_buffer).substr(0, start));
    sink(Event::Object, inner);
    m_buffer.clear();
    m_open.clear();
    m_starts.clear();
    m_bSkipping = true;
}

// ---- Tokens ---------------------------------------------------------------------------------

bool CJsonTokens::Parse(std::string_view text) {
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

int CJsonTokens::Skip(int index) const {
    int next = index + 1;
    while (next < m_nCount && m_tokens[next].start < m_tokens[index].end) ++next;
    return next;
}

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
    return (type == CJsonTokens::String || type == CJsonTokens::Primitive) && json.Text(token) == name;
}

namespace {

// The number a primitive holds, as a double; missing for true, false, null.
std::optional<double> NumberOf(const CJsonTokens& json, int token) {
    if (token < 0 || token >= json.Count() || json.Tok(token).type != CJsonTokens::Primitive) return std::nullopt;
    const std::string_view text = json.Text(token);
    if (text.empty() || !(text[0] == '-' || (text[0] >= '0' && text[0] <= '9'))) return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (end != text.data() + text.size()) return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        // Too large (or too small) for a double: the sign decides.
        const bool small = text.find_first_of("eE") != std::string_view::npos &&
                           text.substr(text.find_first_of("eE") + 1).find('-') != std::string_view::npos;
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
    if (end == text.data() + text.size() && ec == std::errc()) return std::clamp(whole, min, max);
    const std::optional<double> value = NumberOf(json, token);
    if (!value || std::isnan(*value)) return std::nullopt;
    if (*value <= static_cast<double>(min)) return min;
    if (*value >= static_cast<double>(max)) return max;
    return static_cast<int64_t>(*value);
}

std::optional<float> JsonTokenToFloat(const CJsonTokens& json, int token) {
    const std::optional<double> value = NumberOf(json, token);
    if (!value || std::isnan(*value)) return std::nullopt;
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
    const auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = b(0);
    size_t n = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                                                                : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    if (n == 0 || n > s.size()) return 0;
    for (size_t i = 1; i < n; ++i)
        if ((b(i) & 0xC0) != 0x80) return 0;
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
            i += 1;
        } else {
            piece.assign(bytes.substr(i, n));
            i += n;
        }
        if (text.size() + piece.size() > maxBytes) return text + "...";
        text += piece;
    }
    return text;
}

}  // namespace vxo
