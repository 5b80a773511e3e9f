// The HT200H headspace autosampler on a serial port (device kind 5,
// "Дозатор HT200H"): a tray of 40 vials in a heated oven, a heated syringe
// and two evaporators of a gas chromatograph. The driver keeps a table of
// 40 samples, sends the sampler its parameter block and the runs of
// waiting vials, and at each injection the sampler reports hands the
// sample's data to the selected channels of the linked device and starts
// their recording. It records nothing itself.
//
// A series starts only with its linked instrument there to record (Start
// refuses otherwise, saying what is missing and where to choose it); one
// that goes during the series stops it with a line and a fault of the
// device, as a sampler that falls silent ends the link (CHtSampler) with
// the series stopped: the vials done stay "Завершён", the one in analysis
// goes back to waiting.
//
// Threads: the reader thread (started by StartReader) sends every request,
// reads and decodes the replies and steps the run. The window thread calls
// Start and Stop, edits the sample table and the parameters, and reads
// copies of the status. Sample table, run mode, status values and step list
// are under the driver's lock; the pending-command set is atomic. The
// driver's lock is never held while the device manager's is taken or a
// command goes to the main window.
#pragma once
#include <mutex>
#include <vector>

#include "method/blocks/DeviceKindId.h"
#include "samplers/common/LinkedInstrument.h"
#include "samplers/ht/HtFrame.h"
#include "samplers/ht/HtSampler.h"

class CDeviceKinds;

class HT200 : public CHtSampler {
public:
    static constexpr int kSamples = 40;
    static constexpr int kBlockSize = 30;
    static constexpr int kMaxSteps = 16;

    // The sampler's parameter block and the driver's own choices.
    struct HT200Params {
        uint8_t AnaHour = 0, AnaMin = 1;      // least time between analyses
        uint8_t FurnCnTp = 40, SyriCnTp = 40;  // oven and syringe, degrees (0 off)
        uint8_t IncubTmH = 0, IncubTmM = 1;   // holding time
        uint8_t StirOnTm = 0, StirOfTm = 0;   // shaker: 99 when used
        bool PREFIFLAG = false;               // prefill the syringe with air
        uint16_t VOLFILL2 = 0;                // its volume, hundredths of a millilitre
        uint16_t VOLSAMP = 100;               // dose, hundredths of a millilitre
        uint16_t VOLFILL = 100;               // prefill, hundredths of a millilitre
        uint8_t NumofInj = 1, StrokNu = 4;    // injections (4 bits), pump strokes (4 bits)
        uint8_t PRETIME = 0, POSTIME = 0;     // seconds in the evaporator before and after
        uint16_t AspSpeed = 10000;            // ml/min x 100
        uint16_t ViInjSpd = 10000;            // ml/min x 100
        uint8_t FlshTime = 0;                 // purge, minutes
        int DeviceIndex = 0;                  // the linked device
        uint8_t StartChannelBits = 1;         // its channels
        int Injectors = 0;                    // 0 near evaporator, 1 far
        int Zagruzka = 1;                     // 0 one vial at a time, 1 a series

        // The block as it goes out: 16-bit fields high byte first.
        void GetBlock(uint8_t (&block)[kBlockSize]) const;
        void Save(const CRegKey& key) const;
        void Load(const CRegKey& key);
        // Millilitres to hundredths: below 100 in steps of 0.1, from 100 in steps of 1.
        static uint16_t VolumeUnits(double ml);
        // A speed as the value x 100, truncated.
        static uint16_t SpeedUnits(double speed) { return static_cast<uint16_t>(static_cast<int>(speed * 100)); }
        bool operator==(const HT200Params&) const = default;
    };

    enum SampleStatus { kUnused = 0, kWaiting = 1, kInAnalysis = 2, kDone = 3, kNoVial = 4 };

    struct HT200OneSample {
        int status = kUnused;
        wxString name;
        int index = 0;
    };

    struct HT200OneStep {
        int first = 0;
        int last = 0;
        int unsent = 1;
    };

    class HT200Sequence {
    public:
        virtual ~HT200Sequence() = default;
        std::vector<HT200OneStep> steps;
    };

    // What the replies told.
    struct Status {
        uint8_t command = 0, errors1 = 0, errors2 = 0, deviceStatus = 0, flags = 0;
        int counter = -1;  // injection counter of the last status reply
        int vialIndex = 0;
        int ovenTemp = 0, syringeTemp = 0;
        int hoursLeft = 0, minutesLeft = 0, secondsLeft = 0;
        uint8_t kept[3] = {};  // data bytes 2, 3 and 16 of the status reply
        double syringeVolume = 2.5;
        int vials = kSamples;
        uint8_t syringeByte = 0;
        uint8_t ident[2] = {5, 1};
        wxString version;
    };

    HT200();
    ~HT200() override;

    // ---- CSerialADC ----------------------------------------------------------------
    void SaveSettings(const CRegKey& key) override;
    void LoadSettings(const CRegKey& key) override;
    // The linked instrument moved in the device list or left it: the link follows.
    void OnDeviceListChanged(const CDeviceListChange& change) override;
    void TakeDefaultLink(int device) override;
    double GetChannelRate(int) const override { return 10.0; }
    int GetKind() const override { return DeviceHT200; }
    bool StartReader() override;

    // The link is lost: a series in progress stops where it stood.
    wxString OnLinkLost() override;

    // ---- Window thread ----------------------------------------------------------
    // "Старт": false (after a warning) when nothing can start.
    bool Start();
    void Stop();

    HT200Params GetParams() const;
    void SetParams(const HT200Params& params);

    int GetSampleCount() const;
    int GetSampleStatus(int index) const;
    void SetSampleStatus(int index, int status);
    wxString GetSampleStatusText(int index) const;
    wxString GetSampleName(int index) const;
    void SetSampleName(int index, const wxString& name);
    // 0 becomes 1, anything else 0.
    void ToggleSample(int index);
    static wxString StatusText(int status);
    static wxString VialCodeText(int index);
    static int VialCode(int index) { return index / 4 * 10 + index % 4; }
    static int VialIndex(int code) { return code / 10 * 4 + code % 10; }

    Status GetStatus() const;
    int GetMode() const;
    static wxString GetModeName(int mode);
    wxString GetModeName() const { return GetModeName(GetMode()); }
    int GetCurrentSample() const;
    std::vector<HT200OneStep> GetSteps() const;
    // 4.5 ml with the 5 ml syringe, else 2.2.
    double GetMaxDoseVolume() const;

protected:
    void OnFrame(const ht::Reply& reply) override;
    // The sampler was switched on: a line, and the next good reply initialises it again.
    void OnPowerOn() override;
    bool SendNextCommand() override;
    // Its line for the work log.
    void OnNoReply() override;

private:
    // False: the reply is dropped (too short for what it carries).
    bool DecodeReply(const ht::Reply& reply);
    void CheckNoVial();
    void Step();
    void ResetLinkStateLocked();
    void RestartLocked();
    // The runs of waiting positions into the step list; false (and the
    // list empty) for more than kMaxSteps runs.
    bool BuildSequenceLocked(HT200Sequence& sequence) const;
    bool SelectFirstSampleLocked();
    bool AdvanceSampleLocked();
    void BackToWaitingLocked();
    // The driver's lock held: a series in progress stops as by "Стоп"; what
    // its vials came to, a sentence for the fault. Empty when none was.
    wxString StopSeriesLocked();
    bool IsLinkedDeviceReady();
    void StartLinkedChannels();

    mutable std::mutex m_lock;
    HT200Params m_params;
    std::vector<HT200OneSample> m_samples;
    HT200Sequence m_sequence;
    Status m_status;
    int m_nMode = 0;
    int m_nCurrent = -1;
    int m_nInjection = 0;
    int m_nInjector = 0;
    bool m_bInjectionSeen = false;
    int m_nNoVial = -1;
    uint64_t m_nLastPoll = 0;
    int m_stepFirst = 0, m_stepLast = 0, m_stepIndex = 0;
};

// Registers kind 5.
void RegisterHT200(CDeviceKinds& kinds);
