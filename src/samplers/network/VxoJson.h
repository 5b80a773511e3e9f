// Reading the network autosampler's JSON-RPC replies, which come from the
// network and are taken as untrusted: the byte stream is cut into messages
// at the braces where they begin, in a bounded buffer, and each message is
// tokenized with jsmn into a fixed number of tokens (no recursion, so
// nesting costs nothing). Members are looked up by key only, never by a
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

// Cuts the received bytes into JSON-RPC messages. The link frames nothing:
// a reply is one JSON object with no mark before or after it, and the
// network may split one reply over several receives or join two in one.
// The one boundary the bytes themselves show is where an object begins, at
// an opening brace, so every opening brace starts a reading of its own,
// which follows JSON's grammar byte by byte and ends where the grammar
// breaks. An object that closes while no reading older than it is open is
// handed on. One that closes inside an older reading is a value of it, and
// is handed on only when it is a message of its own (it tokenizes and has a
// "jsonrpc" member): then the older readings were a message cut off, and
// are dropped. Whatever a damaged message holds (a cut inside a string, an
// escape or a number, a stray quote, a brace that never closes), the next
// whole message is found: the reading that began at its brace has seen it
// from its first byte, and no older reading can close inside it. The bytes
// after a dropped message, up to the next message, are its rest: objects
// there are handed on only when they are messages.
class CJsonObjectCutter {
public:
    static constexpr size_t kMaxObject = 64 * 1024;

    enum class Event {
        Object,    // one whole object (its bytes)
        TooLong,   // an object outgrew the buffer; its bytes are dropped up to the next message
        Junk,      // bytes outside any object other than blanks
        Unclosed,  // a message that broke off or did not close before the next began
                   // (its bytes, at most kMaxObject), told once
    };
    using Sink = std::function<void(Event event, std::string_view object)>;

    void Feed(const char* data, size_t count, const Sink& sink);
    void Reset();

private:
    // What a reading takes next (outside its strings).
    enum class Expect : uint8_t { KeyOrEnd, Key, Colon, ValueOrEnd, Value, After };
    enum class Step : uint8_t { Goes, Breaks, Closes };

    // One reading, begun at an opening brace.
    struct Reading {
        uint64_t start = 0;   // the stream position of its brace
        uint64_t arrays = 0;  // bit d: the bracket open at depth d + 1 is an array
        uint32_t keyAt = 0;   // where the key being read began, from start
        uint16_t tokens = 1;
        uint8_t depth = 1;    // its own brace is depth 1
        uint8_t string = 0;   // 0 outside a string, 1 inside, 2 after a backslash, 3 to 6 in \uXXXX
        Expect expect = Expect::KeyOrEnd;
        bool key = false;         // the string being read is a key
        bool primitive = false;   // inside a number, true, false or null
        bool top = false;         // begun with no reading open and outside a dropped message's rest
        bool jsonrpc = false;     // a "jsonrpc" key among its own members
    };

    void Byte(char c, const Sink& sink);
    Step Advance(Reading& r, char c, uint64_t at) const;
    // The bytes from one stream position to another, blanks at the end left off.
    std::string_view Bytes(uint64_t from, uint64_t to, bool trim) const;
    // A message found: what it ends is told dropped, then it is handed on.
    void Found(const Reading& r, uint64_t end, const Sink& sink);
    void TellDropped(uint64_t to, const Sink& sink);

    std::string m_buffer;             // the stream from m_base on
    uint64_t m_base = 0;
    uint64_t m_pos = 0;               // the stream position of the next byte
    std::vector<Reading> m_readings;  // the open readings, oldest first
    bool m_bRest = false;             // in a dropped message's rest
    bool m_bDropped = false;          // a message broke off and is not yet told
    uint64_t m_dropped = 0;           // where it began
    bool m_bJunk = false;             // junk seen in this feed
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
