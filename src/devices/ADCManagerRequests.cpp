// The device manager's handlers of the requests that other programs send
// (prepare, connect, start, signal, series, stream, method, atmospheric
// pressure), with their replies and their "$" lines in the work log.
#include <string>

#include "base/AppServices.h"
#include "base/CommandIds.h"
#include "base/Crc32Static.h"
#include "base/Logger.h"
#include "base/ProgrammSetup.h"
#include "devices/ADCManager.h"
#include "devices/AcquisitionHost.h"
#include "devices/DeviceConnector.h"

namespace {

void Reply(RemoteMessage message, uint32_t wParam, int32_t lParam) {
    GetAcquisitionHost().Broadcast(message, wParam, lParam);
}

// wParam of the replies that name a channel: device x 256 + channel.
uint32_t DeviceChannelWord(int device, int channel) {
    return static_cast<uint32_t>(device) * 256u + static_cast<uint32_t>(channel);
}

// A number taken from a request as the work log shows it, counted from 1:
// any 32-bit value, none overflows.
long long OneBased(int n) { return static_cast<long long>(n) + 1; }

}  // namespace

void CADCManager::TakeRequest(std::function<void()> request) {
    m_requests.push_back(std::move(request));
    RunRequests();
}

void CADCManager::RunRequests() {
    while (!m_requests.empty() && !m_bRequestConnecting) {
        const std::function<void()> request = std::move(m_requests.front());
        m_requests.pop_front();
        request();
    }
}

void CADCManager::WhenConnected(int device, std::function<void(bool connected)> then) {
    CSerialADC* dev = GetDevice(device);
    if (!dev || dev->IsConnecting()) return then(false);
    if (dev->IsConnected()) return then(true);
    // One attempt, as a request always had; the window thread goes on
    // meanwhile and the device shows as connecting.
    if (!m_requestConnector) m_requestConnector = std::make_unique<CDeviceConnector>(1, 0);
    const bool started =
        m_requestConnector->Start(*dev, [this, device, then](CSerialADC&, const CDeviceConnector::Outcome& outcome) {
            m_bRequestConnecting = false;
            if (m_requestConnectingListener) m_requestConnectingListener(device);
            // The device list kept the device while it was connecting.
            then(!outcome.cancelled && outcome.result == ConnectOk);
            RunRequests();
        });
    if (!started) return then(false);
    m_bRequestConnecting = true;
    if (m_requestConnectingListener) m_requestConnectingListener(device);
}

void CADCManager::OnPrepareRequest(int device) {
    if (CSerialADC* dev = GetDevice(device)) dev->Prepare();
}

void CADCManager::OnSignalRequest(int device, int valueNumber) {
    if (CSerialADC* dev = GetDevice(device)) dev->SendSignal(valueNumber);
}

void CADCManager::OnAtmospherePressureRequest(int device) {
    if (CSerialADC* dev = GetDevice(device)) dev->SendAtmospherePressure();
}

void CADCManager::OnConnectRequest(int device, int connect) {
    CSerialADC* dev = GetDevice(device);
    if (!dev) return;
    const uint32_t wParam = static_cast<uint32_t>(device);
    if (connect == 1) {
        WhenConnected(device, [wParam](bool connected) { Reply(TalveroConnectMessage, wParam, connected ? 1 : -3); });
        return;
    }
    // The runs of a recording device end with what they recorded; a device
    // being connected stops trying (and is not left connected).
    if (dev->IsConnecting())
        dev->CancelConnect();
    else if (dev->IsConnected())
        dev->Disconnect();
    Reply(TalveroConnectMessage, wParam, 0);
}

void CADCManager::OnStartRequest(int device, int channel) {
    // Any other number would reach another command of the main window.
    if (!GetDevice(device) || channel < 0 || channel >= CSerialADC::kMaxChannels) return;
    SendCommand(cmd::ID_CHANNEL_RECORD + GlobalChannel(device, channel));
}

void CADCManager::OnSequenceRequest(int device, int channel, int count) {
    GetLogger().Printf("$ Прибор %lld: WMsg Запрос на запуск серии для канала %lld повторений %d", OneBased(device),
                       OneBased(channel), count);
    const uint32_t wParam = DeviceChannelWord(device, channel);
    CSerialADC* dev = GetDevice(device);
    if (!dev) return Reply(TalveroSequenceMessage, wParam, -4);
    WhenConnected(device, [dev, channel, count, wParam](bool connected) {
        if (!connected) return Reply(TalveroSequenceMessage, wParam, -3);
        // The device list kept the device while it was connecting.
        CADCChannel* ch = dev->GetChannel(channel);
        if (!ch) return Reply(TalveroSequenceMessage, wParam, -5);
        if (!ch->IsInUse()) return Reply(TalveroSequenceMessage, wParam, -7);
        if (!ch->IsMethodSet()) return Reply(TalveroSequenceMessage, wParam, -6);
        // A run in hand (recording, waiting for its start or not yet handed
        // over) would make the start below refuse.
        if (ch->IsRecording() || ch->HasDocument()) return Reply(TalveroSequenceMessage, wParam, -2);
        // The runs still to come start from the count too, so that the series
        // goes on by the count asked for, not by what an earlier one left.
        ch->SetRepeatCount(count);
        ch->SetRepeatCounter(count);
        Reply(TalveroSequenceMessage, wParam, count);
        ch->StartImmediately();
    });
}

void CADCManager::OnStreamRequest(int device, int stream) {
    GetLogger().Printf("$ Прибор %lld: WMsg Запрос переключения на поток %lld", OneBased(device), OneBased(stream));
    const uint32_t wParam = DeviceChannelWord(device, 0);
    CSerialADC* dev = GetDevice(device);
    if (!dev) {
        GetLogger().Printf(
            "$ Прибор %lld: WMsg Ответа на команду переключения потока по каналу %lld, номер потока:-4 (нет такого "
            "прибора)",
            OneBased(device), OneBased(stream));
        return Reply(TalveroStreamMessage, wParam, -4);
    }
    WhenConnected(device, [device, stream, wParam, dev](bool connected) {
        if (!connected) {
            GetLogger().Printf(
                "$ Прибор %lld: WMsg Ответа на команду переключения потока, номер потока:-3 (не могу подключиться к "
                "прибору)",
                OneBased(device));
            return Reply(TalveroStreamMessage, wParam, -3);
        }
        // The device list kept the device while it was connecting.
        const int result = dev->SwitchStream(stream);
        if (result < 0) {
            GetLogger().Printf("$ Прибор %lld: WMsg Ответа на команду переключения потока, ошибка:%d (-8=переключение "
                               "режимов не поддерживается прибором)",
                               OneBased(device), result);
            return Reply(TalveroStreamMessage, wParam, result);
        }
        GetLogger().Printf("$ Прибор %lld: WMsg Ответа на команду переключения потока, номер потока:%lld",
                           OneBased(device), OneBased(result));
        Reply(TalveroStreamMessage, wParam, stream);
    });
}

void CADCManager::OnMethodRequest(int device, int channel, uint32_t crc) {
    const auto log = [&](const std::string& text) {
        GetLogger().Printf("$ Прибор %lld: WMsg Запрос установки метода на канал %lld. %s(0x%.8X)", OneBased(device),
                           OneBased(channel), text.c_str(), crc);
    };
    const auto refuse = [&](int32_t code, const char* text) {
        log(text);
        BroadcastMethodMessage(device, channel, code);
    };
    CSerialADC* dev = GetDevice(device);
    if (!dev) return refuse(-1, "Прибор не найден");
    if (!dev->IsConnected()) return refuse(-2, "Прибор не подключен");
    CADCChannel* ch = dev->GetChannel(channel);
    if (!ch) return refuse(-3, "Неправильный номер канала");
    if (!ch->IsInUse()) return refuse(-4, "Канал занят");
    const wxString method = FindMethodByCrc(crc);
    if (method.empty()) return refuse(-5, "Метод не найден");
    log("Найден метод " + method.utf8_string());
    // The channel announces the method's CRC-32 itself.
    ch->SetMethod(method, wxString(), 1, true);
    dev->ApplyMethod(ch);
}

wxString CADCManager::FindMethodByCrc(uint32_t crc) {
    for (const wxString& title : GetMethodFileTitles(GetProgrammSetup().GetMethodPath())) {
        uint32_t value = 0;
        if (CCrc32Static::StringCrc32(title, value) != 0) {
            GetLogger().Printf("Ошибка расчета crc32 для имени метода при поиске");
            value = static_cast<uint32_t>(-6);
        }
        if (value == crc) return title;
    }
    return wxString();
}
