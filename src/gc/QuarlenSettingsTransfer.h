// The gas chromatograph's settings without their windows: each value page of
// the instrument block (General, Additional, Cranes and thermostats, the
// attached autosampler, Valves) loaded from a driver and written into it, and
// what the settings sheet does over its pages: writing and loading them in
// their order, the checks before an apply and the decision of the apply.
// The settings sheet's window calls these; a method's block is applied by the
// driver with the same functions (CQuarlen::ApplyMethodByName).
//
// Every write only hands values to the driver's mirrored parameters; the
// driver's threads send them. A part the instrument does not have is skipped
// both ways. Questions and warnings go through the prompt service.
#pragma once
#include <functional>

#include <wx/string.h>

#include "gc/QuarlenAdjustment.h"
#include "method/blocks/QuarlenSettings.h"

class CQuarlen;

// ---- One gas channel record (the General page holds sixteen) ----
// Binds nothing by itself: the channel is looked up by the page. A channel
// the instrument reports off is put into mode 13 ("Индикатор расхода").
void BindGasChannel(CQuarlen& device, int n);
void GasChannelFromDevice(QuarlenSetGase& gas, CQuarlen& device, int n);
void GasChannelToDevice(const QuarlenSetGase& gas, CQuarlen& device, int n);

// ---- The value pages ----
void PageFromDevice(QuarlenCm& cm, CQuarlen& device);
// At access level 3 or below CheckZones runs first; when it fails nothing of
// the page is written and false is returned. Role codes are never written.
bool PageToDevice(const QuarlenCm& cm, CQuarlen& device, int accessLevel);
void PageFromDevice(QuarlenDop& dop, CQuarlen& device);
void PageToDevice(const QuarlenDop& dop, CQuarlen& device);
void PageFromDevice(QuarlenKran& kran, CQuarlen& device);
void PageToDevice(const QuarlenKran& kran, CQuarlen& device);
void PageFromDevice(QuarlenRovel& rovel, CQuarlen& device);
void PageToDevice(const QuarlenRovel& rovel, CQuarlen& device);
void PageFromDevice(QuarlenFlap& flap, CQuarlen& device);
void PageToDevice(const QuarlenFlap& flap, CQuarlen& device);

// The General page's zone names against the instrument's (boards above
// version 1535): at the first zone 1-7 whose role differs, the message with
// both names and false.
bool CheckZones(const QuarlenCm& cm, CQuarlen& device);
// Every split channel r (mode 15) gets its split coefficient times the
// column flow of channel r - 1 when that one regulates the outlet pressure
// (mode 1 or 4), rounded to two decimals; otherwise 0.
void RecomputeSplitFlows(QuarlenCm& cm);

// What the settings sheet does over its pages, on the GUI thread (the driver
// applies a method's block from whatever thread asked for it).
class CQuarlenSheetCore {
public:
    // Results of an apply: the checks failed, the user cancelled (the sheet
    // stays open), or done (OK may close the sheet).
    enum ApplyResult { ApplyRefused, ApplyCancelled, ApplyDone };

    explicit CQuarlenSheetCore(CQuarlenSettings& settings) : m_settings(settings) {}

    CQuarlenSettings& GetSettings() { return m_settings; }
    void BindDevice(CQuarlen* device) { m_pDevice = device; }
    CQuarlen* GetDevice() const { return m_pDevice; }

    // The window's hook: the General page is in front and one of its fields
    // is no number (it has moved the focus there); the check then fails
    // without a message.
    void SetGeneralFieldCheck(std::function<bool()> fieldsBad) { m_generalFieldsBad = std::move(fieldsBad); }
    // The service page's values ("Наладка"): the instrument's only, never a
    // method's; transferred in their place of the order above access level 3.
    QuarlenRegulator& GetRegulator() { return m_regulator; }

    // Every edit sets it; a write into the instrument clears it.
    bool IsModified() const { return m_bModified; }
    void SetModified(bool modified = true) { m_bModified = modified; }

    // General, Additional, Cranes and thermostats, Adjustment (above access
    // level 3), the autosampler, Valves.
    void PagesToDevice();
    // The same without Adjustment and without any access check.
    void PagesToDeviceNoService();
    void PagesFromDevice();
    // The checks in their order; the first that fails shows its warning and
    // gives false.
    bool Validate();
    // The checks, then with a bound instrument and something modified the
    // write as the instrument's state allows (a running temperature
    // programme asks first).
    ApplyResult ApplyToDevice();

private:
    void WritePages(bool service);
    bool ValidateZones();
    bool ValidateProgramme();

    CQuarlenSettings& m_settings;
    CQuarlen* m_pDevice = nullptr;
    bool m_bModified = false;
    std::function<bool()> m_generalFieldsBad;
    QuarlenRegulator m_regulator;
};
