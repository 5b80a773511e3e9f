// The programmable evaporator's temperature programme as the Cranes and
// thermostats page keeps it: a text of up to five segments, each a
// temperature (°C), a hold time (min) and the rate (°C/min) to the next
// segment, read by the programme dialog and written back by it.
//
// Reading: the numbers are taken in turn from the text; a number starts at
// the first of "0123456789.eE-" and runs up to the next of "; \t\n\r/", so
// "50;1/10 250" and "T=50 t=1 v=10 T=250" read alike; a word with an e or E
// starts a number that reads as 0. Writing: "%.4f %.4f %.4f" for each
// segment whose rate is not 0, then the temperature of the first segment
// whose rate is 0 alone.
#pragma once
#include <array>
#include <functional>
#include <string>

#include <wx/string.h>

struct ProgIspProgram {
    static constexpr int kSegments = 5;
    std::array<double, kSegments> temp{};  // T1..T5
    std::array<double, kSegments> hold{};  // t1..t5
    std::array<double, kSegments> rate{};  // V1..V5 (V5 has no field in the dialog)

    bool operator==(const ProgIspProgram&) const = default;
};

// The next number of the text from pos on into value, pos then at the
// separator after it; false (value untouched, pos at the end) once the
// rest holds no character that can start a number.
bool ReadProgIspNumber(const std::string& text, size_t& pos, double& value);

// Reads the numbers of a text one after another.
class CProgIspNumberReader {
public:
    enum Result { Number, EndOfText };

    explicit CProgIspNumberReader(const wxString& text) : m_text(text.utf8_string()) {}

    // The next number into value; EndOfText (value untouched) once the rest
    // of the text holds no character that can start one.
    Result ParseNumber(double& value);
    size_t Position() const { return m_pos; }

private:
    std::string m_text;
    size_t m_pos = 0;
};

// A line of what was read or written, for the debug log.
using ProgIspTrace = std::function<void(const wxString&)>;

// The 15 values of the text in the order T1 t1 V1 T2 t2 V2 ...; the values
// the text lacks stay 0.
ProgIspProgram ParseProgIspProgram(const wxString& text, const ProgIspTrace& trace = {});
wxString FormatProgIspProgram(const ProgIspProgram& program);

// The programme's durations: ramp k (from segment k+1 to k+2) is used while
// the rates up to it are not 0; its duration |(T(k+2) - T(k+1)) / V(k+1)|.
// The total is t1 plus each used ramp and the hold after it.
struct ProgIspTimes {
    std::array<bool, 4> used{};
    std::array<double, 4> ramp{};
    double total = 0.0;
};
ProgIspTimes ComputeProgIspTimes(const ProgIspProgram& program);
