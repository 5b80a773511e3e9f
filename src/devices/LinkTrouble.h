// What the program tells the laboratory when an instrument is not heard:
// at connecting (it did not answer) and during work (it fell silent, or its
// port stopped working). One wording for the message box and the work log:
// the device by number, name and kind, the place (the serial port with its
// device file, or the network address), what happened with the time waited,
// and what to check.
#pragma once
#include <cstdint>

#include <wx/string.h>

class CSerialADC;

enum class LinkKind { Serial, Network };

// What to check on a link of the kind: power, cable or network, the
// instrument's address and speed.
wxString LinkAdvice(LinkKind kind);
// "<place>: <what>. <advice>", the text a device keeps for the last failed
// connection (CSerialADC::GetConnectFailureText).
wxString LinkTroubleText(const wxString& place, const wxString& what, LinkKind kind);
// A time for the texts, in seconds to a tenth: "5", "1.5" (4020 ms: "4").
wxString SecondsText(uint64_t ms);

// The attempts a connection made and the whole time they took, pauses
// included (the host's clock), as the user waited for its outcome.
struct CConnectAttempts {
    int count = 1;
    uint64_t waitedMs = 0;
};
// "1 попытка", "3 попытки", "5 попыток".
wxString AttemptsText(int count);
// Who was not heard within ms at each attempt; about: what it was asked
// (" на запрос серийного номера"), or nothing. One attempt: "<who> не
// ответил за 5 с<about>"; more: "<who> не ответил<about>: 3 попытки по 5 с,
// всего 19.8 с".
wxString NoAnswerText(uint64_t ms, const char* who = "прибор", const CConnectAttempts& attempts = CConnectAttempts(),
                      const char* about = "");
// What happened at the last of several attempts, with the attempts and the
// whole wait: "<what>; 3 попытки, всего 34 с"; what alone for one attempt.
wxString WithAttempts(const wxString& what, const CConnectAttempts& attempts);

// The port would not take the line settings at the baud rate.
wxString LineRefusedText(int baud);
// What a probe that listens at two baud rates missed: silence, or bytes
// (heard) in which there were no frames (what: "кадров АЦП"); msEach at each rate.
wxString ProbeMissText(int heard, int rate1, int rate2, uint64_t msEach, const char* what);

// The device as the texts name it, inside the parentheses after its number:
// its name, followed by its kind when the user named it ("ЭХД+КД",
// "Колонка А, ЭХД+КД").
wxString DeviceNameAndKind(const CSerialADC& device);

// A connection that failed for another reason than a port that would not
// open: the message shown (string 178, then the device and the reason) and
// the work-log line. The reason is the device's own
// (CSerialADC::GetConnectFailureText) or, when it has none, the place and
// what the result of the last attempt says; either tells the attempts and
// the whole wait when there were several.
struct CConnectFailureReport {
    wxString message;
    wxString logLine;
};
CConnectFailureReport ConnectFailureReport(const CSerialADC& device, int result,
                                           const CConnectAttempts& attempts = CConnectAttempts());

// The first line error (overrun, parity, framing, break) of the flags a
// port gave, in words for the log, ending in a space.
const char* LineErrorText(uint32_t flags);

// What happened to a port that failed during work, by the system's error:
// a line that dropped (the instrument hung up, the cable or the adapter
// went) in words of its own, any other failure with the system's text.
wxString PortLostText(int error);

// A link lost during work (the reader's silence or a port that failed):
// the text of the device fault raised for it, after the code's own text.
// recording: a run was going on and was ended with its points.
wxString LinkLostText(const CSerialADC& device, const wxString& what, bool recording);
