// The network autosampler's run sequence: one step after every reply of the
// sampler, on the receive thread, and the operations on the linked device.
//
// The driver's lock is never held while the device manager's lock is taken
// or the main window is waited for (the manager's lock is taken before the
// driver's elsewhere: saving the device list). A step that leaves the
// driver's lock for the linked device carries out its transition only when
// the mode is still the one it began in: "Старт" or "Стоп" of the window
// thread meanwhile wins.
#include "samplers/network/VxoSampler.h"

#include "devices/ADCChannel.h"
#include "devices/ADCManager.h"
#include "devices/AcquisitionHost.h"
#include "devices/DeviceKind.h"

namespace {

constexpr int kStatusIdle = 0;
constexpr int kWashFirstOfSample = 1;

}  // namespace

void VxoSampler::Start() { SetMode(VxoStart); }

void VxoSampler::Stop() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_queue.clear();
    SetModeLocked(VxoStop);
}

void VxoSampler::SetMethodAtEndHook(MethodAtEndHook hook) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_methodAtEnd = std::move(hook);
}

void VxoSampler::ResetSequence() {
    std::lock_guard<std::mutex> lock(m_lock);
    ResetSequenceLocked();
}

int VxoSampler::NextUsedSample(int from) const {
    std::lock_guard<std::mutex> lock(m_lock);
    return NextUsedSampleLocked(from);
}

int VxoSampler::NextUsedSampleLocked(int from) const {
    if (from < -1) return -1;
    for (int i = from + 1; i < m_config.GetUseListSize(); ++i)
        if (m_config.GetSampleUse(i)) return i;
    return -1;
}

bool VxoSampler::IsIdleLocked() const {
    return m_state.status == kStatusIdle && !IsCommandPendingLocked(CmdReadStatus);
}

samplers::LinkedChannels VxoSampler::LinkLocked() const {
    return {m_config.DeviceIndex, m_config.StartChannelBits};
}

samplers::LinkedChannels VxoSampler::Link() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return LinkLocked();
}

void VxoSampler::QueueLocked(std::initializer_list<int> types, int mode) {
    for (const int type : types) PushCommandLocked(type);
    SetModeLocked(mode);
}

void VxoSampler::Step() {
    std::unique_lock<std::mutex> lock(m_lock);
    const VxoSamplerConfig& c = m_config;
    const int mode = m_state.mode;
    // Leaves the driver's lock for the linked device's operation; true when
    // it holds and the mode is still this step's.
    const auto outside = [&](auto operation) {
        lock.unlock();
        const bool holds = operation();
        lock.lock();
        return holds && m_state.mode == mode;
    };
    const bool idle = IsIdleLocked();
    const auto sampleWash = [&] { return m_bWashNow && c.SampleWashCount != 0 && c.SampleWashVolume > 0; };
    // The transitions to taking the sample and to the injection.
    const auto sampling = [&] { QueueLocked({CmdSampling, CmdReadStatus}, VxoSampling); };
    const auto inject = [&] { QueueLocked({CmdInject, CmdReadStatus}, VxoInject); };
    switch (mode) {
    case VxoLoadConfig:
        if (m_state.configLoaded && m_state.axisLoaded) {
            SetModeLocked(VxoStandby);
            break;
        }
        if (!IsCommandPendingLocked(CmdReadConfig)) PushCommandLocked(CmdReadConfig);
        if (!IsCommandPendingLocked(CmdReadCalibration)) PushCommandLocked(CmdReadCalibration);
        break;
    case VxoCalibration:
        if (idle) SetModeLocked(VxoNextVial);
        break;
    case VxoNextVial:
        NextVialLocked();
        break;
    case VxoWaitLoadMethod:
        if (outside([this] { return AreLinkedChannelsIdle(); }) &&
            outside([this] {
                ApplySampleMethod();
                return true;
            }))
            SetModeLocked(VxoWaitGCReady);
        break;
    case VxoWaitGCReady:
        if (!outside([this] { return IsLinkedDeviceReady(); })) break;
        if (m_bWashNow && c.BeforeWashCount != 0 && c.BeforeWashVolume > 0)
            QueueLocked({CmdBeforeWashing, CmdReadStatus}, VxoBeforeWashing);
        else if (sampleWash())
            QueueLocked({CmdSampleWashing, CmdReadStatus}, VxoSampleWashing);
        else
            sampling();
        break;
    case VxoBeforeWashing:
        if (!idle) break;
        if (sampleWash())
            QueueLocked({CmdSampleWashing, CmdReadStatus}, VxoSampleWashing);
        else
            sampling();
        break;
    case VxoSampleWashing:
        if (idle) sampling();
        break;
    case VxoSampling:
        if (!idle) break;
        if (c.UseInternalStandard && c.InternalStandardVial != 0 && c.InternalStandardVolume != 0)
            QueueLocked({CmdInternalStandard, CmdReadStatus}, VxoInternalStandard);
        else
            inject();
        break;
    case VxoInternalStandard:
        if (idle) inject();
        break;
    case VxoInject:
        if (!m_state.injectFlag || IsCommandPendingLocked(CmdReadStatus)) break;
        if (!outside([this] {
                StartLinkedChannels();
                return true;
            }))
            break;
        if (m_bWashNow && c.AfterWashCount != 0 && c.AfterWashVolume > 0)
            QueueLocked({CmdAfterWashing, CmdReadStatus}, VxoAfterWashing);
        else
            SetModeLocked(VxoNextVial);
        break;
    case VxoAfterWashing:
        if (idle) SetModeLocked(VxoNextVial);
        break;
    case VxoStart:
        ResetSequenceLocked();
        QueueLocked({CmdCalibration, CmdReadStatus}, VxoCalibration);
        break;
    case VxoStop:
        QueueLocked({CmdStop, CmdReadStatus}, VxoStandby);
        break;
    case VxoWaitLoadDeviceSettings:
        if (outside([this] { return IsLinkedDeviceReady(); }) && outside([this] {
                LoadMethodAtEnd();
                return true;
            }))
            SetModeLocked(VxoStandby);
        break;
    default:  // Standby, SaveConfig, BubbleDeleting
        break;
    }
}

void VxoSampler::NextVialLocked() {
    const VxoSamplerConfig& c = m_config;
    Snapshot& s = m_state;
    m_bWashNow = c.WashMode == 0;
    ++s.repeatIndex;
    // A series count of 0 or less injects once.
    if (s.repeatIndex != 0 && s.repeatIndex < c.GetSampleCount(s.currentSample)) {
        SetModeLocked(VxoWaitGCReady);
        return;
    }
    s.repeatIndex = 0;
    const wxString previous = c.GetSampleMethod(s.currentSample);
    const int next = NextUsedSampleLocked(s.currentSample);
    s.currentSample = next;
    if (next == -1) {
        ResetSequenceLocked();
        SetModeLocked(c.RunMethodAtTheEnd ? VxoWaitLoadDeviceSettings : VxoStandby);
        return;
    }
    if (c.WashMode == kWashFirstOfSample) m_bWashNow = true;
    const wxString method = c.GetSampleMethod(next);
    SetModeLocked(method.empty() || method == previous ? VxoWaitGCReady : VxoWaitLoadMethod);
}

// ---- The linked device ------------------------------------------------------------------------

bool VxoSampler::IsLinkedDeviceReady() {
    CADCManager* manager = GetManager();
    if (!manager) return false;
    const samplers::LinkedChannels link = Link();
    CManagerLock lock(*manager);
    CSerialADC* device = manager->GetDevice(link.device);
    if (!device || !device->IsConnected()) return false;
    if (device->GetState() == StateGasEconomy) {
        device->SetState(StateAfterGasEconomy);
        return false;
    }
    return samplers::LinkedChannelsFree(*manager, link.device, link.mask);
}

bool VxoSampler::AreLinkedChannelsIdle() {
    CADCManager* manager = GetManager();
    if (!manager) return false;
    const samplers::LinkedChannels link = Link();
    return samplers::LinkedChannelsIdle(*manager, link.device, link.mask);
}

void VxoSampler::ApplySampleMethod() {
    CADCManager* manager = GetManager();
    if (!manager) return;
    samplers::LinkedChannels link;
    wxString method;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        link = LinkLocked();
        method = m_config.GetSampleMethod(m_state.currentSample);
    }
    // The channels are looked up under the manager's lock; each method
    // command waits for the main window after it is left, and gives up when
    // this sampler disconnects.
    for (const int channel : samplers::LinkedChannelIndexes(*manager, link.device, link.mask))
        manager->SetChannelMethod(link.device, channel, method, this);
}

void VxoSampler::StartLinkedChannels() {
    CADCManager* manager = GetManager();
    if (!manager) return;
    samplers::LinkedChannels link;
    CSampleInfo info;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        link = LinkLocked();
        info.m_nNumberInSeries = m_state.repeatIndex + 1;
        info.m_nVial = m_state.currentSample + 1;
        info.m_strSample = m_config.GetSampleName(m_state.currentSample);
    }
    // The data under the manager's lock, the start commands after it.
    samplers::HandSampleInfo(*manager, link.device, link.mask, info);
    samplers::StartLinkedChannels(*manager, link.device, link.mask, this);
}

void VxoSampler::LoadMethodAtEnd() {
    CADCManager* manager = GetManager();
    if (!manager) return;
    int deviceIndex;
    wxString method;
    MethodAtEndHook hook;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_config.MethodAtTheEnd.empty() || !m_config.RunMethodAtTheEnd || !m_methodAtEnd) return;
        deviceIndex = m_config.DeviceIndex;
        method = m_config.MethodAtTheEnd;
        hook = m_methodAtEnd;
    }
    // On the GUI thread: loading the method may ask the operator (a damaged
    // file), and a receive thread waiting for that answer under the manager's
    // lock would hold up the GUI thread the answer has to come from.
    GetAcquisitionHost().PostToGui([manager, deviceIndex, method, hook] {
        CManagerLock lock(*manager);
        CSerialADC* device = manager->GetDevice(deviceIndex);
        if (device && device->IsConnected() && device->GetKind() == DeviceQuarlen) hook(*device, method);
    });
}
