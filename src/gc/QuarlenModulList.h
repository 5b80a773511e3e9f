// The modules found on the gas chromatograph's bus, in the order the driver
// created them, with the broadcasts the driver runs over all of them, the
// lookups of the settings pages and the detector wrappers.
//
// Threads: the receive thread rebuilds the list while the GUI thread looks
// modules up. Membership is guarded by a lock and the list shares ownership
// of its modules: a lookup hands out a module that stays alive while the
// caller holds it, even when the list drops it meanwhile. Broadcasts run on
// a copy of the membership, without the list's lock, so a module's work may
// take the exchange queue's lock freely.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include <wx/string.h>

#include "gc/QuarlenCranes.h"
#include "gc/QuarlenDetector.h"
#include "gc/QuarlenGas.h"
#include "gc/QuarlenModul.h"
#include "gc/QuarlenValves.h"

class CQuarlenParts::ModulList {
public:
    using Ptr = std::shared_ptr<Modul>;

    ModulList() = default;
    ~ModulList() { DeleteAll(); }
    ModulList(const ModulList&) = delete;
    ModulList& operator=(const ModulList&) = delete;

    // ---- Creation and removal ----
    // Creates the module of the address byte's type code (1, 2, 3, 16-23),
    // appends it, numbers a detector after those already listed and binds
    // its parameters; null and nothing bound for any other type code.
    Ptr CreateModule(ParamQueue* queue, uint8_t address);
    // Appends a module made elsewhere, as it is (its channel and binding
    // are the caller's).
    void Append(Ptr module);
    // Drops the first module of the address; nothing when there is none.
    void RemoveModule(uint8_t address);
    void DeleteAll();
    // The members in list order (a copy).
    std::vector<Ptr> GetModules() const;
    int GetCount() const;

    // ---- Broadcasts, in list order ----
    void ProcessAll(CSerialADC& driver);
    void NotifyModuleEvent(uint8_t address);
    void CheckAllErrors(CDeviceErrorList& errors);
    void ClearAllErrors();
    // False at the first module that is not ready; later ones are not asked.
    bool AreAllReady(uint32_t& notReady);
    bool AreAllFlamesOk();
    // The ignition time into every ignition board (not the switch-off boards).
    void SetIgniterCommand(float seconds);

    // ---- Lookups (n 0-based; null when fewer exist) ----
    std::shared_ptr<DevDetector> GetDetector(int n) const;
    int CountDetectors() const;
    std::shared_ptr<DevImt> GetImt(int n) const;
    std::shared_ptr<DevDtp> GetDtp(int n) const;
    std::shared_ptr<DevKran> GetKran4(int n) const;
    std::shared_ptr<DevFrige> GetFrige(int n) const;
    std::shared_ptr<DevFlap> GetFlap(int n) const;
    std::shared_ptr<DevFlap> GetFirstFlap() const { return GetFlap(0); }
    std::shared_ptr<DevProgIsp> GetProgIsp(int n) const;
    // The first ignition board with an odd modificator.
    std::shared_ptr<DevPodzhig> GetSwitchOffBoard() const;
    // The gas module that carries gas channel n (0-15: channel n % 2 of the
    // (n / 2 + 1)-th gas module); null outside.
    Ptr GetGasModule(int n) const;
    // Gas channel n, numbered as above; null outside 0-15. The channel
    // keeps its module alive while held.
    std::shared_ptr<GasChannel> GetGasChannel(int n) const;
    // The n-th channel of the gas modules of the indicator class.
    std::shared_ptr<GasChannel> GetIndicatorChannel(int n) const;
    // The n-th channel of the gas modules of the hydrogen-air class.
    std::shared_ptr<GasChannel> GetHydrogenAirChannel(int n) const;
    // The n-th crane counting through every crane block's cranes.
    std::shared_ptr<KranChannel> GetKranChannel(int n) const;
    // The heating zone of the n-th crane of the two-crane blocks whose zone
    // is in use.
    std::shared_ptr<TermostatKran> GetKranTermostat(int n) const;

    // ---- Detector wrappers ----
    void SetDetectorSignal(int n, float raw);
    // 0 when there is no such detector.
    float GetDetectorSignal(int n) const;

    // ---- Gas wrappers (n a gas channel) ----
    // The flow tolerance; 1.0 without the channel.
    float GetGasFactor(int n) const;
    // Into both channels of every gas module.
    void SetGasFactor(float tolerance);
    // Gas channel 0's pressure tolerance; 0.05 without it.
    float GetGasPressureLimit() const;
    void SetGasPressureLimit(float tolerance);
    float GetGasPin(int n) const;
    float GetGasPout(int n) const;
    float GetGasValveVoltage(int n) const;
    float GetGasFlow(int n) const;
    // The four measured values of a status packet.
    void SetGasMeasurements(int n, float flow, float valveVoltage, float pin, float pout);
    float GetGasSetpoint(int n) const;
    void SetGasSetpoint(int n, float value);
    // "%d. %s" of n + 1 and the channel's role name; empty without it.
    wxString GetGasChannelTitle(int n) const;
    // 0 into the three calibration commands of every channel.
    void ResetGasCommands();
    // 1 (non-zero) or 0 into the feedback test of every channel.
    void EnableGasChannels(float on);
    // The supply check of every channel whose gas is checked; false at the
    // first failure.
    bool AreGasSuppliesOk(uint32_t& notReady);

    // ---- Cranes ----
    // Every available crane in switching mode 0 that follows the recording
    // channel goes to the position (1 when the channel starts, 0 when it
    // stops).
    void MoveSyncedCranes(int position, int channel);

    // "БУ" and an entry per module, in list order: "БУ, ИМТ-1, ДТП-2, ГН-1.2".
    wxString GetCompositionText() const;

private:
    // The n-th member of the types [first, last] in list order.
    Ptr FindNth(int first, int last, int n) const;
    template <class T>
    std::shared_ptr<T> Nth(int type, int n) const {
        return std::static_pointer_cast<T>(FindNth(type, type, n));
    }

    // Every channel of the gas modules, in list order.
    std::vector<std::shared_ptr<GasChannel>> GetGasChannels() const;
    std::vector<std::shared_ptr<KranChannel>> GetKranChannels() const;

    mutable std::mutex m_lock;
    std::vector<Ptr> m_modules;
};
