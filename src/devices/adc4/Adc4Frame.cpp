/*
 * Finds frames in a byte stream with two small state machines, each moved by one byte at a time,
 * and packs the command for the detector.
 */
#include "devices/adc4/Adc4Frame.h"

namespace adc4 {

CFrameAssembler::Step CFrameAssembler::Feed(uint8_t byte) {
    const int p = m_nPosition;
    m_frame[static_cast<size_t>(p)] = byte;
    if (p == 0) {
        if (byte == kSync) m_nPosition = 1;
        return More;
    }
    if (p == 1 && byte != kSync) {
        m_nPosition = 0;
        return BadSync;
    }
    if (p == 5 || p == 9 || p == 13 || p == 17) {
        // Bit 7 is masked off because it carries a start input: data bytes 1, 2, 3 need 7, so 0x07
        // and 0x87 both pass.
        if ((byte & 0x7F) != CheckOf(m_frame[p - 3], m_frame[p - 2], m_frame[p - 1])) {
            m_nPosition = 0;
            return BadCheck;
        }
        if (p == 17) {
            m_nPosition = 0;
            return Complete;
        }
    }
    ++m_nPosition;
    return More;
}

bool CProbePattern::Feed(uint8_t byte) {
    const bool any = m_nPosition >= 2 && m_nPosition <= 17;
    if (!any && byte != kSync) {
        m_nPosition = 0;
        return false;
    }
    if (++m_nPosition < 20) return false;
    m_nPosition = 0;
    return true;
}

Command BuildCommand(int offset, int temperature) {
    Command c{0x3A, 0x3A, static_cast<uint8_t>(offset & 0xFF), static_cast<uint8_t>((offset >> 8) & 0xFF),
              static_cast<uint8_t>(temperature & 0xFF), 0};
    // Offset 300 and temperature 20 give 0x2C, 0x01, 0x14 and the sum 0x41.
    c[5] = static_cast<uint8_t>((c[2] + c[3] + c[4]) & 0xFF);
    return c;
}

}  // namespace adc4
