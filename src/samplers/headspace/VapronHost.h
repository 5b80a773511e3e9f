// How the headspace sampler reaches its host gas chromatograph. The sampler
// has no port: its drum, needle and vial transport are crane 4 of the host's
// first four-crane block, its dosing is one crane of the host and bit 0 of
// the start-position mask of the host's first valve board. Every operation
// names the host by its index in the device list and looks it up afresh;
// an operation that needs the gas chromatograph's modules does nothing when
// the host is missing or of another kind (the readiness questions then
// answer ready).
//
// CVapronListHost answers what any device of the list can answer (connected,
// ready, recording, the start of its channels) through the device manager,
// under its lock; the program's implementation over the gas chromatograph
// driver lives with the application, tests use a fake.
#pragma once
#include "devices/ADCChannel.h"

class CADCManager;
class CSerialADC;

// What the sampler's host status is computed from, read in one go.
struct CVapronHostInputs {
    bool exists = false;         // a device at the host index
    bool connected = false;
    int kind = -1;
    bool craneExists = false;    // the dosing crane
    int pendingReads = 0;        // the host's parameter queue
    bool craneAvailable = false; // present, enabled, of a drive type other than 0, 30 and 41
    int craneMode = 0;           // 0 dosing, 1 switching, 2 external control
    int kran4Code = 103;         // the host's code of crane 4
};

class CVapronHost {
public:
    virtual ~CVapronHost() = default;

    virtual CVapronHostInputs ReadStatusInputs(int host, int crane) = 0;
    // The host exists and is connected.
    virtual bool IsHostConnected(int host) = 0;
    // The host's parameter queue has nothing pending.
    virtual bool IsHostQueueIdle(int host) = 0;
    // The dosing crane's block is idle.
    virtual bool IsCraneBlockReady(int host, int crane) = 0;
    virtual void SetDosingCranePosition(int host, int crane, int position) = 0;
    // The dosing crane's delay value (seconds), with the host's queue restarted.
    virtual void SetDosingCraneDelay(int host, int crane, double seconds) = 0;
    // Bit 0 of the start-position mask of the host's first valve board.
    virtual void SetValve1(int host, bool on) = 0;
    // The dosing crane's block re-reads its status every 2 s while on.
    virtual void SetStatusPolling(int host, int crane, bool on) = 0;
    // The mechanism: crane 4 of the host's first four-crane block.
    virtual void SetNeedlePosition(int host, int position) = 0;
    virtual void SetShaking(int host, bool on) = 0;
    virtual void MoveVialToArm(int host, int vial) = 0;
    virtual void MoveVialToNeedle(int host, int vial) = 0;
    // State 5, or 6 while the host counts it as ready.
    virtual bool IsHostReady(int host) = 0;
    // No channel of the mask records (also without a host).
    virtual bool IsAnalysisFinished(int host, int mask) = 0;
    // Hands the sample to every channel of the mask the host has and sends
    // their start commands in the sampler's name (given up when it
    // disconnects).
    virtual void StartLinkedChannels(int host, int mask, const CSampleInfo& info, const CSerialADC& sampler) = 0;
};

// The device-list part, through the sampler's device manager.
class CVapronListHost : public CVapronHost {
public:
    explicit CVapronListHost(const CSerialADC& sampler) : m_sampler(sampler) {}

    bool IsHostConnected(int host) override;
    bool IsHostReady(int host) override;
    bool IsAnalysisFinished(int host, int mask) override;
    void StartLinkedChannels(int host, int mask, const CSampleInfo& info, const CSerialADC& sampler) override;

protected:
    // The sampler's device manager; null outside a list.
    CADCManager* Manager() const;

private:
    const CSerialADC& m_sampler;
};
