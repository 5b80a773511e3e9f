/*
 * Copies instrument settings between plain value pages and a driver, and checks them before they
 * are applied. The two directions of a page use the same index layout, so a change in one needs
 * its mirror in the other. An apply runs Validate and then PagesToDevice, which goes through
 * WritePages to the page functions; loading goes through PagesFromDevice. The sheet's methods
 * share m_settings, m_regulator and the bound driver, and m_bModified tells an apply whether there
 * is something to write. Validate has to come first, because apart from the zone-name test the
 * page functions write values without range checks.
 */
#include "gc/QuarlenSettingsTransfer.h"

#include <algorithm>
#include <cmath>

#include "base/NumberFormat.h"
#include "base/ProgrammSetup.h"
#include "base/Prompt.h"
#include "gc/Quarlen.h"
#include "gc/QuarlenBoards.h"
#include "gc/ZoneRole.h"

namespace {

using GasChannel = CQuarlenParts::GasChannel;

// The literals hold Cyrillic text in UTF-8, so they are converted explicitly instead of through
// the current locale.
wxString U8(const char* text) { return wxString::FromUTF8(text); }
// The returned pointer belongs to keep and dies with it or with its next change. A message with
// two converted names therefore needs two buffers, as in CheckZones.
const char* Utf8(const wxString& text, std::string& keep) {
    keep = text.utf8_string();
    return keep.c_str();
}
int AccessLevel() { return GetProgrammSetup().GetAccessLevel(); }
// Turns an int loop counter into an array index. The argument must not be negative: -1 would
// become a huge index.
size_t At(int i) { return static_cast<size_t>(i); }

// A failed check's warning; false.
bool Warn(const wxString& text) {
    TalveroMessageBox(text, MB_OK | MB_ICONWARNING);
    return false;
}

// Outlet pressure regulated: the column's inlet pressure is the set point.
bool IsOutletPressureMode(int mode) { return mode == GasChannel::ModePout || mode == GasChannel::ModePoutProgram; }

}  // namespace

// ---- Gas channel records ----

void BindGasChannel(CQuarlen& device, int n) {
    const auto channel = device.GetModules().GetGasChannel(n);
    // The page functions call this before they handle the record, so a channel that is off is
    // loaded with the indicator mode instead of its off mode.
    if (channel && channel->IsOff()) channel->SetMode(static_cast<float>(GasChannel::ModeIndicator));
}

void GasChannelFromDevice(QuarlenSetGase& gas, CQuarlen& device, int n) {
    const auto channel = device.GetModules().GetGasChannel(n);
    // A missing channel leaves the record as it was, so values already on the page survive the
    // load.
    if (!channel) return;
    // The driver keeps the mode as a float, the record as an integer; GasChannelToDevice converts
    // it back.
    gas.m_mode = static_cast<int32_t>(channel->GetMode());
    gas.m_gasType = channel->GetGasType();
    gas.m_programm.Copy(channel->GetProgramm());
    gas.m_columnLength = channel->GetColumnLen();
    gas.m_leakTestFlow = channel->GetFlowLimit();
    gas.m_columnDiameter = channel->GetColumnId();
    gas.m_roleName = channel->GetRoleName();
    gas.m_splitCoefficient = channel->GetCoefficientOfDiv();
    gas.m_checkGas = channel->IsCheckGas() ? 1 : 0;
}

void GasChannelToDevice(const QuarlenSetGase& gas, CQuarlen& device, int n) {
    const auto channel = device.GetModules().GetGasChannel(n);
    if (!channel) return;
    channel->SetGasType(gas.m_gasType);
    channel->SetProgramm(gas.m_programm);
    channel->SetColumnLen(gas.m_columnLength);
    channel->SetFlowLimit(gas.m_leakTestFlow);
    channel->SetColumnId(gas.m_columnDiameter);
    channel->SetMode(static_cast<float>(gas.m_mode));
    channel->SetRoleName(gas.m_roleName);
    channel->SetCoefficientOfDiv(gas.m_splitCoefficient);
    // Any non-zero value counts as set. A record holding 2 is written as true and would load again
    // as 1.
    channel->SetCheckGas(gas.m_checkGas != 0);
}

// ---- General ----

void PageFromDevice(QuarlenCm& cm, CQuarlen& device) {
    CQuarlenParts::TermostatSet& zones = device.GetBoard().GetZones();
    for (int z = 0; z < QuarlenCm::kZoneCount; ++z) {
        const CQuarlenParts::Termostat* zone = zones.GetZone(z);
        if (!zone) continue;
        // The role code is loaded for comparison and naming: CheckZones holds it against the
        // instrument, and the warnings build the zone's name from it.
        cm.m_zoneRole[At(z)] = zone->GetRoleCode();
        cm.m_zoneTemp[At(z)] = zone->GetSetTemp();
    }
    if (CQuarlenParts::TermostatK* oven = zones.GetColumnOven()) {
        // T1 is stored apart from the steps in the driver but first in the page array, so step i
        // lands at i + 1: step temperature 2 goes to m_progTemp[3]. There are five temperatures
        // and five holds but four rates, since rate i leads from m_progTemp[i] to m_progTemp[i +
        // 1].
        cm.m_progTemp[0] = oven->GetT1().GetFloat();
        for (int i = 0; i < 4; ++i) cm.m_progTemp[At(i + 1)] = oven->GetStepTemp(i).GetFloat();
        for (int i = 0; i < 5; ++i) cm.m_progHold[At(i)] = oven->GetHold(i).GetFloat();
        for (int i = 0; i < 4; ++i) cm.m_progRate[At(i)] = oven->GetRate(i).GetFloat();
    }
    for (int n = 0; n < QuarlenCm::kGasCount; ++n) {
        if (!device.GetModules().GetGasChannel(n)) continue;
        // The set point is read before BindGasChannel can switch the channel's mode.
        cm.m_gasSetpoint[At(n)] = device.GetModules().GetGasSetpoint(n);
        BindGasChannel(device, n);
        GasChannelFromDevice(cm.m_gas[At(n)], device, n);
    }
}

bool PageToDevice(const QuarlenCm& cm, CQuarlen& device, int accessLevel) {
    // Must stay ahead of the first setter, or a refused page would be half written. Above level 3
    // the temperatures go in by zone index even if the names differ.
    if (accessLevel <= 3 && !CheckZones(cm, device)) return false;
    CQuarlenParts::TermostatSet& zones = device.GetBoard().GetZones();
    // Starts at 1: zone 0 gets no set temperature from this loop, and the column temperatures go
    // in through the oven's programme below.
    for (int z = 1; z < QuarlenCm::kZoneCount; ++z)
        if (CQuarlenParts::Termostat* zone = zones.GetZone(z)) zone->SetSetTemp(cm.m_zoneTemp[At(z)]);
    if (CQuarlenParts::TermostatK* oven = zones.GetColumnOven()) {
        oven->GetT1().SetFloat(cm.m_progTemp[0]);
        for (int i = 0; i < 4; ++i) oven->GetStepTemp(i).SetFloat(cm.m_progTemp[At(i + 1)]);
        for (int i = 0; i < 5; ++i) oven->GetHold(i).SetFloat(cm.m_progHold[At(i)]);
        for (int i = 0; i < 4; ++i) oven->GetRate(i).SetFloat(cm.m_progRate[At(i)]);
    }
    for (int n = 0; n < QuarlenCm::kGasCount; ++n) {
        BindGasChannel(device, n);
        GasChannelToDevice(cm.m_gas[At(n)], device, n);
    }
    // A second pass, so that the set points go in after the sixteen channel records, modes
    // included, have been written.
    for (int n = 0; n < QuarlenCm::kGasCount; ++n)
        if (device.GetModules().GetGasChannel(n)) device.GetModules().SetGasSetpoint(n, cm.m_gasSetpoint[At(n)]);
    return true;
}

bool CheckZones(const QuarlenCm& cm, CQuarlen& device) {
    // 1535 is 0x5FF, so the comparison starts with version 0x600. That is the version from which
    // the state machine reads the zone names from the board; older boards get default roles, which
    // would say nothing about a mismatch.
    if (device.GetBoard().GetVersion() <= 1535) return true;
    const CQuarlenParts::TermostatSet& zones = device.GetBoard().GetZones();
    // The smaller of the two counts keeps the loop inside both the board's zones and the page's
    // arrays.
    const int count = std::min(device.GetBoard().GetZoneCount(), QuarlenCm::kZoneCount);
    for (int z = 1; z < count; ++z) {
        const CQuarlenParts::Termostat* zone = zones.GetZone(z);
        // A zone the driver does not have cannot disagree, so it is passed over and does not block
        // the write.
        if (!zone || zone->GetRoleCode() == cm.m_zoneRole[At(z)]) continue;
        std::string there, here;
        // Both names are alive in one call, hence the separate buffers there and here. The loop
        // stops at the first mismatch, so the user sees one message, not one for each zone.
        TalveroMessageBox(FormatC("Не могу задать параметры прибора.\nНаименования температурных зон в приборе и методе "
                                  "различны.\nЗона %d в приборе называется как \"%s\", а в методе: \"%s\".",
                                  z, Utf8(zone->GetRoleText(), there),
                                  Utf8(GetZoneName(z, cm.m_zoneRole[At(z)]), here)),
                          MB_OK | MB_ICONWARNING);
        return false;
    }
    return true;
}

void RecomputeSplitFlows(QuarlenCm& cm) {
    // Viscosity and flow are both computed for the programme's first temperature; later steps do
    // not enter the result.
    const double t1 = cm.m_progTemp[0];
    // Starts at 1 because the column channel is the one before, r - 1.
    for (int r = 1; r < QuarlenCm::kGasCount; ++r) {
        const QuarlenSetGase& split = cm.m_gas[At(r)];
        if (split.m_mode != GasChannel::ModeSplit) continue;
        const QuarlenSetGase& column = cm.m_gas[At(r - 1)];
        // Stays 0 when the coefficient is not positive or the channel before does not regulate
        // outlet pressure. A split channel that follows another split channel gets 0 for the same
        // reason.
        double value = 0.0;
        if (split.m_splitCoefficient > 0.0f && IsOutletPressureMode(column.m_mode)) {
            const double flow = ComputeColumnFlow(column.m_columnDiameter, GetGasViscosity(column.m_gasType, t1),
                                                  column.m_columnLength, cm.m_gasSetpoint[At(r - 1)], t1);
            // Scaling by 100 around the rounding keeps two decimals: a flow of 1.2347 with
            // coefficient 10 gives 12.347, then 1234.7, 1235 and finally 12.35.
            value = std::round(flow * split.m_splitCoefficient * 100.0) / 100.0;
        }
        cm.m_gasSetpoint[At(r)] = static_cast<float>(value);
    }
}

// ---- Additional ----

void PageFromDevice(QuarlenDop& dop, CQuarlen& device) {
    CQuarlenParts::DevBU& board = device.GetBoard();
    CQuarlenParts::ModulList& modules = device.GetModules();
    for (int z = 0; z < QuarlenDop::kZoneCount; ++z) {
        const CQuarlenParts::Termostat* zone = board.GetZones().GetZone(z);
        if (!zone) continue;
        dop.m_tolerance[At(z)] = zone->GetTolerance();
        dop.m_maxTemp[At(z)] = zone->GetMaxTemp();
    }
    // The page has one flow tolerance for the instrument. It is read from index 0, while the write
    // passes no index.
    dop.m_flowTolerance = modules.GetGasFactor(0);
    dop.m_pressureTolerance = modules.GetGasPressureLimit();
    dop.m_columnBelowDetector = board.GetColumnBelowDetectorParam().GetInt();
    for (int n = 0; n < 4; ++n) dop.m_flameLevel[At(n)] = device.GetDetectorSetting(n);
    dop.m_ignitionAttempts = board.GetIgnitionAttempts();
    // Detector slots may be empty; the page's entry for an empty slot is left alone.
    for (int n = 0; n < 4; ++n)
        if (const auto detector = modules.GetDetector(n)) dop.m_inversion[At(n)] = detector->GetPolarity();
    for (int n = 0; n < 4; ++n) {
        const auto dtp = modules.GetDtp(n);
        if (!dtp) continue;
        dop.m_bridgeVoltage[At(n)] = dtp->GetBridgeVoltage();
        dop.m_bridgeBalance[At(n)] = dtp->GetBridgeBalance();
    }
    dop.m_rovelUse = device.GetRovel().IsUsed() ? 1 : 0;
    dop.m_closeFlap = board.GetCloseDoorFlag();
    for (int b = 0; b < QuarlenDop::kStartSourceCount; ++b) dop.m_startMask[At(b)] = board.GetButtonMask(b);
    if (CQuarlenParts::TermostatK* oven = board.GetZones().GetColumnOven()) {
        dop.m_silentMode = oven->GetSilentFan();
        // The page knows this fan as on or off. Whatever non-zero value the driver holds becomes
        // 1, and the write turns 1 into 100, so a stored 40 would come back as 100 after a load
        // and a write.
        dop.m_fastBlowOut = oven->GetExhaustFan().GetFloat() != 0.0f ? 1 : 0;
    }
    dop.m_readinessTime = device.GetReadinessDelay();
}

void PageToDevice(const QuarlenDop& dop, CQuarlen& device) {
    CQuarlenParts::DevBU& board = device.GetBoard();
    CQuarlenParts::ModulList& modules = device.GetModules();
    for (int z = 0; z < QuarlenDop::kZoneCount; ++z) {
        CQuarlenParts::Termostat* zone = board.GetZones().GetZone(z);
        if (!zone) continue;
        zone->SetTolerance(dop.m_tolerance[At(z)]);
        zone->SetMaxTemp(dop.m_maxTemp[At(z)]);
    }
    modules.SetGasFactor(dop.m_flowTolerance);
    modules.SetGasPressureLimit(dop.m_pressureTolerance);
    for (int n = 0; n < 4; ++n) device.SetDetectorSetting(n, dop.m_flameLevel[At(n)]);
    board.GetColumnBelowDetectorParam().SetInt(dop.m_columnBelowDetector);
    board.SetIgnitionAttempts(dop.m_ignitionAttempts);
    for (int n = 0; n < 4; ++n)
        if (const auto detector = modules.GetDetector(n)) detector->SetPolarity(dop.m_inversion[At(n)]);
    for (int n = 0; n < 4; ++n) {
        const auto dtp = modules.GetDtp(n);
        if (!dtp) continue;
        dtp->SetBridgeVoltage(dop.m_bridgeVoltage[At(n)]);
        dtp->SetBridgeBalance(dop.m_bridgeBalance[At(n)]);
    }
    device.GetRovel().SetUse(dop.m_rovelUse != 0);
    board.SetCloseDoorFlag(dop.m_closeFlap);
    if (CQuarlenParts::TermostatK* oven = board.GetZones().GetColumnOven()) {
        oven->SetSilentFan(dop.m_silentMode);
        oven->GetExhaustFan().SetFloat(dop.m_fastBlowOut ? 100.0f : 0.0f);
    }
    // In the low byte of a mask, bit c stands for channel c when the state machine handles the
    // buttons: 0x05 names the channels with index 0 and 2.
    for (int b = 0; b < QuarlenDop::kStartSourceCount; ++b) board.SetButtonMask(b, dop.m_startMask[At(b)]);
    // The delay is in seconds; CheckReady multiplies it by 1000 before comparing it with its
    // millisecond clock.
    device.SetReadinessDelay(dop.m_readinessTime);
}

// ---- Cranes and thermostats ----

void PageFromDevice(QuarlenKran& kran, CQuarlen& device) {
    CQuarlenParts::ModulList& modules = device.GetModules();
    for (int n = 0; n < QuarlenKran::kCraneCount; ++n) {
        const auto crane = modules.GetKranChannel(n);
        if (!crane) continue;
        // The switching times travel as one programme text, so they are not split into numbers on
        // the way.
        kran.m_craneTimes[At(n)] = crane->GetProgramText();
        kran.m_craneMode[At(n)] = crane->GetSoftRezhim();
        kran.m_craneStart[At(n)] = crane->GetStartPosition();
        kran.m_craneSync[At(n)] = crane->GetSyncChannel();
    }
    for (int n = 0; n < QuarlenKran::kZoneCount; ++n) {
        const auto zone = modules.GetKranTermostat(n);
        if (!zone) continue;
        kran.m_zoneTemp[At(n)] = zone->GetSetTemp();
        kran.m_zoneMaxTemp[At(n)] = zone->GetMaxTemp();
        kran.m_zoneTolerance[At(n)] = zone->GetTolerance();
    }
    // The page has room for one programmed evaporator, so index 0 is the one transferred in both
    // directions.
    if (const auto evaporator = modules.GetProgIsp(0)) {
        kran.m_evaporatorProgram = evaporator->GetProgramText();
        kran.m_evaporatorSync = evaporator->GetSyncChannel();
        kran.m_evaporatorTolerance = evaporator->GetTolerance();
    }
}

void PageToDevice(const QuarlenKran& kran, CQuarlen& device) {
    CQuarlenParts::ModulList& modules = device.GetModules();
    for (int n = 0; n < QuarlenKran::kCraneCount; ++n) {
        const auto crane = modules.GetKranChannel(n);
        if (!crane) continue;
        crane->SetProgramText(kran.m_craneTimes[At(n)]);
        crane->SetSoftRezhim(kran.m_craneMode[At(n)]);
        crane->SetStartPosition(kran.m_craneStart[At(n)]);
        crane->SetSyncChannel(kran.m_craneSync[At(n)]);
    }
    for (int n = 0; n < QuarlenKran::kZoneCount; ++n) {
        const auto zone = modules.GetKranTermostat(n);
        if (!zone) continue;
        zone->SetSetTemp(kran.m_zoneTemp[At(n)]);
        zone->SetMaxTemp(kran.m_zoneMaxTemp[At(n)]);
        zone->SetTolerance(kran.m_zoneTolerance[At(n)]);
    }
    if (const auto evaporator = modules.GetProgIsp(0)) {
        evaporator->SetProgramText(kran.m_evaporatorProgram);
        evaporator->SetSyncChannel(kran.m_evaporatorSync);
        evaporator->SetTolerance(kran.m_evaporatorTolerance);
    }
}

// ---- The attached autosampler ----

void PageFromDevice(QuarlenRovel& rovel, CQuarlen& device) {
    using Rovel = CQuarlenParts::DopDevRovel;
    const Rovel& r = device.GetRovel();
    rovel.m_firstVial = r.GetParam(Rovel::FirstVial);
    rovel.m_lastVial = r.GetParam(Rovel::LastVial);
    // The driver's parameter counts tenths: 25 there is 2.5 on the page. The write passes the
    // page's float to SetSettings without scaling it here.
    rovel.m_sampleVolume = static_cast<float>(r.GetParam(Rovel::SampleVolume) * 0.1);
    rovel.m_drawSpeed = r.GetParam(Rovel::DrawSpeed);
    rovel.m_injectSpeed = r.GetParam(Rovel::InjectionSpeed);
    rovel.m_topWash = r.GetParam(Rovel::Washes);
    rovel.m_injectTime = r.GetParam(Rovel::InjectionTime);
    rovel.m_pumpStrokes = r.GetParam(Rovel::PumpStrokes);
    rovel.m_injections = r.GetParam(Rovel::Injections);
    rovel.m_comPort = r.GetPort();
    rovel.m_channel = r.GetSyncChannel();
}

void PageToDevice(const QuarlenRovel& rovel, CQuarlen& device) {
    CQuarlenParts::DopDevRovel& r = device.GetRovel();
    // The values go in as one call with positional arguments, many of them plain numbers, so their
    // order must follow SetSettings exactly. The port is set separately afterwards.
    r.SetSettings(rovel.m_firstVial, rovel.m_lastVial, rovel.m_sampleVolume, rovel.m_drawSpeed, rovel.m_injectSpeed,
                  rovel.m_topWash, rovel.m_injectTime, rovel.m_pumpStrokes, rovel.m_injections, rovel.m_channel);
    r.SetPort(rovel.m_comPort);
}

// ---- Valves ----

namespace {

// The control board's block while it is fitted, then the first valve board.
template <class Action>
void ForEachValveBlock(CQuarlen& device, Action action) {
    // The action receives a block and the index of its first valve in the page arrays. The
    // module's block starts at kValves even when the board's block is absent, so its valves keep
    // their places whatever is fitted.
    CQuarlenParts::DevFlap& board = device.GetBoardValveBlock();
    if (board.IsPresent()) action(board, 0);
    if (const auto module = device.GetModules().GetFirstFlap()) action(*module, CQuarlenParts::DevFlap::kValves);
}

}  // namespace

void PageFromDevice(QuarlenFlap& flap, CQuarlen& device) {
    // Clears the start channels first, so that valves of a block that is not fitted show 0 and not
    // the values of an earlier load.
    flap.m_settings.fill(0);
    ForEachValveBlock(device, [&](CQuarlenParts::DevFlap& block, int first) {
        (first == 0 ? flap.m_boardStartMask : flap.m_moduleStartMask) = static_cast<uint32_t>(block.GetStartPositions());
        for (int v = 0; v < CQuarlenParts::DevFlap::kValves; ++v) {
            // The block counts its valves from 0 and the page runs through both blocks: valve 2 of
            // the module is entry kValves + 2.
            flap.m_program[At(first + v)] = block.GetProgramText(v);
            flap.m_settings[At(first + v)] = block.GetStartChannel(v);
        }
    });
}

void PageToDevice(const QuarlenFlap& flap, CQuarlen& device) {
    ForEachValveBlock(device, [&](CQuarlenParts::DevFlap& block, int first) {
        // The block's first index also selects the start mask: 0 means the control board's mask,
        // otherwise the module's.
        block.SetStartPositions(static_cast<int>(first == 0 ? flap.m_boardStartMask : flap.m_moduleStartMask));
        for (int v = 0; v < CQuarlenParts::DevFlap::kValves; ++v) {
            block.SetProgramText(v, flap.m_program[At(first + v)]);
            block.SetStartChannel(v, flap.m_settings[At(first + v)]);
        }
    });
}

// ---- The sheet ----

void CQuarlenSheetCore::WritePages(bool service) {
    if (!m_pDevice) return;
    CQuarlen& device = *m_pDevice;
    // The result is not used here: if the zone names do not match, the General page is left out
    // and the pages after it are still written.
    PageToDevice(m_settings.GetCm(), device, AccessLevel());
    PageToDevice(m_settings.GetDop(), device);
    PageToDevice(m_settings.GetKran(), device);
    // Both conditions are needed: the caller must ask for the service values, and the access level
    // must be above 3.
    if (service && AccessLevel() > 3) PageToDevice(m_regulator, device);
    PageToDevice(m_settings.GetRovel(), device);
    PageToDevice(m_settings.GetFlap(), device);
}

void CQuarlenSheetCore::PagesToDevice() { WritePages(true); }

// Leaves the service values out at every access level. The zone names are still compared at level
// 3 or below, because the General page gets the current level as usual.
void CQuarlenSheetCore::PagesToDeviceNoService() { WritePages(false); }

void CQuarlenSheetCore::PagesFromDevice() {
    if (!m_pDevice) return;
    CQuarlen& device = *m_pDevice;
    PageFromDevice(m_settings.GetCm(), device);
    PageFromDevice(m_settings.GetDop(), device);
    PageFromDevice(m_settings.GetKran(), device);
    // At level 3 or below m_regulator is not refreshed and keeps what it held.
    if (AccessLevel() > 3) PageFromDevice(m_regulator, device);
    PageFromDevice(m_settings.GetRovel(), device);
    PageFromDevice(m_settings.GetFlap(), device);
}

bool CQuarlenSheetCore::ValidateZones() {
    const QuarlenCm& cm = m_settings.GetCm();
    const QuarlenDop& dop = m_settings.GetDop();
    const QuarlenKran& kran = m_settings.GetKran();
    std::string name;
    // Here the page's protection temperatures are compared with the service limits that the bound
    // driver reports, so without an instrument there is nothing to compare and the block is
    // skipped.
    if (m_pDevice && m_pDevice->IsBoardVersionAbove2305()) {
        for (int z = 1; z < QuarlenCm::kZoneCount; ++z) {
            const CQuarlenParts::Termostat* zone = m_pDevice->GetBoard().GetZones().GetZone(z);
            if (!zone) continue;
            const double max = dop.m_maxTemp[At(z)];
            const double top = zone->GetServiceMaxTemp();
            // Equality passes. With a protection of 410 and a service limit of 400 the warning
            // shows 410.0>400.0 and suggests 400.0.
            if (max > top)
                return Warn(FormatC("Температура защиты у зоны-%d (%s) больше чем максимально возможная (%.1f>%.1f).\n"
                                    "Во вкладке дополнительно уменьшите максимальную\nтемпературу хотя бы до %.1f "
                                    "градусов.",
                                    z, Utf8(GetZoneName(z, cm.m_zoneRole[At(z)]), name), max, top, top));
        }
    }
    if (m_pDevice) {
        for (int n = 0; n < QuarlenKran::kZoneCount; ++n) {
            const auto zone = m_pDevice->GetModules().GetKranTermostat(n);
            if (!zone) continue;
            const double set = kran.m_zoneTemp[At(n)];
            const double prot = kran.m_zoneMaxTemp[At(n)];
            const double top = zone->GetServiceMaxTemp();
            const char* zoneName = Utf8(zone->GetRoleText(), name);
            // The first of: protection above the top, set above the top, set above protection.
            const char* what = nullptr;
            // These defaults fit the case of a set temperature above the service limit. The first
            // branch replaces the value and the last one the limit, so one call can format all
            // three messages.
            double value = set, limit = top;
            // Protection is tested first because the set temperature is later measured against it.
            // With a limit of 200, a protection of 250 and a set temperature of 260, the user is
            // told about 250>200.
            if (prot > top) {
                what = "Температура защиты у доп. зоны-%d (%s) больше чем максимально возможная (%.1f>%.1f).\n"
                       "Во вкладке Краны/Т.зоны уменьшите температуру защиты хотя бы до %.1f градусов.";
                value = prot;
            } else if (set > top) {
                what = "Заданная температура у доп. зоны-%d (%s) больше чем максимально возможная (%.1f>%.1f).\n"
                       "Во вкладке Краны/Т.зоны уменьшите заданную температуру хотя бы до %.1f градусов.";
            } else if (set > prot) {
                what = "Заданная температура у доп. зоны-%d (%s) больше чем температура защиты (%.1f>%.1f).\n"
                       "Во вкладке Краны/Т.зоны уменьшите заданную температуру хотя бы до %.1f градусов.";
                limit = prot;
            }
            // The limit is passed twice: once for the comparison in brackets and once for the
            // suggested value.
            if (what) return Warn(FormatC(what, n, zoneName, value, limit, limit));
        }
    }
    return true;
}

bool CQuarlenSheetCore::ValidateProgramme() {
    const QuarlenCm& cm = m_settings.GetCm();
    // Entry 0 of the protection temperatures is the column oven's; zones from 1 up are checked in
    // Validate.
    const double max = m_settings.GetDop().m_maxTemp[0];
    // Equality is refused here, unlike for the other zones: the programme has to stay below the
    // protection temperature.
    if (cm.m_progTemp[0] >= max) return Warn(U8("Температура колонок T1 больше максимальной в контроле перегрева."));
    // k is the temperature's number in the message, so T3 uses m_progRate[1], m_progTemp[2] and
    // its predecessor m_progTemp[1].
    for (int k = 2; k <= 5; ++k) {
        const double rate = cm.m_progRate[At(k - 2)];
        // A rate of zero ends the programme; temperatures behind it are not checked.
        if (rate == 0.0) break;
        const double t = cm.m_progTemp[At(k - 1)];
        if (t >= max) return Warn(FormatC("Температура колонок T%d больше максимальной в контроле перегрева.", k));
        // A rising step needs a higher target: from T1 = 50 at rate 10, T2 = 50 is refused and 51
        // passes. With a negative rate this test is skipped, so cooling steps are possible.
        if (rate > 0.0 && cm.m_progTemp[At(k - 2)] >= t)
            return Warn(FormatC("Температура колонок T%d должна быть больше T%d.", k, k - 1));
    }
    return true;
}

bool CQuarlenSheetCore::Validate() {
    const QuarlenCm& cm = m_settings.GetCm();
    const QuarlenDop& dop = m_settings.GetDop();
    if (!ValidateZones()) return false;
    // The hook is optional. Its failure is silent here because the window has already moved the
    // focus to the bad field.
    if (m_generalFieldsBad && m_generalFieldsBad()) return false;
    // Written as a negated comparison so that NaN is refused along with zero and negative values.
    if (!(dop.m_flowTolerance > 0.0f)) return Warn(U8("Допуск по расходу должен быть больше нуля."));
    if (!(dop.m_pressureTolerance > 0.0f)) return Warn(U8("Допуск давления должен быть больше нуля."));
    if (dop.m_ignitionAttempts < 0 || dop.m_ignitionAttempts > 10)
        return Warn(U8("Попыток поджига может быть от 0 до 10."));
    if (dop.m_readinessTime < 0) return Warn(U8("Время готовности не может быть меньше нуля."));
    for (int z = 0; z < QuarlenDop::kZoneCount; ++z) {
        // Both ends are allowed, so 0 and 5 pass.
        if (dop.m_tolerance[At(z)] < 0.0f || dop.m_tolerance[At(z)] > 5.0f)
            return Warn(FormatC("Допуск зоны-%d может быть от 0 до 5.", z));
        if (dop.m_maxTemp[At(z)] < 0.0f) return Warn(FormatC("Температура зоны-%d не может быть меньше нуля.", z));
    }
    if (!ValidateProgramme()) return false;
    std::string name;
    for (int z = 1; z < QuarlenCm::kZoneCount; ++z)
        if (cm.m_zoneTemp[At(z)] > dop.m_maxTemp[At(z)])
            return Warn(FormatC("Температура зоны-%d (%s) больше чем максимально возможная в контроле перегрева.", z,
                                Utf8(GetZoneName(z, cm.m_zoneRole[At(z)]), name)));
    if (dop.m_columnBelowDetector) {
        // Starts below real temperatures so that the first programme entry replaces it; the
        // maximum covers all five entries.
        float highest = -9999.99f;
        for (const float t : cm.m_progTemp) highest = std::max(highest, t);
        for (int z = 1; z < QuarlenCm::kZoneCount; ++z) {
            const int role = cm.m_zoneRole[At(z)];
            // A detector zone may equal the hottest programme temperature. With a maximum of 250,
            // a detector at 250 passes and one at 240 is refused.
            if (IsDetectorZoneRole(role) && cm.m_zoneTemp[At(z)] < highest)
                return Warn(FormatC("Температура в программе колонок больше, чем температура детектора %s при выбранной "
                                    "опции Tкол < Tдет.",
                                    Utf8(GetZoneName(z, role), name)));
        }
    }
    for (const float balance : dop.m_bridgeBalance)
        if (balance < -100.0f || balance > 100.0f) return Warn(U8("Баланс ДТП должен находиться в пределах от -100 до 100."));
    // The voltage limit comes from the fitted detector, so this test needs a bound instrument,
    // while the balance above is checked without one.
    if (m_pDevice) {
        for (int n = 0; n < 4; ++n) {
            const auto dtp = m_pDevice->GetModules().GetDtp(n);
            if (!dtp) continue;
            const double volts = dop.m_bridgeVoltage[At(n)];
            const double max = dtp->GetMaxBridgeVoltage();
            if (volts < 0.0) return Warn(FormatC("Напряжение моста ДТП-%d отрицательно", n + 1));
            // A reported maximum of 0 means no upper limit is applied.
            if (max != 0.0 && volts > max) return Warn(FormatC("Напряжение моста ДТП-%d не должно превышать %.1fВ", n + 1, max));
        }
    }
    // Role codes below 16 count as a zone without a name. Lower access levels are not asked about
    // it.
    if (AccessLevel() > 3)
        for (int z = 1; z < QuarlenCm::kZoneCount; ++z)
            if (cm.m_zoneRole[At(z)] < 16) return Warn(FormatC("Вы забыли установить название температурной зоны %d", z));
    return true;
}

CQuarlenSheetCore::ApplyResult CQuarlenSheetCore::ApplyToDevice() {
    // The checks run even when nothing was modified or no instrument is bound, so a refusal is
    // possible in those cases too.
    if (!Validate()) return ApplyRefused;
    if (!m_pDevice || !m_bModified) return ApplyDone;
    CQuarlen& device = *m_pDevice;
    // Read once. The state may move on while the question below is open, but the decision is taken
    // on this value.
    const int state = device.GetState();
    // Without a connection the values are handed over and the state is left alone.
    if (!device.IsConnected()) {
        PagesToDevice();
    } else if (state < 6 || state > 14) {
        PagesToDevice();
        // Set after the write, so that the instrument enters state 1 with the new values in place.
        // States 6 to 14 are treated as a running programme and ask first.
        device.SetState(1);
    } else {
        const int answer = TalveroMessageBox(U8("Изменены параметры прибора.\r\nПродолжить выполнение температурной "
                                                "программы\r\nпосле применения новых установок прибора?"),
                                             MB_YESNOCANCEL | MB_ICONWARNING, U8("Предупреждение"));
        // Leaves before the write with m_bModified still set, so a later apply offers the same
        // changes again.
        if (answer == IDCANCEL) return ApplyCancelled;
        PagesToDevice();
        // No writes the values and ends the run by going to state 1; Yes writes them and lets the
        // programme continue.
        if (answer == IDNO) device.SetState(1);
    }
    m_bModified = false;
    return ApplyDone;
}
