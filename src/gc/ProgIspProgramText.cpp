/*
 * Converts the programme text to numbers and back, and works out its durations.
 * ParseProgIspProgram draws the numbers through one CProgIspNumberReader, whose position moves on
 * with each call; FormatProgIspProgram and ComputeProgIspTimes both take the first rate of 0 as
 * the end of the programme.
 */
#include "gc/ProgIspProgramText.h"

#include <cmath>

#include "base/NumberFormat.h"

bool ReadProgIspNumber(const std::string& text, size_t& pos, double& value) {
    const size_t start = text.find_first_of("0123456789.eE-", pos);
    if (start == std::string::npos) {
        pos = text.size();
        return false;
    }
    size_t end = text.find_first_of("; \t\n\r/", start);
    if (end == std::string::npos) end = text.size();
    value = AtofC(text.substr(start, end - start).c_str());
    // The separator itself is skipped by the next call.
    pos = end;
    return true;
}

CProgIspNumberReader::Result CProgIspNumberReader::ParseNumber(double& value) {
    return ReadProgIspNumber(m_text, m_pos, value) ? Number : EndOfText;
}

ProgIspProgram ParseProgIspProgram(const wxString& text, const ProgIspTrace& trace) {
    ProgIspProgram program;
    CProgIspNumberReader reader(text);
    auto log = [&](const char* format, int k, double v) {
        if (trace) trace(FormatC(format, k, v));
    };
    for (int k = 0; k < ProgIspProgram::kSegments; ++k) {
        const size_t i = static_cast<size_t>(k);
        // The order of the three reads is the text's order. "50 1 10 250" fills temp[0], hold[0],
        // rate[0] and temp[1], then stops; rate[1] stays 0 and so ends the programme.
        if (reader.ParseNumber(program.temp[i]) == CProgIspNumberReader::EndOfText) break;
        log("\nTemp[%d]=%.4f ", k, program.temp[i]);
        if (reader.ParseNumber(program.hold[i]) == CProgIspNumberReader::EndOfText) break;
        log("Time[%d]=%.4f ", k, program.hold[i]);
        if (reader.ParseNumber(program.rate[i]) == CProgIspNumberReader::EndOfText) break;
        log("Velocity[%d]=%.4f ", k, program.rate[i]);
    }
    return program;
}

wxString FormatProgIspProgram(const ProgIspProgram& program) {
    std::string text;
    for (size_t k = 0; k < static_cast<size_t>(ProgIspProgram::kSegments); ++k) {
        if (!text.empty()) text += ' ';
        if (program.rate[k] == 0.0) {
            text += FormatCStd("%.4f", program.temp[k]);
            break;
        }
        text += FormatCStd("%.4f %.4f %.4f", program.temp[k], program.hold[k], program.rate[k]);
    }
    return wxString::FromUTF8(text);
}

ProgIspTimes ComputeProgIspTimes(const ProgIspProgram& program) {
    ProgIspTimes times;
    times.total = program.hold[0];
    // Four ramps join five segments, so k + 1 stays within the arrays and rate[4] is not used.
    for (size_t k = 0; k < times.ramp.size(); ++k) {
        if (program.rate[k] == 0.0) break;
        times.used[k] = true;
        // The absolute value lets a cooling ramp count with a positive rate. With 50 held 1, rate
        // 10, then 250 held 2, the ramp is 20 and the total 1 + 20 + 2 = 23.
        times.ramp[k] = std::fabs((program.temp[k + 1] - program.temp[k]) / program.rate[k]);
        times.total += times.ramp[k] + program.hold[k + 1];
    }
    return times;
}
