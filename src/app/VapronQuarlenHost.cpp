/*
 * Turns the sampler's requests into reads and parameter writes on a gas chromatograph's modules.
 * The setters and the idle and ready queries pass a lambda to WithQuarlen, which finds the device
 * and runs it under the manager's lock. ReadStatusInputs does its own lookup, because it also
 * reports on hosts of another kind. When the lookup fails, setters do nothing and the two queries
 * answer true.
 */
#include "app/VapronQuarlenHost.h"

#include <wx/log.h>

#include "base/NumberFormat.h"
#include "devices/ADCManager.h"
#include "gc/Quarlen.h"

template <class F>
bool CVapronQuarlenHost::WithQuarlen(int host, F f) {
    CADCManager* manager = Manager();
    if (!manager) return false;
    // Taken before GetDevice and held until this function returns, so the device is found and used
    // under one lock. f must not keep the reference past its own return.
    CManagerLock lock(*manager);
    CSerialADC* device = manager->GetDevice(host);
    if (!device || device->GetKind() != DeviceQuarlen) return false;
    auto* gc = dynamic_cast<CQuarlen*>(device);
    if (!gc) return false;
    f(*gc);
    return true;
}

CVapronHostInputs CVapronQuarlenHost::ReadStatusInputs(int host, int crane) {
    // Each early return leaves the remaining fields at their defaults: a device of another kind
    // yields only exists, connected and kind.
    CVapronHostInputs in;
    CADCManager* manager = Manager();
    if (!manager) return in;
    CManagerLock lock(*manager);
    CSerialADC* device = manager->GetDevice(host);
    if (!device) return in;
    in.exists = true;
    in.connected = device->IsConnected();
    in.kind = device->GetKind();
    auto* gc = dynamic_cast<CQuarlen*>(device);
    if (in.kind != DeviceQuarlen || !gc) return in;
    const auto k = gc->GetModules().GetKranChannel(crane);
    // A missing crane does not end the read: the pending reads and the four-way position are still
    // filled in.
    in.craneExists = k != nullptr;
    in.pendingReads = gc->GetQueue().CountPendingReads();
    if (k) {
        in.craneAvailable = k->IsAvailable();
        in.craneMode = k->GetSoftRezhim();
    }
    in.kran4Code = gc->GetKran4PositionCode();
    return in;
}

bool CVapronQuarlenHost::IsHostQueueIdle(int host) {
    bool idle = true;
    WithQuarlen(host, [&](CQuarlen& gc) { idle = gc.GetQueue().IsIdle() != 0; });
    return idle;
}

bool CVapronQuarlenHost::IsCraneBlockReady(int host, int crane) {
    bool ready = true;
    WithQuarlen(host, [&](CQuarlen& gc) {
        const auto k = gc.GetModules().GetKranChannel(crane);
        if (!k || !k->GetBlock()) return;
        const auto& status = k->GetBlock()->GetNotReadyParam();
        // Both conditions count: a value of 0 with a set still pending is not ready. A missing
        // crane or block never gets here and leaves the answer true.
        ready = !status.IsPendingSet() && status.GetInt() == 0;
    });
    return ready;
}

void CVapronQuarlenHost::SetDosingCranePosition(int host, int crane, int position) {
    WithQuarlen(host, [&](CQuarlen& gc) {
        if (const auto k = gc.GetModules().GetKranChannel(crane)) k->SetPosition(position);
    });
}

void CVapronQuarlenHost::SetDosingCraneDelay(int host, int crane, double seconds) {
    WithQuarlen(host, [&](CQuarlen& gc) {
        const auto k = gc.GetModules().GetKranChannel(crane);
        if (!k) return;
        k->GetRollBackParam().SetFloat(static_cast<float>(seconds));
        wxLogTrace("vapron", "%s",
                   wxString::FromUTF8(FormatCStd("\n============= Задержка крана-%d %f ===========", crane + 1, seconds)));
        // Runs after the new delay is stored, and only for a crane that exists.
        gc.GetQueue().Restart();
    });
}

void CVapronQuarlenHost::SetValve1(int host, bool on) {
    WithQuarlen(host, [&](CQuarlen& gc) {
        const auto flap = gc.GetModules().GetFlap(0);
        if (!flap) return;
        const int mask = flap->GetStartPositions();
        // Changes bit 0 alone and keeps the other flap positions: mask 6 becomes 7 for on, and 7
        // becomes 6 for off.
        flap->SetStartPositions(on ? mask | 1 : mask & ~1);
    });
}

void CVapronQuarlenHost::SetStatusPolling(int host, int crane, bool on) {
    WithQuarlen(host, [&](CQuarlen& gc) {
        const auto k = gc.GetModules().GetKranChannel(crane);
        if (k && k->GetBlock()) k->GetBlock()->SetNotReadyReread(on);
    });
}

void CVapronQuarlenHost::SetNeedlePosition(int host, int position) {
    WithQuarlen(host, [&](CQuarlen& gc) {
        if (const auto block = gc.GetModules().GetKran4(0)) block->GetNeedlePosition().SetInt(position);
    });
}

void CVapronQuarlenHost::SetShaking(int host, bool on) {
    WithQuarlen(host, [&](CQuarlen& gc) {
        // On and off are separate parameters, each triggered by writing 1; switching off does not
        // write 0 to the other.
        if (const auto block = gc.GetModules().GetKran4(0)) (on ? block->GetShakeOn() : block->GetShakeOff()).SetInt(1);
    });
}

void CVapronQuarlenHost::MoveVialToArm(int host, int vial) {
    WithQuarlen(host, [&](CQuarlen& gc) {
        // Vials count from 0 here and from 1 in the parameter, so vial 0 is written as 1.
        if (const auto block = gc.GetModules().GetKran4(0)) block->GetVialForLoading().SetInt(vial + 1);
    });
}

void CVapronQuarlenHost::MoveVialToNeedle(int host, int vial) {
    WithQuarlen(host, [&](CQuarlen& gc) {
        if (const auto block = gc.GetModules().GetKran4(0)) block->GetVialForDosing().SetInt(vial + 1);
    });
}

std::unique_ptr<CVapronHost> MakeVapronQuarlenHost(Vapron& sampler) {
    return std::make_unique<CVapronQuarlenHost>(sampler);
}
