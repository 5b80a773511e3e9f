// The text frame of the HT autosamplers (HT200, HT300, HT310L, HT3100A):
// every request and reply is one line "$", command, four header bytes,
// length, data and a check, all as hexadecimal digits, closed by CR (and LF
// on a serial port). The check is the exclusive-or of the characters after
// "$" before the check digits.
//
// A reply is checked inside its own line: its length field, its check
// digits and every data byte a decoder reads must lie before the line's CR.
// A device announces that it was switched on with a line of NUL and seven
// bytes 1, without "$" or check.
#pragma once
#include <cstdint>
#include <string>

namespace ht {

// The line buffer of a receiver and the largest request.
constexpr int kLineSize = 256;
constexpr int kMaxRequestData = 119;

// The flags of error byte 1 of a reply and their work-log texts.
struct ErrorFlag {
    int bit;
    const char* text;
};
extern const ErrorFlag kErrorFlags[5];

// The request text: "$", command, ten "0", L as two digits, the data, the
// check, CR and, on a serial port, LF. Upper-case digits. At most
// kMaxRequestData data bytes (more are not sent).
std::string BuildRequest(int command, int count, const uint8_t* data, bool lineFeed);

// Reads n characters as a base-16 number: upper or lower case; a character
// that is no digit ends the number.
int ReadHex(const char* text, int n);

// A reply that passed the check.
struct Reply {
    const char* line = nullptr;  // the line, from "$" (or NUL) up to its CR
    int length = 0;              // L
    uint8_t header[5] = {};      // command, error byte 1, error byte 2, device mode, status byte 2
    int Command() const { return header[0]; }
    int Errors() const { return header[1]; }
    int Mode() const { return header[3]; }
    // The data bytes the reply holds: (L - 16) / 2, never below 0.
    int DataCount() const { return length > 16 ? (length - 16) / 2 : 0; }
    // Data byte k; callers ask only for k below DataCount().
    uint8_t Data(int k) const { return static_cast<uint8_t>(ReadHex(line + 15 + 2 * k, 2)); }
};

// The check of a line whose CR stands at position cr: the length field
// four hexadecimal digits within 1 to 255 and ending before the CR, the
// check two hexadecimal digits before the CR, and the exclusive-or right.
// Fills the reply when it passes.
bool CheckReply(const char* line, int cr, Reply* reply);
// The power-on line: exactly NUL and seven bytes 1 before the CR.
bool IsPowerOnLine(const char* line, int cr);

// A 16-bit value of a request's data, high byte first.
void PutHighFirst(uint8_t* p, uint16_t v);
// The syringe's volume (ul) and the tray's vial count by the codes of the
// status reply; unknown codes give 10 ul and 10 vials.
double SyringeVolume(int code);
int TrayCapacity(int code);

// Assembles lines from received bytes: a line begins only with "$" or NUL
// (anything else before it, an LF after a CR too, is dropped), ends with
// CR, and after kLineSize characters without a CR storing starts again.
class LineAssembler {
public:
    enum class Event { None, PowerOn, Frame, BadFrame };

    // One byte; on Frame the reply points into the assembler's buffer
    // until the next call.
    Event Feed(uint8_t c, Reply& reply);
    void Reset() { m_count = 0; }

private:
    char m_line[kLineSize] = {};
    int m_count = 0;
};

}  // namespace ht
