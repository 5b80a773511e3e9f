/*
 * Keeps the ordered list of bus modules and offers calls passed on to the modules, lookups by
 * ordinal, and a flat numbering of gas channels and cranes across modules. One mutex guards the
 * vector. Passes that make modules do work run on a copy from GetModules, so module code runs
 * unlocked and may call back into the list. Returned pointers share ownership, so a removed module
 * lives until its last user drops it. Ordinals follow list order, so a removal shifts the numbers
 * behind it.
 */
#include "gc/QuarlenModulList.h"

#include <algorithm>

#include "base/StringTable.h"
#include "gc/QuarlenBoards.h"

namespace {

using Modul = CQuarlenParts::Modul;

// The class made here must fit the type code, because the lookups below downcast by type with
// static casts and no runtime check. The two gas types share DevGas2, and the two crane types
// share DevKran. A code without a class, such as kModBoard, gives null, and CreateModule then
// lists nothing.
std::shared_ptr<Modul> MakeModule(int type) {
    switch (type) {
    case kModImt: return std::make_shared<CQuarlenParts::DevImt>();
    case kModDtp: return std::make_shared<CQuarlenParts::DevDtp>();
    case kModAdc: return std::make_shared<CQuarlenParts::DevADC>();
    case kModGasCarrier:
    case kModGasHydrogenAir: return std::make_shared<CQuarlenParts::DevGas2>();
    case kModKran2: return std::make_shared<CQuarlenParts::DevKran>(2);
    case kModKran4: return std::make_shared<CQuarlenParts::DevKran>(4);
    case kModPodzhig: return std::make_shared<CQuarlenParts::DevPodzhig>();
    case kModFrige: return std::make_shared<CQuarlenParts::DevFrige>();
    case kModFlap: return std::make_shared<CQuarlenParts::DevFlap>();
    case kModProgIsp: return std::make_shared<CQuarlenParts::DevProgIsp>();
    default: return nullptr;
    }
}

}  // namespace

CQuarlenParts::ModulList::Ptr CQuarlenParts::ModulList::CreateModule(ParamQueue* queue, uint8_t address) {
    const int type = (address / 4) & 0x3F;
    Ptr module = MakeModule(type);
    if (!module) return nullptr;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // A detector's channel is the number of detectors already listed: after two of them the
        // new one gets 2, shown as channel 3 in its names. Counting and appending share one lock,
        // so no other change to the list falls between them.
        if (type >= kModImt && type <= kModAdc)
            module->SetChannel(static_cast<int>(
                std::count_if(m_modules.begin(), m_modules.end(), [](const Ptr& m) { return m->IsDetector(); })));
        m_modules.push_back(module);
    }
    // BindParams is virtual, so it is kept outside the lock: std::mutex is not recursive, and an
    // override that asked this list for anything would hang.
    module->BindParams(queue, address);
    return module;
}

// Takes a module built by the caller, who must have set its address and any channel, and whose
// class must match its type code for the downcasts below. Refusing null lets the loops dereference
// each entry without a test.
void CQuarlenParts::ModulList::Append(Ptr module) {
    if (!module) return;
    std::lock_guard<std::mutex> lock(m_lock);
    m_modules.push_back(std::move(module));
}

void CQuarlenParts::ModulList::RemoveModule(uint8_t address) {
    // Declared ahead of the lock on purpose: locals are destroyed in reverse order, so if this is
    // the last reference the module's destructor runs with the mutex already free.
    Ptr removed;
    std::lock_guard<std::mutex> lock(m_lock);
    const auto it =
        std::find_if(m_modules.begin(), m_modules.end(), [&](const Ptr& m) { return m->GetAddress() == address; });
    if (it == m_modules.end()) return;
    removed = std::move(*it);
    m_modules.erase(it);
    // The module goes when its last holder lets it go, after the lock.
}

void CQuarlenParts::ModulList::DeleteAll() {
    // Stands before the lock for the same reason as in RemoveModule; the swap empties the list in
    // one step, and the modules are released afterwards.
    std::vector<Ptr> removed;
    std::lock_guard<std::mutex> lock(m_lock);
    removed.swap(m_modules);
}

std::vector<CQuarlenParts::ModulList::Ptr> CQuarlenParts::ModulList::GetModules() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_modules;
}

int CQuarlenParts::ModulList::GetCount() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return static_cast<int>(m_modules.size());
}

void CQuarlenParts::ModulList::ProcessAll(CSerialADC& driver) {
    // The copied vector lives until the loop ends and holds a reference to each module, so one
    // removed during the pass still gets its call and one added waits for the next pass.
    for (const Ptr& m : GetModules()) m->Process(driver);
}

void CQuarlenParts::ModulList::NotifyModuleEvent(uint8_t address) {
    for (const Ptr& m : GetModules())
        if (m->GetAddress() == address) m->OnEvent();
}

void CQuarlenParts::ModulList::CheckAllErrors(CDeviceErrorList& errors) {
    for (const Ptr& m : GetModules()) m->CheckErrors(errors);
}

void CQuarlenParts::ModulList::ClearAllErrors() {
    for (const Ptr& m : GetModules()) m->ClearErrors();
}

bool CQuarlenParts::ModulList::AreAllReady(uint32_t& notReady) {
    // Stops at the first module that is not ready, so notReady gains no bits from those behind it.
    // An empty list counts as ready.
    for (const Ptr& m : GetModules())
        if (!m->IsReady(notReady)) return false;
    return true;
}

bool CQuarlenParts::ModulList::AreAllFlamesOk() {
    for (const Ptr& m : GetModules())
        if (!m->IsFlameOk()) return false;
    return true;
}

void CQuarlenParts::ModulList::SetIgniterCommand(float seconds) {
    for (const Ptr& m : GetModules())
        if (m->GetType() == kModPodzhig) static_cast<DevPodzhig&>(*m).Ignite(seconds);
}

CQuarlenParts::ModulList::Ptr CQuarlenParts::ModulList::FindNth(int first, int last, int n) const {
    if (n < 0) return nullptr;
    std::lock_guard<std::mutex> lock(m_lock);
    // The countdown is last in the condition, so n drops only on a module of a wanted type. With
    // IMT, gas, ADC and n = 1 over the detector types, the IMT lowers n to 0, the gas module is
    // passed over and the ADC is returned.
    for (const Ptr& m : m_modules)
        if (m->GetType() >= first && m->GetType() <= last && n-- == 0) return m;
    return nullptr;
}

std::shared_ptr<CQuarlenParts::DevDetector> CQuarlenParts::ModulList::GetDetector(int n) const {
    // Casting a null pointer gives null, so a missing detector needs no test here; callers must
    // make it.
    return std::static_pointer_cast<DevDetector>(FindNth(kModImt, kModAdc, n));
}

int CQuarlenParts::ModulList::CountDetectors() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return static_cast<int>(
        std::count_if(m_modules.begin(), m_modules.end(), [](const Ptr& m) { return m->IsDetector(); }));
}

std::shared_ptr<CQuarlenParts::DevImt> CQuarlenParts::ModulList::GetImt(int n) const { return Nth<DevImt>(kModImt, n); }
std::shared_ptr<CQuarlenParts::DevDtp> CQuarlenParts::ModulList::GetDtp(int n) const { return Nth<DevDtp>(kModDtp, n); }
std::shared_ptr<CQuarlenParts::DevKran> CQuarlenParts::ModulList::GetKran4(int n) const {
    return Nth<DevKran>(kModKran4, n);
}
std::shared_ptr<CQuarlenParts::DevFrige> CQuarlenParts::ModulList::GetFrige(int n) const {
    return Nth<DevFrige>(kModFrige, n);
}
std::shared_ptr<CQuarlenParts::DevFlap> CQuarlenParts::ModulList::GetFlap(int n) const {
    return Nth<DevFlap>(kModFlap, n);
}
std::shared_ptr<CQuarlenParts::DevProgIsp> CQuarlenParts::ModulList::GetProgIsp(int n) const {
    return Nth<DevProgIsp>(kModProgIsp, n);
}

std::shared_ptr<CQuarlenParts::DevPodzhig> CQuarlenParts::ModulList::GetSwitchOffBoard() const {
    std::lock_guard<std::mutex> lock(m_lock);
    // The same bit selects the switch-off text in GetModuleKindText. An unknown modificator reads
    // as 0, so the board is not found until its modificator has been read.
    for (const Ptr& m : m_modules)
        if (m->GetType() == kModPodzhig && (m->GetModificator() & 1))
            return std::static_pointer_cast<DevPodzhig>(m);
    return nullptr;
}

CQuarlenParts::ModulList::Ptr CQuarlenParts::ModulList::GetGasModule(int n) const {
    // Each gas module carries two channels, so 16 channel numbers cover eight modules. Channel 5
    // belongs to the third gas module in the list (5 / 2 = 2), whichever gas type it has.
    if (n < 0 || n > 15) return nullptr;
    return FindNth(kModGasCarrier, kModGasHydrogenAir, n / 2);
}

// A reading for a detector that is not listed is dropped.
void CQuarlenParts::ModulList::SetDetectorSignal(int n, float raw) {
    if (const auto d = GetDetector(n)) d->SetSignal(raw);
}

float CQuarlenParts::ModulList::GetDetectorSignal(int n) const {
    const auto d = GetDetector(n);
    // Without a detector the result is 0, which a caller cannot tell from a true zero signal.
    return d ? d->GetSignal() : 0.0f;
}

wxString CQuarlenParts::ModulList::GetCompositionText() const {
    wxString text = U("БУ");
    int k = 1;
    for (const Ptr& m : GetModules()) {
        text += ", " + m->GetCompositionEntry(k);
        // Advances after detectors only, so IMT, gas, ADC are numbered as detector 1, a gas entry
        // with its own pair, and detector 2.
        if (m->IsDetector()) ++k;
    }
    return text;
}

// ---- Gas channels ----

std::shared_ptr<CQuarlenParts::GasChannel> CQuarlenParts::ModulList::GetGasChannel(int n) const {
    const Ptr m = GetGasModule(n);
    if (!m) return nullptr;
    // The pointer addresses the channel but shares ownership of the module, so the channel stays
    // valid while the caller holds it, even after the module leaves the list. Channel 5 is the
    // module's second one (5 % 2 = 1).
    return std::shared_ptr<GasChannel>(m, &static_cast<DevGas2&>(*m).GetChannel(n % 2));
}

// Channels come in pairs in list order, so for an unchanged list element n is what
// GetGasChannel(n) returns, up to 15. As there, each pointer keeps its module alive.
std::vector<std::shared_ptr<CQuarlenParts::GasChannel>> CQuarlenParts::ModulList::GetGasChannels() const {
    std::vector<std::shared_ptr<GasChannel>> channels;
    for (const Ptr& m : GetModules())
        if (m->GetType() == kModGasCarrier || m->GetType() == kModGasHydrogenAir)
            for (int k = 0; k < 2; ++k)
                channels.emplace_back(m, &static_cast<DevGas2&>(*m).GetChannel(k));
    return channels;
}

namespace {

// The n-th of the channels whose module is of the class.
template <class IsOfClass>
std::shared_ptr<CQuarlenParts::GasChannel> NthChannelOf(
    const std::vector<std::shared_ptr<CQuarlenParts::GasChannel>>& channels, int n, IsOfClass isOfClass) {
    // Both channels of a matching module count, so n = 2 is the first channel of the second such
    // module. A negative n is turned away before the scan.
    if (n < 0) return nullptr;
    for (const auto& c : channels)
        if (isOfClass(*c->GetOwner()) && n-- == 0) return c;
    return nullptr;
}

}  // namespace

std::shared_ptr<CQuarlenParts::GasChannel> CQuarlenParts::ModulList::GetIndicatorChannel(int n) const {
    return NthChannelOf(GetGasChannels(), n, [](const DevGas2& m) { return m.IsGasIndicator(); });
}

// A module whose modificator is still unknown is classed by its bus type, so the numbering may
// shift once the modificators are read.
std::shared_ptr<CQuarlenParts::GasChannel> CQuarlenParts::ModulList::GetHydrogenAirChannel(int n) const {
    return NthChannelOf(GetGasChannels(), n, [](const DevGas2& m) { return m.IsHydrogenAirRegulator(); });
}

float CQuarlenParts::ModulList::GetGasFactor(int n) const {
    const auto c = GetGasChannel(n);
    return c ? c->GetFlowTolerance() : 1.0f;
}

void CQuarlenParts::ModulList::SetGasFactor(float tolerance) {
    for (const auto& c : GetGasChannels()) c->SetFlowTolerance(tolerance);
}

float CQuarlenParts::ModulList::GetGasPressureLimit() const {
    // The setter writes the same value to all channels, so the first one speaks for them; 0.05
    // stands in while there is no gas module.
    const auto c = GetGasChannel(0);
    return c ? c->GetPressureTolerance() : 0.05f;
}

void CQuarlenParts::ModulList::SetGasPressureLimit(float tolerance) {
    for (const auto& c : GetGasChannels()) c->SetPressureTolerance(tolerance);
}

namespace {

template <class Get>
float GasValue(const CQuarlenParts::ModulList& list, int n, Get get) {
    // The local pointer keeps the module alive while the getter runs. A missing channel reads as
    // 0, the same as a real zero.
    const auto c = list.GetGasChannel(n);
    return c ? get(*c) : 0.0f;
}

}  // namespace

float CQuarlenParts::ModulList::GetGasPin(int n) const {
    return GasValue(*this, n, [](const GasChannel& c) { return c.GetPinMeasured(); });
}
float CQuarlenParts::ModulList::GetGasPout(int n) const {
    return GasValue(*this, n, [](const GasChannel& c) { return c.GetPoutMeasured(); });
}
float CQuarlenParts::ModulList::GetGasValveVoltage(int n) const {
    return GasValue(*this, n, [](const GasChannel& c) { return c.GetValveVoltage(); });
}
float CQuarlenParts::ModulList::GetGasFlow(int n) const {
    return GasValue(*this, n, [](const GasChannel& c) { return c.GetFlowMeasured(); });
}
float CQuarlenParts::ModulList::GetGasSetpoint(int n) const {
    return GasValue(*this, n, [](const GasChannel& c) { return c.GetCurrentSetpoint(); });
}

void CQuarlenParts::ModulList::SetGasMeasurements(int n, float flow, float valveVoltage, float pin, float pout) {
    // One lookup serves the four writes, so they land in the same channel even if the list changes
    // in between.
    const auto c = GetGasChannel(n);
    if (!c) return;
    c->SetFlowMeasured(flow);
    c->SetValveVoltage(valveVoltage);
    c->SetPinMeasured(pin);
    c->SetPoutMeasured(pout);
}

void CQuarlenParts::ModulList::SetGasSetpoint(int n, float value) {
    if (const auto c = GetGasChannel(n)) c->SetSetpoint(value);
}

wxString CQuarlenParts::ModulList::GetGasChannelTitle(int n) const {
    const auto c = GetGasChannel(n);
    if (!c) return wxString();
    // Channel numbers are 0-based inside and 1-based on show: n = 0 gives a title starting with
    // "1.".
    return wxString::Format("%d. %s", n + 1, c->GetRoleName());
}

void CQuarlenParts::ModulList::ResetGasCommands() {
    for (const auto& c : GetGasChannels()) {
        c->SetCommandC(0.0f);
        c->SetCommandA(0.0f);
        c->SetCommandB(0.0f);
    }
}

void CQuarlenParts::ModulList::EnableGasChannels(float on) {
    // Any value other than zero, negative ones included, switches the channels on.
    for (const auto& c : GetGasChannels()) c->SetOnOff(on != 0.0f ? 1 : 0);
}

bool CQuarlenParts::ModulList::AreGasSuppliesOk(uint32_t& notReady) {
    // Channels with the gas check off are passed over without asking their supply. The first
    // failure ends the pass, so later channels add nothing to notReady.
    for (const auto& c : GetGasChannels())
        if (c->IsCheckGas() && !c->CheckSupply(notReady)) return false;
    return true;
}

// ---- Cranes ----

std::vector<std::shared_ptr<CQuarlenParts::KranChannel>> CQuarlenParts::ModulList::GetKranChannels() const {
    // Cranes are numbered through blocks of either size in list order: if a block of two precedes
    // a block of four, crane 3 is the second crane of the larger block. Each pointer shares
    // ownership of its block.
    std::vector<std::shared_ptr<KranChannel>> cranes;
    for (const Ptr& m : GetModules())
        if (m->GetType() == kModKran2 || m->GetType() == kModKran4) {
            const auto& block = static_cast<DevKran&>(*m);
            for (int i = 0; i < block.GetCount(); ++i) cranes.emplace_back(m, block.GetKran(i));
        }
    return cranes;
}

std::shared_ptr<CQuarlenParts::KranChannel> CQuarlenParts::ModulList::GetKranChannel(int n) const {
    if (n < 0) return nullptr;
    const auto cranes = GetKranChannels();
    return n < static_cast<int>(cranes.size()) ? cranes[static_cast<size_t>(n)] : nullptr;
}

std::shared_ptr<CQuarlenParts::TermostatKran> CQuarlenParts::ModulList::GetKranTermostat(int n) const {
    if (n < 0) return nullptr;
    // Here n counts only cranes of two-crane blocks whose zone is in use, so it is not the crane
    // number taken by GetKranChannel. The result shares ownership through the crane pointer, which
    // in turn holds the block.
    for (const auto& k : GetKranChannels())
        if (k->GetBlock()->GetType() == kModKran2 && k->IsZoneUsed() && n-- == 0)
            return std::shared_ptr<TermostatKran>(k, &k->GetTermostat());
    return nullptr;
}

void CQuarlenParts::ModulList::MoveSyncedCranes(int position, int channel) {
    // A crane moves only if it is available, its GetSoftRezhim is 0 and it is synced to the given
    // channel. The command goes through the block with the crane's index inside that block, not
    // its number in the flat list.
    for (const auto& k : GetKranChannels())
        if (k->IsAvailable() && k->GetSoftRezhim() == 0 && k->GetSyncChannel() == channel)
            k->GetBlock()->ChangePosition(k->GetIndex(), position);
}
