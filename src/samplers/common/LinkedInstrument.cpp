/*
 * Looks up a sampler's linked instrument by its index in the device list, asks about or starts the
 * channels picked by a bit mask, and words the messages for when the link does not work. The
 * channel queries take the manager's lock, fetch the device afresh and walk the mask with
 * ForMasked, so a device that has gone is noticed at the next call. Starting is split in two: the
 * channel numbers are collected under the lock, and the commands are sent after it is released.
 */
#include "samplers/common/LinkedInstrument.h"

#include "base/CommandIds.h"
#include "devices/ADCChannel.h"
#include "devices/ADCManager.h"
#include "devices/DeviceListChange.h"
#include "devices/SerialADC.h"

namespace samplers {
namespace {

// The channels of the mask that the device has.
template <class F>
void ForMasked(const CSerialADC& device, int mask, F f) {
    // Bit i stands for channel i: mask 5 picks channels 0 and 2, and on a device with two channels
    // only channel 0. Bits beyond the device's channels and null channels are skipped without
    // notice.
    for (int i = 0; i < device.GetChannelCount() && i < CSerialADC::kMaxChannels; ++i)
        if (mask >> i & 1)
            if (CADCChannel* channel = device.GetChannel(i)) f(i, *channel);
}

}  // namespace

bool IsLinkedDeviceUp(const CSerialADC* device) {
    // Null is accepted, so the result of GetDevice can be passed straight in.
    if (!device || !device->IsConnected()) return false;
    const int state = device->GetState();
    return state == StateReady || (state == StateAnalysis && device->IsReadyDuringAnalysis());
}

bool LinkedChannelsFree(CADCManager& manager, int deviceIndex, int mask) {
    CManagerLock lock(manager);
    const CSerialADC* device = manager.GetDevice(deviceIndex);
    if (!IsLinkedDeviceUp(device)) return false;
    // Starts true, so once the device is up a mask that matches none of its channels counts as
    // free. A matched channel that is not in use makes the answer false.
    bool free = true;
    ForMasked(*device, mask, [&](int, CADCChannel& c) { free = free && c.IsInUse() && !c.IsRecording(); });
    return free;
}

bool LinkedChannelRecording(CADCManager& manager, int deviceIndex, int mask) {
    CManagerLock lock(manager);
    const CSerialADC* device = manager.GetDevice(deviceIndex);
    if (!device || !device->IsConnected()) return false;
    bool recording = false;
    ForMasked(*device, mask, [&](int, CADCChannel& c) { recording = recording || (c.IsInUse() && c.IsRecording()); });
    return recording;
}

// Not the opposite of LinkedChannelRecording: both are false when the device is missing or
// disconnected. Unlike LinkedChannelsFree, a channel that is not in use counts as idle here, and
// readiness is not asked.
bool LinkedChannelsIdle(CADCManager& manager, int deviceIndex, int mask) {
    CManagerLock lock(manager);
    const CSerialADC* device = manager.GetDevice(deviceIndex);
    if (!device || !device->IsConnected()) return false;
    bool idle = true;
    ForMasked(*device, mask, [&](int, CADCChannel& c) { idle = idle && !(c.IsInUse() && c.IsRecording()); });
    return idle;
}

// The indexes come in ascending order and are a snapshot: the lock is released on return, and the
// device may change afterwards.
std::vector<int> LinkedChannelIndexes(CADCManager& manager, int deviceIndex, int mask) {
    std::vector<int> channels;
    CManagerLock lock(manager);
    const CSerialADC* device = manager.GetDevice(deviceIndex);
    if (device && device->IsConnected()) ForMasked(*device, mask, [&](int i, CADCChannel&) { channels.push_back(i); });
    return channels;
}

void HandSampleInfo(CADCManager& manager, int deviceIndex, int mask, const CSampleInfo& info) {
    CManagerLock lock(manager);
    const CSerialADC* device = manager.GetDevice(deviceIndex);
    if (!device || !device->IsConnected()) return;
    ForMasked(*device, mask, [&](int, CADCChannel& c) { c.SetSampleInfo(info); });
}

int StartLinkedChannels(CADCManager& manager, int deviceIndex, int mask, const CSerialADC* sampler) {
    int sent = 0;
    for (const int i : LinkedChannelIndexes(manager, deviceIndex, mask)) {
        // SendCommand blocks on the main window, so holding the manager's lock here could deadlock
        // with a window thread that wants it. With 8 channels to a device, channel 2 of device 1
        // has the offset 1 * 8 + 2 = 10.
        if (!manager.SendCommand(cmd::ID_CHANNEL_RECORD + deviceIndex * CSerialADC::kMaxChannels + i, sampler)) break;
        ++sent;
    }
    // A count below the number of matched channels means that the start was broken off partway.
    return sent;
}

namespace {

wxString U(const char* text) { return wxString::FromUTF8(text); }

// "Прибор 2 (Талверо ГХ-Кварлен)".
wxString DeviceText(const CADCManager& manager, int index) {
    return wxString::Format(U("Прибор %d (%s)"), index + 1, manager.GetDeviceName(index));
}

const char* const kWhereToChoose = "в списке «Прибор» на странице «Основные настройки»";

}  // namespace

// The checks go from the device to its channels, and the first that fails gives the text, since
// the later ones need what the earlier ones established.
wxString LinkedInstrumentRefusal(CADCManager& manager, int deviceIndex, int mask, bool inUse) {
    CManagerLock lock(manager);
    const CSerialADC* device = manager.GetDevice(deviceIndex);
    const wxString where = U(kWhereToChoose);
    if (!device)
        return U("Не выбран прибор, в который дозатор вводит пробы. Выберите его ") + where +
               U(" и нажмите «Применить».");
    const wxString name = DeviceText(manager, deviceIndex);
    if (!device->IsConnected())
        return name + U(", в который дозатор вводит пробы, не подключён. Подключите его или выберите другой прибор ") +
               where + ".";
    bool any = false;
    for (int i = 0; i < device->GetChannelCount() && i < CSerialADC::kMaxChannels; ++i) {
        // Mask 8 picks channel 3; on a device with two channels no pass gets beyond this line, any
        // stays false and the refusal after the loop is returned.
        if (!(mask >> i & 1)) continue;
        any = true;
        if (inUse && !device->GetChannel(i)->IsInUse())
            return wxString::Format(U("Канал %d прибора %d (%s), который дозатор запускает при вводе пробы, не "
                                      "используется. Включите его в окне подключения прибора или снимите отметку "
                                      "этого канала на странице «Основные настройки»."),
                                    i + 1, deviceIndex + 1, manager.GetDeviceName(deviceIndex));
    }
    if (!any)
        return name + U(" не записывает хроматограммы по каналам, которые дозатор запускает при вводе пробы. "
                        "Выберите ") +
               where + U(" прибор, который их записывает, и отметьте его каналы.");
    return wxString();
}

// The texts end without a full stop because InstrumentGoneText adds its own.
wxString LinkedInstrumentGone(CADCManager& manager, int deviceIndex) {
    CManagerLock lock(manager);
    const CSerialADC* device = manager.GetDevice(deviceIndex);
    if (!device) return U("Прибора, в который дозатор вводит пробы, больше нет в списке приборов");
    if (device->IsConnected()) return wxString();
    return DeviceText(manager, deviceIndex) + U(", в который дозатор вводит пробы, отключён");
}

wxString InstrumentGoneText(const wxString& gone, const wxString& stopped) {
    // Begins with a full stop because it continues the fault code's text; gone and stopped are
    // expected without one.
    return ". " + gone + ". " + stopped + U(". Подключите прибор (или выберите другой) и запустите серию снова.");
}

bool FollowLinkedDevice(int& index, const CDeviceListChange& change, CSerialADC& sampler, const wxString& what) {
    const int now = change.NewIndex(index);
    if (now == index) return false;
    // The name comes from the change object because the device is no longer in the list. The
    // message needs the old index, so index is overwritten only afterwards. A device that merely
    // moved is followed without a message.
    if (now < 0)
        sampler.LogMessage(MessageFlashing::Warning, "%sсвязанный прибор %d (%s) удалён из списка приборов, связь с ним снята",
                           what.utf8_string().c_str(), index + 1, change.OldName(index).utf8_string().c_str());
    index = now;
    return true;
}

std::vector<wxString> DeviceChoiceTexts(const CADCManager& manager) {
    std::vector<wxString> texts;
    // The position in the vector is the device's index, while the number in the text is one
    // higher.
    for (int i = 0; i < manager.GetDeviceCount(); ++i)
        texts.push_back(wxString::Format(wxString::FromUTF8("Прибор %d (%s)"), i + 1, manager.GetDeviceName(i)));
    return texts;
}

}  // namespace samplers
