// What every sampler and valve driver does with its linked instrument (a
// device of the list named by its index, whose channels a bit mask picks):
// looks at it only under the device manager's lock, hands its channels the
// sample's data under that lock and, after leaving it, starts their
// recording with the main window's blocking command, which gives up when
// the sampler disconnects. Also the pending-command set of the drivers and
// the texts of their device choices.
#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

#include <wx/string.h>

class CADCManager;
class CDeviceListChange;
class CSerialADC;
struct CSampleInfo;

namespace samplers {

// The linked device (its index in the list) and the channels of an
// injector (a bit mask), as a driver reads them from its configuration.
struct LinkedChannels {
    int device = 0;
    int mask = 0;
};

// The linked device exists, is connected and is ready: state 5, or 6 while
// its IsReadyDuringAnalysis holds. The manager's lock held.
bool IsLinkedDeviceUp(const CSerialADC* device);

// Under the manager's lock: the linked device is up and every channel of
// the mask is in use and not recording.
bool LinkedChannelsFree(CADCManager& manager, int deviceIndex, int mask);
// Under the manager's lock: the linked device exists, is connected and some
// channel of the mask is in use and recording, whatever its state: an
// instrument may leave its readiness as its run begins (a gas chromatograph
// with a temperature programme goes to state 6 not ready), and the run has
// begun all the same.
bool LinkedChannelRecording(CADCManager& manager, int deviceIndex, int mask);
// Under the manager's lock: the linked device exists, is connected and no
// channel of the mask is in use and recording (whatever its state).
bool LinkedChannelsIdle(CADCManager& manager, int deviceIndex, int mask);
// Under the manager's lock: the channels of the mask that the linked device
// has while it exists and is connected; none otherwise.
std::vector<int> LinkedChannelIndexes(CADCManager& manager, int deviceIndex, int mask);
// Under the manager's lock: when the linked device exists and is connected,
// every channel of the mask gets the sample's data.
void HandSampleInfo(CADCManager& manager, int deviceIndex, int mask, const CSampleInfo& info);
// The channels of the mask that the linked device has while it exists and
// is connected (under the lock), then, outside it, the start command
// ID_CHANNEL_RECORD + device x 8 + channel of each, one after the other
// through CADCManager::SendCommand in the sampler's name. Stops at the
// first command given up (the sampler disconnects); the count sent.
int StartLinkedChannels(CADCManager& manager, int deviceIndex, int mask, const CSerialADC* sampler);

// Why a series cannot start with its linked instrument (the device's index
// and the channels the sampler starts, a bit mask), in the user's words
// with where to choose another: none chosen (an index that names no device
// of the list), a device that is not connected, one that has none of the
// channels, or, for a sampler that waits for its channels to be in use
// (inUse), a channel of the mask that the device does not use. Empty when
// the series can start. Takes the manager's lock.
wxString LinkedInstrumentRefusal(CADCManager& manager, int deviceIndex, int mask, bool inUse);
// During a series: the linked instrument is no longer there (disconnected,
// or no device at that index any more), said as a sentence for the log line
// and the fault ("Прибор 2 (...), в который дозатор вводит пробы,
// отключён"); empty while it is connected. Takes the manager's lock.
wxString LinkedInstrumentGone(CADCManager& manager, int deviceIndex);
// The own text of the sampler's fault (after the code's text) for a series
// stopped because its instrument went: what happened, where the series
// stood (stopped), what to do.
wxString InstrumentGoneText(const wxString& gone, const wxString& stopped);

// The device list changed: a link (the linked device's index) follows its
// device. When that device left the list the link is cleared (-1, which
// names no device) and the sampler's messages get a line, after what, when
// given (a valve of several, "Кран 2: "). True when the link changed.
bool FollowLinkedDevice(int& index, const CDeviceListChange& change, CSerialADC& sampler,
                        const wxString& what = wxString());

// "Прибор %d (%s)" for every device of the list: the device choices of the
// settings pages.
std::vector<wxString> DeviceChoiceTexts(const CADCManager& manager);

// The commands a driver has to send: bit c for command c (1 to 31; other
// codes have no bit). The reader and the window thread change it, one bit
// at a time.
class CPendingCommands {
public:
    void Add(int code) {
        if (code >= 1 && code <= 31) m_bits.fetch_or(1u << code);
    }
    void Remove(int code) {
        if (code >= 1 && code <= 31) m_bits.fetch_and(~(1u << code));
    }
    void Clear() { m_bits = 0; }
    bool Has(int code) const { return code >= 1 && code <= 31 && (m_bits.load() >> code & 1u) != 0; }
    bool Empty() const { return m_bits.load() == 0; }
    // The first code of the scan order that is pending (and that passedOver
    // does not hold back now); 0 when none.
    template <class Order>
    int First(const Order& order) const {
        return First(order, [](int) { return false; });
    }
    template <class Order, class PassedOver>
    int First(const Order& order, PassedOver passedOver) const {
        const uint32_t bits = m_bits.load();
        for (const int code : order)
            if (code >= 1 && code <= 31 && (bits >> code & 1u) != 0 && !passedOver(code)) return code;
        return 0;
    }

private:
    std::atomic<uint32_t> m_bits{0};
};

}  // namespace samplers
