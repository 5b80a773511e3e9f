// The connection probe of the serial HT samplers: with the port's event
// mask on received characters and the port purged, the probe request goes
// out; any byte within the limit (on the host's clock) answers it. The port
// is purged again, so the reply itself is never read.
#pragma once
#include <cstdint>
#include <functional>

class CSerialPort;

namespace ht {

bool ProbeSerial(CSerialPort& port, uint32_t limitMs, const std::function<void()>& sendProbe);

}  // namespace ht
