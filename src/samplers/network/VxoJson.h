// Reading the network autosampler's JSON-RPC replies, which come from the
// network and are taken as untrusted: the byte stream is cut into top-level
// objects by brace depth (outside strings) in a bounded buffer, and each
// object is tokenized with jsmn into a fixed number of tokens (no recursion,
// so nesting costs nothing). Members are looked up by key only, never by a
// string value; numbers are read in the C locale from the token's bytes and
// clamped; a value of another kind reads as missing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vxo {

// Cuts the received bytes into top-level JSON objects. A message that does
// not close before the next one begins is dropped: at a byte that JSON
// allows nowhere at its place (an opening brace where a key or a separator
// is due begins the next message), at a line end inside a string, and once
// the stream has shown that it ends every message with a line end (a
// one-line object followed by one), at a line end inside an object. A
// message cut off where a value was due takes the next one in as that
// value: an object inside a message that begins with a "jsonrpc" member
// and is a message of its own is taken as the next message. The bytes after
// a dropped message up to the next brace are its rest, and an object that
// begins there is handed on only when it is a message (has a "jsonrpc"
// member): the rest of the dropped one may hold objects of its own.
class CJsonObjectCutter {
public:
    static constexpr size_t kMaxObject = 64 * 1024;

    enum class Event {
        Object,    // one whole object (its bytes)
        TooLong,   // an object outgrew the buffer; its bytes are dropped up to its end
        Junk,      // bytes outside any object other than blanks
        Unclosed,  // a message that did not close before the next began (its bytes so far)
    };
    using Sink = std::function<void(Event event, std::string_view object)>;

    void Feed(const char* data, size_t count, const Sink& sink);
    void Reset();

private:
    // What the message in progress takes next (outside its strings).
    enum class Expect { KeyOrEnd, Key, Colon, ValueOrEnd, Value, After };

    void Byte(char c, const Sink& sink);
    void Begin();
    // The message in progress cannot go on at the byte just stored, which
    // is not its: reported (unless already reported as too long), and the
    // bytes up to the next brace are still its.
    void Drop(const Sink& sink);
    void Close(char c, const Sink& sink);

    std::string m_buffer;
    std::string m_open;               // the open brackets and braces, outermost first
    std::vector<uint32_t> m_starts;   // where each open one began in the buffer
    Expect m_expect = Expect::KeyOrEnd;
    bool m_bInString = false;
    bool m_bEscape = false;
    bool m_bInPrimitive = false;
    bool m_bDropping = false;   // the object in progress outgrew the buffer
    bool m_bSkipping = false;   // the bytes of a dropped message up to the next brace
    bool m_bInRest = false;     // the object in progress began in a dropped message's rest
    bool m_bJunk = false;       // junk seen in this feed
    bool m_bLines = false;      // the stream ends its messages with a line end
    bool m_bLineInside = false; // the message in progress has a line end between its tokens
    bool m_bClosedOnOneLine = false;  // a one-line message closed; only blanks since
};

// One reply tokenized.
class CJsonTokens {
public:
    enum Type { Undefined = 0, Object = 1, Array = 2, String = 3, Primitive = 4 };  // jsmn's numbering
    struct Token {
        int type = Undefined;
        int start = 0, end = 0;  // bytes of the text
        int size = 0;            // members of an object, elements of an array, 1 for a key
    };

    static constexpr int kMaxTokens = 64;

    // False when jsmn refuses the text (malformed, more than kMaxTokens
    // tokens) or it is not one object.
    bool Parse(std::string_view text);

    int Count() const { return m_nCount; }
    const Token& Tok(int index) const { return m_tokens[index]; }
    std::string_view Text(int index) const;
    // The value of a member of the object token (the outermost by default);
    // -1 when none or the token is not an object (the last of repeated keys counts).
    int Member(std::string_view name, int object = 0) const;
    // The value after the first key equal to the name in any object; -1 when none.
    int FindKey(std::string_view name) const;
    // The index past the token and everything inside it.
    int Skip(int index) const;

private:
    std::string_view m_text;
    Token m_tokens[kMaxTokens]{};
    int m_nCount = 0;
};

// True when the token is a string or primitive whose text is exactly the name.
bool JsonTokenEquals(const CJsonTokens& json, int token, std::string_view name);
// A number primitive as an integer clamped to [min, max]; missing for any other value.
std::optional<int64_t> JsonTokenToInt(const CJsonTokens& json, int token, int64_t min, int64_t max);
// A number primitive as a finite float (clamped to the float range); missing for any other value.
std::optional<float> JsonTokenToFloat(const CJsonTokens& json, int token);
// The value of the first key of that name (at any depth) read as above.
std::optional<int64_t> JsonGetInt(const CJsonTokens& json, std::string_view name, int64_t min, int64_t max);
std::optional<float> JsonGetFloat(const CJsonTokens& json, std::string_view name);
// True only when the value of the key is the primitive true.
bool JsonGetBool(const CJsonTokens& json, std::string_view name);

// A peer's text for the work log: control bytes as "\xNN", bytes that are
// not UTF-8 escaped the same way, cut to at most maxBytes on a character
// boundary ("..." marks the cut).
std::string PeerText(std::string_view bytes, size_t maxBytes);

}  // namespace vxo
