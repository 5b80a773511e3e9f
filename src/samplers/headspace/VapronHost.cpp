/*
 * Answers for the sampler's host from the device list. The three questions take the manager's lock
 * and look the index up again on each call, so no device pointer is kept after the lock is
 * released.
 */
#include "samplers/headspace/VapronHost.h"

#include "devices/ADCManager.h"
#include "devices/SerialADC.h"
#include "samplers/common/LinkedInstrument.h"

CADCManager* CVapronListHost::Manager() const { return m_sampler.GetManager(); }

bool CVapronListHost::IsHostConnected(int host) {
    CADCManager* manager = Manager();
    if (!manager) return false;
    CManagerLock lock(*manager);
    const CSerialADC* device = manager->GetDevice(host);
    return device && device->IsConnected();
}

bool CVapronListHost::IsHostReady(int host) {
    CADCManager* manager = Manager();
    if (!manager) return false;
    CManagerLock lock(*manager);
    const CSerialADC* device = manager->GetDevice(host);
    return device && device->IsReadyForStart();
}

// Without a manager or a device the answer is true, so a caller waiting for the end of recording
// is not held up by a host that has gone.
bool CVapronListHost::IsAnalysisFinished(int host, int mask) {
    CADCManager* manager = Manager();
    if (!manager) return true;
    CManagerLock lock(*manager);
    const CSerialADC* device = manager->GetDevice(host);
    if (!device) return true;
    // Mask bit i stands for channel i, and channels past the fourth are ignored: mask 5 asks about
    // channels 0 and 2.
    for (int i = 0; i < device->GetChannelCount() && i < 4; ++i)
        if ((mask >> i & 1) && device->GetChannel(i)->IsRecording()) return false;
    return true;
}

void CVapronListHost::StartLinkedChannels(int host, int mask, const CSampleInfo& info, const CSerialADC& sampler) {
    CADCManager* manager = Manager();
    if (!manager) return;
    // The sample goes to the channels before their start commands, so that it is in place when
    // recording begins.
    samplers::HandSampleInfo(*manager, host, mask, info);
    samplers::StartLinkedChannels(*manager, host, mask, &sampler);
}
