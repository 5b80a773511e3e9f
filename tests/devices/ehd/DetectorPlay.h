// A detector played on a pseudo-terminal for the driver's tests: frames as
// the detector sends them, and a detector that takes the registers written to
// it into its readbacks after a delay.
#pragma once
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "devices/ehd/EHD.h"
#include "helpers/FakeInstrument.h"
#include "helpers/PeerClock.h"

namespace ehdplay {

inline constexpr uint64_t kFramePeriodMs = 71;
inline constexpr uint64_t kEchoMs = 300;  // the detector takes a written register into its readbacks after this

// One frame as the detector sends it.
struct FrameFields {
    int page = 0;
    int mode = 0;
    int range = 0;
    bool button = false;
    bool detThermostat = false;
    bool colThermostat = false;
    uint32_t reading = 0x800000;
    bool detectorTemp = true;  // bytes 5-6 carry the detector's temperature, else the column's
    int temperature = 819;
    std::array<int, 4> readbacks{};  // bytes 7-10, 6 bits each
};

inline std::string MakeFrame(const FrameFields& f) {
    uint8_t b[11] = {};
    b[0] = static_cast<uint8_t>((f.range == 0 ? 0x40 : 0) | (f.button ? 0 : 0x20) | (f.mode << 3) | f.page);
    b[1] = static_cast<uint8_t>((f.detThermostat ? 0x40 : 0) | ((f.reading >> 16) & 0x3F));
    b[2] = static_cast<uint8_t>((f.colThermostat ? 0x40 : 0) | ((f.reading >> 8) & 0x3F));
    b[3] = static_cast<uint8_t>((f.detectorTemp ? 0x40 : 0) | (f.reading & 0x3F));
    b[4] = static_cast<uint8_t>(((f.reading >> 22) & 3) << 4 | ((f.reading >> 14) & 3) << 2 | ((f.reading >> 6) & 3));
    b[5] = static_cast<uint8_t>((f.temperature >> 6) & 0x3F);
    b[6] = static_cast<uint8_t>(f.temperature & 0x3F);
    for (int i = 0; i < 4; ++i) b[7 + i] = static_cast<uint8_t>(f.readbacks[i] & 0x3F);
    for (int i = 1; i < 11; ++i) b[i] |= 0x80;
    return std::string(reinterpret_cast<char*>(b), 11);
}

// The detector's side: registers written by the driver take effect after
// kEchoMs; the thermostats reach their setpoints at once, a thermostat that
// is off reads 25 deg C.
class CDetectorPlay {
public:
    explicit CDetectorPlay(IPeerClock& clock) : m_clock(clock) {}

    void Written(std::string_view request) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_queue.push_back({m_clock.NowMs() + kEchoMs, request[0] & 0x3F, request[1] & 0x3F});
    }
    std::string Frame(int n) {
        std::lock_guard<std::mutex> guard(m_lock);
        Apply();
        FrameFields f;
        f.page = n % 4;
        f.mode = m_mode;
        f.range = m_range;
        f.button = button;
        f.detThermostat = m_detOn;
        f.colThermostat = m_colOn;
        f.reading = reading;
        f.detectorTemp = n % 2 == 0;
        const bool on = f.detectorTemp ? m_detOn : m_colOn;
        f.temperature = on ? Word(f.detectorTemp ? 22 : 6) : 1023;
        auto split = [](int w) { return std::array<int, 2>{w >> 6, w & 0x3F}; };
        Sending(CEHD::ParRange, f.range == 0 ? 0 : 1);
        Sending(CEHD::ParMode, f.mode);
        Sending(CEHD::ParDetectorThermostat, m_detOn ? 1 : 0);
        Sending(CEHD::ParColumnThermostat, m_colOn ? 1 : 0);
        switch (f.page) {
            case 0:
                f.readbacks = {m_regs[8], m_regs[9], m_regs[10], 0};
                Sending(CEHD::ParCleaningTime, m_regs[8]);
                Sending(CEHD::ParRestorationTime, m_regs[9]);
                Sending(CEHD::ParDelayTime, m_regs[10]);
                break;
            case 1: {
                const auto a = split(Word(0)), b = split(Word(6));
                f.readbacks = {a[0], a[1], b[0], b[1]};
                Sending(CEHD::ParWorkingVoltage, Word(0));
                Sending(CEHD::ParColumnTemp, Word(6));
                break;
            }
            case 2: {
                const auto a = split(Word(2)), b = split(Word(4));
                f.readbacks = {a[0], a[1], b[0], b[1]};
                Sending(CEHD::ParCleaningVoltage, Word(2));
                Sending(CEHD::ParRestorationVoltage, Word(4));
                break;
            }
            default: {
                const auto b = split(Word(22));
                f.readbacks = {0, 0, b[0], b[1]};
                Sending(CEHD::ParDetectorTemp, Word(22));
            }
        }
        return MakeFrame(f);
    }

    // The readbacks the frames have carried: by parameter, how many frames
    // carried it and the value the last of them did.
    struct Carried {
        uint64_t frames = 0;
        int value = 0;
    };
    std::map<int, Carried> CarriedSoFar() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_carried;
    }
    // Every readback that a frame carried after the mark (an earlier
    // CarriedSoFar) is the one the driver holds: it has taken in those frames.
    bool TakenSince(const CEHD& driver, const std::map<int, Carried>& mark) {
        std::lock_guard<std::mutex> guard(m_lock);
        for (const auto& [param, carried] : m_carried) {
            const auto before = mark.find(param);
            if (before != mark.end() && before->second.frames >= carried.frames) continue;
            if (driver.GetReadback(param) != carried.value) return false;
        }
        return true;
    }
    // Registers whose writes the detector ignores from now on.
    void Ignore(int reg) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_ignored[reg] = true;
    }

    std::atomic<bool> button{false};
    std::atomic<uint32_t> reading{0x800000};

private:
    struct Pending {
        uint64_t due;
        int reg;
        int value;
    };
    int Word(int lowReg) const { return m_regs[lowReg + 1] * 64 + m_regs[lowReg]; }
    void Sending(int param, int value) {
        Carried& c = m_carried[param];
        ++c.frames;
        c.value = value;
    }
    void Apply() {
        const uint64_t now = m_clock.NowMs();
        while (!m_queue.empty() && m_queue.front().due <= now) {
            const Pending p = m_queue.front();
            m_queue.erase(m_queue.begin());
            if (p.reg >= 30 || m_ignored[p.reg]) continue;
            m_regs[p.reg] = p.value;
            if (p.reg >= 11 && p.reg <= 13) {
                m_mode = p.reg - 11;
                m_range = 1;
            }
            if (p.reg == 16) m_range = 0;
            if (p.reg == 17 || p.reg == 18) m_detOn = p.reg == 17;
            if (p.reg == 20 || p.reg == 21) m_colOn = p.reg == 20;
        }
    }

    IPeerClock& m_clock;
    std::mutex m_lock;
    std::vector<Pending> m_queue;
    int m_regs[30] = {};
    bool m_ignored[30] = {};
    int m_mode = 0;
    int m_range = 0;
    bool m_detOn = false;
    bool m_colOn = false;
    std::map<int, Carried> m_carried;
};

// A register write as the detector receives it.
inline std::string Reg(int reg, int value) {
    uint8_t b[2];
    CEHD::RegisterBytes(reg, value, b);
    return std::string(reinterpret_cast<char*>(b), 2);
}

// The reading of 5000 mV in the fine range, and a Python script that prints
// the count of the points in a recording's "Raw_data" and of those that are
// not 5000 mV.
inline constexpr uint32_t k5000mV = 0xC00000;
inline constexpr const char* kRawDataCheck = R"(
import olefile, struct, sys
raw = olefile.OleFileIO(sys.argv[1]).openstream('Raw_data').read()
values = struct.unpack('<%df' % (len(raw) // 4), raw)
print(len(values), sum(1 for v in values if abs(v - 5000) > 0.01))
)";

// Scripts the instrument as the detector: every 2 bytes received are a
// register write, a frame goes out every kFramePeriodMs. The detector
// streams before the driver opens the port: its line is raw from the start,
// as a serial line is, so that no frame is echoed back into the writes.
inline void PlayDetector(CFakeInstrument& instrument, CDetectorPlay& play) {
    const int line = open(instrument.Path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (line >= 0) {
        termios state{};
        if (tcgetattr(line, &state) == 0) {
            cfmakeraw(&state);
            tcsetattr(line, TCSANOW, &state);
        }
        close(line);
    }
    instrument.Script().SetFraming(CPeerScript::Fixed(2));
    instrument.Script().Add({.when = [](std::string_view) { return true; },
                             .answer = [&play](std::string_view r) {
                                 play.Written(r);
                                 return std::string();
                             }});
    instrument.Script().Every(kFramePeriodMs, [&play](int n) { return play.Frame(n); });
}

}  // namespace ehdplay
