/*
 * Finds out whether a sampler answers on a serial port, by sending one request and waiting for
 * received data. A port error before or during the wait counts as no answer.
 */
#include "samplers/ht/HtProbe.h"

#include "devices/AcquisitionHost.h"
#include "devices/SerialPort.h"

namespace ht {

bool ProbeSerial(CSerialPort& port, uint32_t limitMs, const std::function<void()>& sendProbe) {
    constexpr uint32_t kPurgeAll = PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR;
    try {
        port.SetMask(EV_RXCHAR);
    } catch (const CSerialException&) {
        return false;
    }
    const CAcquisitionHost& host = GetAcquisitionHost();
    bool answered = false;
    try {
        port.Purge(kPurgeAll);
        sendProbe();
        const uint64_t began = host.MonotonicMs();
        bool cancelled = false;  // the connecting was cancelled
        // The time is measured from the sending, so a wait that returns early does not stretch the
        // limit.
        for (uint64_t waited = 0; !answered && !cancelled && waited < limitMs; waited = host.MonotonicMs() - began)
            answered = port.WaitForData(CAcquisitionHost::WaitSliceMs(limitMs - waited), &cancelled);
    } catch (const CSerialException&) {
        answered = false;
    }
    // A failure of this last purge does not change the result.
    try {
        port.Purge(kPurgeAll);
    } catch (const CSerialException&) {
    }
    return answered;
}

}  // namespace ht
