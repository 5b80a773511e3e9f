// The HT300 liquid autosampler on a serial port (device kind 4, "Дозатор
// HT300") and its variant HT310L (kind 14): the driver sends the sampler its
// run parameters, walks the sample list, waits for the linked instrument,
// has the sampler draw and inject, hands the sample's data to the linked
// channels and starts their recording at the injection. It records nothing
// itself. The run is the HT samplers' (CHtRun); the HT300 says its line (the
// serial one), its steps and the names of its states and modes.
//
// Threads: the reader thread (started by StartReader) sends every request,
// reads and decodes the replies and steps the run; the window thread as
// CHtRun says. Port writes are serialised (Disconnect writes its stop from
// the window thread).
#pragma once
#include <memory>
#include <vector>

#include "method/blocks/DeviceKindId.h"
#include "samplers/ht/HtRun.h"
#include "samplers/ht300/HT300Config.h"

class CDeviceKinds;

class HT300 : public CHtRun {
public:
    using HT300UserConfig = ::HT300UserConfig;
    using HT300OneSample = Vial;

    HT300();
    ~HT300() override;

    // ---- CSerialADC ----------------------------------------------------------------
    int GetKind() const override { return DeviceHT300; }
    bool StartReader() override;

    wxString GetModeName() const override;

protected:
    // A subclass passes its own configuration.
    explicit HT300(std::unique_ptr<HT300UserConfig> config);

    // The driver's step of Disconnect: command 2 with 0, then the reader is woken.
    void StopDeviceThreads() override;

    wxString RunStateName(int state) const override;
    void LogComplaint(const char* text) override;
    void PollStatus() override;

    // The variant's operations.
    virtual bool IsReadyForInjection() const;
    virtual bool IsInjectionDone();
    virtual void StartInjectedChannels(int injector);
};

class HT310L : public HT300 {
public:
    using HT310LUserConfig = ::HT310LUserConfig;

    HT310L();
    ~HT310L() override;
    int GetKind() const override { return DeviceHT310L; }
    wxString GetModeName() const override;

protected:
    void SendUserConfig() override;
    bool IsReadyForInjection() const override;
    bool IsInjectionDone() override;
    // The instrument starts its channels itself.
    void StartInjectedChannels(int) override {}
    void SendMethodParams() override;
    void PollStatus() override;
};

// The frames of commands 19 and 11 of the HT310L.
std::vector<uint8_t> HT310LMethodParams(const HT300UserConfig& config, double syringeVolume);
std::vector<uint8_t> HT310LHandWash(const HT300UserConfig& config);

// Registers kinds 4 and 14.
void RegisterHTSamplers(CDeviceKinds& kinds);
