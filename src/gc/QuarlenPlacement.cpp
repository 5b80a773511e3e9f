// Plug-and-play's placement of the modules found: the elements' classes and
// texts, the default order, the addresses decided for the whole list
// (detectors first, the regulators' numbers, the indexes within a type), a
// remembered instrument's addresses, the window's reordering and the
// composition texts. Nothing here is sent to the instrument.
#include <algorithm>
#include <utility>

#include "base/NumberFormat.h"
#include "devices/SerialStorehouse.h"
#include "gc/QuarlenModul.h"
#include "gc/QuarlenPlugAndPlay.h"

using PlugAndPlay = CQuarlenParts::PlugAndPlay;
using Elem = PlugAndPlay::PlugAndPlayElem;

namespace {

// The two codes are neighbours, and a type is its address divided by 4. The regulators' addresses
// are therefore 64-67 and 68-71, and address & 7 runs from 0 to 7 across both types.
constexpr int kTypeCarrier = 16;
constexpr int kTypeHydrogenAir = 17;

// Keeps the last five decimal digits, so 112345 is classed as 12345.
unsigned M(const Elem& e) { return e.m_modificator % 100000; }

}  // namespace

// ---- Classes ----

bool Elem::IsDetector() const { return GetType() >= 1 && GetType() <= 3; }
bool Elem::IsGasRegulator() const { return GetType() == kTypeCarrier || GetType() == kTypeHydrogenAir; }
bool Elem::IsValveBlock() const { return GetType() == 18 || GetType() == 19; }
bool Elem::IsNewerRegulator() const { return IsGasRegulator() && M(*this) >= 10000 && M(*this) < 40000; }
// An older regulator, with a modificator below 10000, is classed by its type code. A newer one is
// classed by its modificator range whichever of the two codes it has: type 17 with modificator
// 12000 is carrier gas.
bool Elem::IsCarrierGas() const {
    return IsGasRegulator() &&
           ((m_modificator < 10000 && GetType() == kTypeCarrier) || (M(*this) >= 10000 && M(*this) < 20000));
}
bool Elem::IsHydrogenAir() const {
    return IsGasRegulator() &&
           ((m_modificator < 10000 && GetType() == kTypeHydrogenAir) || (M(*this) >= 20000 && M(*this) < 30000));
}
bool Elem::IsGasIndicator() const { return IsGasRegulator() && M(*this) >= 30000 && M(*this) < 40000; }

// ---- Texts ----

wxString Elem::GetSerialText() const { return FormatC("%04x", GetSerial24()); }
wxString Elem::GetModificatorText() const { return FormatC("%d", static_cast<int>(m_modificator)); }
wxString Elem::GetOldAddressText() const { return FormatC("%02x", m_oldAddress); }
wxString Elem::GetAddressText() const { return FormatC("%02x", GetAddress()); }
wxString Elem::GetKindText() const { return GetModuleKindText(GetType(), m_modificator); }

wxString Elem::GetTypeText() const {
    static const char* const kNames[] = {"ИМТ", "ДТП", "АЦП"};
    static const char* const kBoards[] = {"ГН", "ВВ", "КРАН2", "КРАН4", "Подж", "Холод", "КЛАПАН", "ПрогИсп"};
    const int type = GetType();
    std::string name = "Неизвестный";
    if (type >= 1 && type <= 3) name = kNames[type - 1];
    if (type >= 16 && type <= 23) name = kBoards[type - 16];
    int number = GetIndex();
    // A newer regulator takes its name from its class, since its type code may belong to the other
    // gas, and its number from the range shared by both types. The three classes cover the whole
    // newer range, so one of the names is always set.
    if (IsNewerRegulator()) {
        if (IsCarrierGas()) name = "ГН";
        if (IsHydrogenAir()) name = "ВВ";
        if (IsGasIndicator()) name = "ИНД";
        number = GetRegulatorNumber();
    }
    return wxString::FromUTF8(FormatCStd("%s  (M%d)", name.c_str(), number + 1));
}

// ---- The plan ----

bool PlugAndPlay::IsNewerLayout() const {
    Guard lock(m_lock);
    int carriers = 0, hydrogenAir = 0;
    for (const Elem& e : m_elements) {
        if (e.IsGasIndicator()) return true;
        carriers += e.IsCarrierGas() ? 1 : 0;
        hydrogenAir += e.IsHydrogenAir() ? 1 : 0;
    }
    return carriers > 4 || hydrogenAir > 4;
}

bool PlugAndPlay::MatchesStack() const {
    Guard lock(m_lock);
    std::vector<int> stack;
    // Zero entries are empty places and do not count towards the size compared below.
    for (const auto& entry : m_stack)
        if (entry != 0) stack.push_back(entry);
    if (stack.size() != m_elements.size()) return false;
    auto twice = [](std::vector<int> v) {
        std::sort(v.begin(), v.end());
        return std::adjacent_find(v.begin(), v.end()) != v.end();
    };
    std::vector<int> found;
    for (const Elem& e : m_elements) found.push_back(e.GetAddress());
    // With equal sizes and no address twice on either side, finding each module's address in the
    // stack proves that both sets are the same. One direction of the search is therefore enough.
    // Order plays no part: stack 4, 64 matches modules 64, 4. No modules and a stack of zeros also
    // match.
    if (twice(stack) || twice(found)) return false;
    return std::all_of(found.begin(), found.end(),
                       [&](int a) { return std::find(stack.begin(), stack.end(), a) != stack.end(); });
}

void PlugAndPlay::OrderByStack() {
    Guard lock(m_lock);
    // next is the number of places already settled. An entry that no remaining module answers uses
    // up no place, so modules missing from the stack end up behind those found, in their previous
    // relative order.
    int next = 0;
    for (const auto& entry : m_stack) {
        if (entry == 0) continue;
        for (int k = next; k < static_cast<int>(m_elements.size()); ++k)
            if (m_elements[static_cast<size_t>(k)].GetAddress() == entry) {
                MoveElement(k, next++);
                break;
            }
    }
    // The mark goes to all modules, including one whose address the stack lacks; MatchesStack is
    // the test that tells whether there is such a module.
    for (Elem& e : m_elements) e.m_known = 1;
}

void PlugAndPlay::SortElements() {
    Guard lock(m_lock);
    auto& v = m_elements;
    const size_t n = v.size();
    // Neighbours are compared by class when both are regulators and by m_serial otherwise. This
    // mixture is not a consistent ordering of the whole list, so std::sort must not be given it;
    // the fixed number of passes ends the loop in any case.
    for (size_t pass = 0; pass < n; ++pass)
        for (size_t j = 0; j + 1 < n; ++j) {
            const Elem& a = v[j];
            const Elem& b = v[j + 1];
            bool exchange = false;
            if (a.IsGasRegulator() && b.IsGasRegulator()) {
                exchange = (a.IsHydrogenAir() && b.IsCarrierGas()) ||
                           (a.IsGasIndicator() && (b.IsHydrogenAir() || b.IsCarrierGas())) ||
                           (((a.IsHydrogenAir() && b.IsHydrogenAir()) || (a.IsCarrierGas() && b.IsCarrierGas())) &&
                            b.m_serial < a.m_serial);
            } else {
                exchange = b.m_serial < a.m_serial;
            }
            if (exchange) std::swap(v[j], v[j + 1]);
        }
}

// Settles the addresses of the whole list in a fixed order. Regulators get their numbers or types
// first, because SettleIndexes counts members by type. Detectors then move to the front, the
// indexes are made distinct, and the rest is sorted last, once its addresses are final.
void PlugAndPlay::CheckAndSetAdresses() {
    Guard lock(m_lock);
    auto& v = m_elements;
    const int count = static_cast<int>(v.size());
    const int detectors = static_cast<int>(std::count_if(v.begin(), v.end(), [](const Elem& e) { return e.IsDetector(); }));
    if (std::any_of(v.begin(), v.end(), [](const Elem& e) { return e.IsNewerRegulator(); })) {
        if (IsNewerLayout()) {
            NumberRegulators();
        } else {
            // In the older layout a newer regulator takes the type code of its class, so that its
            // index is counted together with the older boards of the same gas.
            for (Elem& e : v)
                if (e.IsNewerRegulator() && !e.IsGasIndicator())
                    e.SetType(e.IsCarrierGas() ? kTypeCarrier : kTypeHydrogenAir);
        }
    }
    // Fills the first places with detectors, each time taking the next one found, which keeps
    // their relative order. With gas, A, gas, B the list becomes A, gas, gas, B and then A, B,
    // gas, gas.
    for (int j = 0; j < detectors; ++j) {
        if (v[static_cast<size_t>(j)].IsDetector()) continue;
        for (int k = j + 1; k < count; ++k)
            if (v[static_cast<size_t>(k)].IsDetector()) {
                MoveElement(k, j);
                break;
            }
    }
    SettleIndexes();
    // Only the part behind the detectors is sorted; their order from the step above is left alone.
    for (int pass = detectors; pass < count; ++pass)
        for (int j = detectors; j + 1 < count; ++j)
            if (v[static_cast<size_t>(j + 1)].m_serial < v[static_cast<size_t>(j)].m_serial)
                std::swap(v[static_cast<size_t>(j)], v[static_cast<size_t>(j + 1)]);
}

// Gives the regulators distinct numbers from 0 up, each group owning one continuous range, and
// keeps a number already held where it fits. It takes no lock itself: the caller holds it.
void PlugAndPlay::NumberRegulators() {
    auto& v = m_elements;
    // The groups in their order: older carrier gas, newer carrier gas, newer
    // hydrogen-air, older hydrogen-air, gas indicators; -1 none.
    auto group = [](const Elem& e) {
        if (!e.IsGasRegulator()) return -1;
        if (e.IsGasIndicator()) return 4;
        if (e.IsCarrierGas()) return e.IsNewerRegulator() ? 1 : 0;
        if (e.IsHydrogenAir()) return e.IsNewerRegulator() ? 2 : 3;
        return -1;
    };
    int size[5] = {0, 0, 0, 0, 0};
    std::vector<size_t> regulators;
    for (size_t i = 0; i < v.size(); ++i)
        if (group(v[i]) >= 0) {
            ++size[group(v[i])];
            regulators.push_back(i);
        }
    const int total = size[0] + size[1] + size[2] + size[3] + size[4];
    // The numbers fit in three bits, so eight regulators are the most that can be told apart.
    // Leaving here changes nothing, because the sort and the numbering come later.
    if (size[0] > 4 || size[3] > 4 || total > 8) return;
    int first[6] = {0, 0, 0, 0, 0, 0};
    // Running sums give each group the numbers from first[g] up to, but not including, first[g +
    // 1]. Sizes 2, 3, 1, 1, 0 give 0, 2, 5, 6, 7, 7: older carriers own 0-1, newer carriers 2-4,
    // newer hydrogen-air 5 and older hydrogen-air 6.
    for (int g = 0; g < 5; ++g) first[g + 1] = first[g] + size[g];
    auto fits = [&](const Elem& e, int n) {
        const int g = group(e);
        return g >= 0 && n >= first[g] && n < first[g + 1];
    };
    auto before = [&](const Elem& a, const Elem& b) {
        if (group(a) != group(b)) return group(a) < group(b);
        if (a.GetRegulatorNumber() != b.GetRegulatorNumber()) return a.GetRegulatorNumber() < b.GetRegulatorNumber();
        return a.GetSerial24() < b.GetSerial24();
    };
    // The vector holds list positions and the swaps exchange the elements standing there.
    // Regulators are thus sorted among their own places, and other modules between them do not
    // move.
    for (int pass = 0; pass < total; ++pass)
        for (size_t i = 0; i < regulators.size(); ++i)
            for (size_t l = i + 1; l < regulators.size(); ++l)
                if (before(v[regulators[l]], v[regulators[i]])) std::swap(v[regulators[i]], v[regulators[l]]);
    for (const size_t r : regulators) v[r].m_placed = 0;
    // The first regulator that holds n and fits it keeps it. In a group owning 0-2 with held
    // numbers 0, 0, 2, the second holder of 0 moves on to 1 and the others stay.
    for (int n = 0; n < total; ++n) {
        bool kept = false;
        for (const size_t r : regulators) {
            Elem& e = v[r];
            if (e.GetRegulatorNumber() != n || !fits(e, n)) continue;
            if (!kept) {
                kept = true;
                e.m_placed = 1;
                continue;
            }
            // A surplus holder of n: the next number above that fits it and
            // that no regulator fitting it carries yet.
            if (n == total - 1) return;
            for (int m = n + 1; m < total; ++m) {
                if (!fits(e, m)) continue;
                const bool taken = std::any_of(regulators.begin(), regulators.end(), [&](size_t o) {
                    return v[o].GetRegulatorNumber() == m && fits(v[o], m);
                });
                if (taken) continue;
                e.SetRegulatorNumber(m);
                break;
            }
        }
        if (kept) continue;
        // Nobody kept n, so the first unplaced regulator of the owning group takes it, even if it
        // held a higher valid number. Held numbers 1, 2, 7 in the range 0-2 become 0, 1, 2.
        for (const size_t r : regulators) {
            Elem& e = v[r];
            if (e.m_placed || !fits(e, n)) continue;
            e.SetRegulatorNumber(n);
            e.m_placed = 1;
            break;
        }
    }
}

// Makes the indexes within a type distinct and free of gaps, changing few of them. It relies on
// the caller's lock.
void PlugAndPlay::SettleIndexes() {
    auto& v = m_elements;
    for (int type = 1; type <= 30; ++type) {
        // Counts the list anew at each call, so indexes changed a moment ago are already taken
        // into account.
        auto count = [&](int index) {
            return static_cast<int>(std::count_if(v.begin(), v.end(), [&](const Elem& e) {
                return e.GetType() == type && e.GetIndex() == index;
            }));
        };
        const int members =
            static_cast<int>(std::count_if(v.begin(), v.end(), [&](const Elem& e) { return e.GetType() == type; }));
        if (members > 4) return;
        for (int j = 0; j < 4; ++j) {
            const int held = count(j);
            if (held > 1) {
                // All holders but the last one in the list move to the next free index. Indexes 0,
                // 0, 3 become 1, 0, 3, and the gap at 2 then turns the 3 into 2.
                int left = held - 1;
                for (Elem& e : v) {
                    if (left == 0) break;
                    if (e.GetType() != type || e.GetIndex() != j) continue;
                    int free = j + 1;
                    while (free < 4 && count(free) > 0) ++free;
                    if (free == 4) return;
                    e.SetIndex(free);
                    --left;
                }
            } else if (held == 0) {
                // A gap is filled by the highest index instead of shifting all those above it: 0,
                // 2, 3 becomes 0, 2, 1.
                Elem* highest = nullptr;
                for (Elem& e : v)
                    if (e.GetType() == type && e.GetIndex() > j && (!highest || e.GetIndex() > highest->GetIndex()))
                        highest = &e;
                if (highest) highest->SetIndex(j);
            }
        }
    }
}

void PlugAndPlay::SetAddressesFromSerialStorehouse() {
    Guard lock(m_lock);
    SerialStorehouse store(m_pStore);
    int record = 0, groups = 0;
    if (!store.FindSimilar(GetConfigString(), record, groups)) return;
    // Entry g of the record belongs to list place g - 1, which is why the loop starts at 1.
    // Without a similar record the list stays as it was.
    for (int g = 1; g < store.GetModuleCount(record); ++g) {
        const uint32_t field = static_cast<uint32_t>(store.GetModuleField(record, g));
        const int i = g - 1;
        const auto it = std::find_if(m_elements.begin(), m_elements.end(),
                                     [&](const Elem& e) { return e.GetSerial24() == (field & 0xFFFFFF); });
        // A remembered module that was not found now, or a place beyond the present list, is
        // passed over.
        if (it == m_elements.end() || i >= static_cast<int>(m_elements.size())) continue;
        it->m_known = 1;
        // The match uses the low 24 bits, but the whole field is stored, so its upper bits replace
        // the current ones. This happens before the swap, while the iterator still points at this
        // module.
        it->m_serial = field;
        std::swap(*it, m_elements[static_cast<size_t>(i)]);
    }
}

// ---- The window's reordering ----

int PlugAndPlay::MoveElement(int a, int b) {
    // OrderByStack and CheckAndSetAdresses call this while holding the lock, so m_lock must be one
    // its owner can take again.
    Guard lock(m_lock);
    const int n = static_cast<int>(m_elements.size());
    if (a == b) return 1;
    if (a < 0 || b < 0 || a >= n || b >= n) return 0;
    Elem moved = m_elements[static_cast<size_t>(a)];
    m_elements.erase(m_elements.begin() + a);
    m_elements.insert(m_elements.begin() + b, std::move(moved));
    return 1;
}

int PlugAndPlay::SwapPositions(int a, int b) {
    Guard lock(m_lock);
    const int n = static_cast<int>(m_elements.size());
    if (a == b) return 1;
    if (a < 0 || b < 0 || a >= n || b >= n) return 0;
    std::swap(m_elements[static_cast<size_t>(a)], m_elements[static_cast<size_t>(b)]);
    return 1;
}

// With apply 0 it only answers whether the exchange is allowed. When number or index is exchanged
// too, it stays with the list place while the modules change: if place 2 has number 0 and place 3
// number 1, place 2 still has number 0 afterwards, on the other module.
int PlugAndPlay::SwapElements(int a, int b, int apply) {
    Guard lock(m_lock);
    const int n = static_cast<int>(m_elements.size());
    if (a == b) return 1;
    if (a < 0 || b < 0 || a >= n || b >= n) return 0;
    // Makes x the earlier element, which the two checks on numbers 3 and 4 depend on.
    if (a > b) std::swap(a, b);
    Elem& x = m_elements[static_cast<size_t>(a)];
    Elem& y = m_elements[static_cast<size_t>(b)];
    if (IsNewerLayout() && x.IsGasRegulator() && y.IsGasRegulator()) {
        if ((x.IsCarrierGas() && y.IsHydrogenAir()) || (x.IsHydrogenAir() && y.IsCarrierGas())) return 0;
        // Number 3 is the last in the lower half and 4 the first in the upper. In a list ordered
        // by number, these tests stop an older carrier board from moving up out of its half and an
        // older hydrogen-air board from moving down out of its own.
        if (x.IsCarrierGas() && !x.IsNewerRegulator() && x.GetRegulatorNumber() == 3) return 0;
        if (y.IsHydrogenAir() && !y.IsNewerRegulator() && y.GetRegulatorNumber() == 4) return 0;
        if (apply) {
            const int nx = x.GetRegulatorNumber();
            x.SetRegulatorNumber(y.GetRegulatorNumber());
            y.SetRegulatorNumber(nx);
            std::swap(x, y);
        }
        return 1;
    }
    if (x.GetType() == y.GetType()) {
        if (apply) {
            const int ix = x.GetIndex();
            x.SetIndex(y.GetIndex());
            y.SetIndex(ix);
            std::swap(x, y);
        }
        return 1;
    }
    // Here the types differ, so neither index is touched: the modules change places and keep their
    // addresses.
    if ((x.IsDetector() && y.IsDetector()) || (x.IsValveBlock() && y.IsValveBlock())) {
        if (apply) std::swap(x, y);
        return 1;
    }
    return 0;
}

void PlugAndPlay::BuildCompositionText(int before) {
    Guard lock(m_lock);
    const bool newer = IsNewerLayout();
    int detector = 1;
    for (Elem& e : m_elements) {
        // The address splits into type and index: 74 is type 18 with index 2 and gives "Краны
        // 5..6". Detectors are instead numbered by their order in the list, through one counter
        // for types 1 and 2.
        const int address = before ? e.m_oldAddress : e.GetAddress();
        const int type = address / 4;
        const int i = address & 3;
        std::string text;
        switch (type) {
        case 1:
        case 2: text = FormatCStd("Детектор %d", detector++); break;
        case 16: text = FormatCStd("Газ носитель %d..%d", 2 * i + 1, 2 * i + 2); break;
        case 17: text = FormatCStd("Водород-%d Воздух-%d", i + 1, i + 1); break;
        case 18: text = FormatCStd("Краны %d..%d", 2 * i + 1, 2 * i + 2); break;
        case 19: text = FormatCStd("Краны %d..%d", 4 * i + 1, 4 * i + 4); break;
        case 20: text = FormatCStd("Плата поджига %d", i + 1); break;
        case 21: text = FormatCStd("Система захолаживания %d", i + 1); break;
        case 22: text = FormatCStd("Клапаны %d..%d", 2 * i + 1, 2 * i + 2); break;
        case 23: text = FormatCStd("Программируемый испаритель %d", i + 1); break;
        default: break;
        }
        if (e.IsNewerRegulator()) {
            // In the newer layout three address bits are the regulator's number, so a carrier at
            // address 69 has k = 5 and reads "Газ носитель 11..12". This replaces the text chosen
            // by type code above.
            const int k = newer ? (address & 7) : i;
            const char* format = e.IsGasIndicator() ? "Индикатор газа %d..%d"
                                 : e.IsCarrierGas() ? "Газ носитель %d..%d"
                                                    : "Водород-%d Воздух-%d";
            text = FormatCStd(format, 2 * k + 1, 2 * k + 2);
        }
        (before ? e.m_before : e.m_now) = wxString::FromUTF8(text);
    }
}
