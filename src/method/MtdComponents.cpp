/*
 * Keeps a method's component list with its calibration levels and turns those levels into curve
 * coefficients. A level is a position shared by the components: the same index is meant to stand
 * for the same chromatogram in each of them, so levels are added and deleted across the whole
 * list. CalcCoefficients picks a fit by the calculation kind; the fit gathers valid levels through
 * Collect, passes them to CCalcLib and leaves coefficients and a reason text in the component.
 * Relative components come last because they copy finished curves. Serialize writes one layout but
 * reads older ones too.
 */
#include "method/MtdComponents.h"

#include <algorithm>
#include <set>

#include <wx/log.h>

#include "base/Archive.h"
#include "base/Cp1251.h"
#include "base/NumberFormat.h"
#include "base/Prompt.h"
#include "base/StringTable.h"
#include "calclib/CalcLib.h"

namespace {

// Versions of the method file that introduced a field of the calculation section.
constexpr int kVerStandard = 3;
constexpr int kVerRefIdent = 4;
constexpr int kVerReserved = 15;
constexpr int kVerOldFieldDropped = 28;
constexpr int kVerMainSubstance = 48;
constexpr int kVerIdentBy = 54;
constexpr int kVerNormIdentified = 64;
// Files up to this version kept unaligned level lists.
constexpr int kVerAlignedLevels = 2;

// Least bytes of one stored component: name length, five doubles, level count.
constexpr size_t kComponentMinBytes = 1 + 5 * 8 + 4;

wxString FitReason(const CCalcLib& lib) { return wxString::FromUTF8(lib.GetLastReason()); }

// Sets k1 alone and zeroes the other three, so that nothing of an earlier least-squares curve
// stays behind.
void SetClassic(CComponent& c, double k1) {
    c.m_k[0] = 0.0;
    c.m_k[1] = k1;
    c.m_k[2] = 0.0;
    c.m_k[3] = 0.0;
}

}  // namespace

wxString GetCalcMethodName(int kind) {
    // The texts stand in the order of CalcMethod, so a new kind needs its text at the matching
    // position.
    static const char* const names[CalcMethodCount] = {
        "Абсолютная градуировка (классический)",
        "Абсолютная градуировка (метод наименьших квадратов)",
        "Внутренний стандарт (классический)",
        "Внутренний стандарт (по абсолютным коэффициентам)",
        "Простая нормализация",
        "Нормализация с абсолют. поправочными коэффициентами",
        "Нормализация с относит. поправочными коэффициентами",
        "Внешний стандарт",
        "Расчёт по внутреннему эталону",
    };
    return kind >= 0 && kind < CalcMethodCount ? wxString::FromUTF8(names[kind]) : wxString();
}

CComponent* CMtdComponents::GetComponent(int index) {
    return index >= 0 && index < GetComponentCount() ? &m_components[static_cast<size_t>(index)] : nullptr;
}

const CComponent* CMtdComponents::GetComponent(int index) const {
    // The lookup itself changes nothing, so the const overload can share it and hand the result
    // back as const.
    return const_cast<CMtdComponents*>(this)->GetComponent(index);
}

CComponent* CMtdComponents::FindComponent(const wxString& name) {
    if (name.empty()) return nullptr;
    for (CComponent& c : m_components)
        if (cp1251::EqualsNoCase(c.m_strName, name)) return &c;
    return nullptr;
}

const CComponent* CMtdComponents::FindComponent(const wxString& name) const {
    return const_cast<CMtdComponents*>(this)->FindComponent(name);
}

CComponent* CMtdComponents::FindOrAddComponent(const wxString& name, bool& found) {
    found = true;
    if (name.empty()) return nullptr;
    if (CComponent* c = FindComponent(name)) return c;
    found = false;
    CComponent added;
    added.m_strName = name;
    // The new component must line up with the others level by level. If the first component has
    // levels at times 100 and 200, the new one gets two levels with those times and otherwise
    // default contents.
    if (!m_components.empty()) {
        const CComponent& first = m_components.front();
        added.resize(first.size());
        for (size_t i = 0; i < first.size(); ++i) added[i].m_time = first[i].m_time;
    }
    // push_back can move the whole vector, so the reference taken from the first component is dead
    // from here on, and the returned pointer is taken only afterwards.
    m_components.push_back(std::move(added));
    return &m_components.back();
}

int CMtdComponents::AddCalibrationChromatogram(int64_t time) {
    // The first component speaks for the whole list. With no components the result is index 0 and
    // no level is stored.
    const int levels = m_components.empty() ? 0 : static_cast<int>(m_components.front().size());
    if (time != 0) {
        for (int i = 0; i < levels; ++i)
            if (m_components.front()[static_cast<size_t>(i)].m_time == time) {
                TalveroMessageBox(IDS_CALIB_CHROMATOGRAM_USED, MB_OK);
                return i;
            }
    }
    for (CComponent& c : m_components) {
        // Resizing to a common count, rather than appending, puts the new level at the same index
        // everywhere. With 3 levels in the first component, each one ends up with 4 and the time
        // goes to index 3; a shorter component is padded on the way and a longer one cut.
        c.resize(static_cast<size_t>(levels) + 1);
        c[static_cast<size_t>(levels)].m_time = time;
    }
    return levels;
}

void CMtdComponents::DeleteCalibrationLevel(int index) {
    if (index < 0) return;
    // Later levels move down by one in each component together, so an index above the deleted one
    // means a different level afterwards.
    for (CComponent& c : m_components)
        if (c.size() > static_cast<size_t>(index)) c.erase(c.begin() + index);
}

void CMtdComponents::DeleteAllCalibrationLevels() {
    for (CComponent& c : m_components) c.clear();
}

bool CMtdComponents::UsesStandard() const {
    return m_nCalcMethod == CalcIntStdClassic || m_nCalcMethod == CalcIntStdAbsolute ||
           m_nCalcMethod == CalcNormRelative || m_nCalcMethod == CalcExtStandard;
}

// These are the kinds whose fit also sets m_dStdCoefficient in the components. Kind 3 needs a
// standard too but leaves that field alone.
bool CMtdComponents::IsRelativeCalc() const {
    return m_nCalcMethod == CalcIntStdClassic || m_nCalcMethod == CalcNormRelative ||
           m_nCalcMethod == CalcExtStandard;
}

bool CMtdComponents::IsLeastSquares() const {
    return m_nCalcMethod == CalcAbsLeastSquares || m_nCalcMethod == CalcIntStdAbsolute;
}

bool CMtdComponents::IsLevelValid(const CComponent& c, int level) const {
    return level >= 0 && static_cast<size_t>(level) < c.size() && c[static_cast<size_t>(level)].IsValid(m_nResponse);
}

CMtdComponents::LevelArrays CMtdComponents::Collect(const CComponent& c, const CComponent* standard,
                                                    bool requireStd) const {
    // The four arrays grow together, so one index means the same level in each, and skipped levels
    // leave no gap. If level 1 of levels 0, 1 and 2 is invalid, the arrays hold two entries, for
    // levels 0 and 2.
    LevelArrays a;
    for (int j = 0; j < static_cast<int>(c.size()); ++j) {
        if (!IsLevelValid(c, j)) continue;
        // With requireStd set and no standard given, every level is dropped.
        if (requireStd && !(standard && IsLevelValid(*standard, j))) continue;
        a.r.push_back(c.GetPointResponse(j, m_nResponse));
        a.q.push_back(c.GetPointQuantity(j));
        // Zeros keep rs and qs as long as r when there is no standard.
        a.rs.push_back(standard ? standard->GetPointResponse(j, m_nResponse) : 0.0);
        a.qs.push_back(standard ? standard->GetPointQuantity(j) : 0.0);
    }
    return a;
}

// Kinds 0 and 5: k1 of each automatic component from its own levels.
void CMtdComponents::FitAbsoluteClassic() {
    for (CComponent& c : m_components) {
        // Components in another coefficient mode keep their values here; the relative ones are
        // filled later by ApplyRelativeComponents.
        if (c.m_nCoefMode != CalibCoefAuto) continue;
        const LevelArrays a = Collect(c, nullptr, false);
        // A new CCalcLib for each component ties the reason text stored below to this fit alone.
        CCalcLib lib;
        double k = 0.0;
        lib.KAbsolutClassic(a.Count(), a.r.data(), a.q.data(), &k);
        SetClassic(c, k);
        c.m_strFitReason = FitReason(lib);
    }
}

// Kind 1: the component's own curve form by least squares.
void CMtdComponents::FitAbsoluteLeastSquares() {
    for (CComponent& c : m_components) {
        if (c.m_nCoefMode != CalibCoefAuto) continue;
        const LevelArrays a = Collect(c, nullptr, false);
        CCalcLib lib;
        // The library writes straight into the component's four coefficients according to its
        // form, so SetClassic is not needed as it is after the classic fits.
        lib.KAbsolutLowSquare(c.m_nForm, a.Count(), a.r.data(), a.q.data(), c.m_k);
        c.m_strFitReason = FitReason(lib);
    }
}

// Kinds 2 and 6: k1 relative to the standard over the levels both have, then
// the standard's absolute k1 as every component's standard coefficient.
void CMtdComponents::FitRelativeClassic(CComponent& standard) {
    // The standard goes through this loop like the others, its levels paired with themselves.
    for (CComponent& c : m_components) {
        if (c.m_nCoefMode != CalibCoefAuto) continue;
        const LevelArrays a = Collect(c, &standard, true);
        CCalcLib lib;
        double k = 0.0;
        lib.KIntStandartClasic(a.Count(), a.r.data(), a.q.data(), a.rs.data(), a.qs.data(), &k);
        SetClassic(c, k);
        c.m_strFitReason = FitReason(lib);
    }
    // This fit does not depend on the standard's own coefficient mode. Its result is kept apart in
    // m_dStdCoefficient and does not replace the k1 set by the loop above.
    const LevelArrays s = Collect(standard, nullptr, false);
    CCalcLib lib;
    double ks = 0.0;
    lib.KAbsolutClassic(s.Count(), s.r.data(), s.q.data(), &ks);
    for (CComponent& c : m_components) c.m_dStdCoefficient = ks;
}

// Kind 3: the standard's absolute curve, every other component's curve on
// quantities corrected by the standard.
void CMtdComponents::FitIntStdAbsolute(const CComponent& standard) {
    for (CComponent& c : m_components) {
        if (c.m_nCoefMode != CalibCoefAuto) continue;
        const LevelArrays a = Collect(c, &standard, true);
        CCalcLib lib;
        // The standard is an element of this same list, so comparing addresses identifies it
        // without a second name lookup.
        if (&c == &standard)
            lib.KAbsolutLowSquare(c.m_nForm, a.Count(), a.r.data(), a.q.data(), c.m_k);
        else
            lib.KIntStandartLowSquare(c.m_nForm, standard.m_nForm, a.Count(), a.r.data(), a.q.data(), a.rs.data(),
                                      a.qs.data(), c.m_k);
        c.m_strFitReason = FitReason(lib);
        // Appears only when the wxWidgets trace mask "calib" is enabled.
        wxLogTrace("calib", "%s",
                   wxString::FromUTF8("\nКалибровка ВнСт:  ") + c.m_strName +
                       FormatC(", k={%f,%f,%f,%f}", c.m_k[0], c.m_k[1], c.m_k[2], c.m_k[3]));
    }
}

// Kind 7: the standard absolutely, the others relative to it over their own
// levels (the standard's values at those levels passed as they are).
void CMtdComponents::FitExternalStandard(CComponent& standard) {
    // Stays 1 when the standard is not automatic, because the loop then skips it before its k1 is
    // taken.
    double ks = 1.0;
    for (CComponent& c : m_components) {
        if (c.m_nCoefMode != CalibCoefAuto) continue;
        const LevelArrays a = Collect(c, &standard, false);
        CCalcLib lib;
        double k = 0.0;
        if (&c == &standard) {
            lib.KAbsolutClassic(a.Count(), a.r.data(), a.q.data(), &k);
            ks = k;
        } else {
            lib.KIntStandartClasic(a.Count(), a.r.data(), a.q.data(), a.rs.data(), a.qs.data(), &k);
        }
        SetClassic(c, k);
        c.m_strFitReason = FitReason(lib);
    }
    // Needs its own pass: the standard may stand anywhere in the list, so ks is known only after
    // the first loop has ended.
    for (CComponent& c : m_components) c.m_dStdCoefficient = ks;
}

// Relative components, in list order: k = (0, 1, 0, 0), or the curve of the
// component they name when it exists.
void CMtdComponents::ApplyRelativeComponents() {
    for (CComponent& c : m_components) {
        if (c.m_nCoefMode != CalibCoefRelative) continue;
        SetClassic(c, 1.0);
        // No fit is made for these components, so a reason left from an earlier automatic fit is
        // removed.
        c.m_strFitReason.clear();
        if (c.m_strRelative.empty()) continue;
        // A source that is itself relative passes on its new curve only if it stands earlier in
        // the list. With A relative to B and B relative to C, the order B, A gives A the curve of
        // C, while the order A, B gives A what B held before this run.
        if (const CComponent* source = FindComponent(c.m_strRelative)) {
            std::copy(std::begin(source->m_k), std::end(source->m_k), c.m_k);
            // The form has to travel with the coefficients, since they were fitted for that form.
            c.m_nForm = source->m_nForm;
        }
    }
}

void CMtdComponents::CalcCoefficients() {
    // The pointer stays good through the fits, which change components in place and do not add,
    // remove or reorder them.
    CComponent* standard = FindComponent(m_strStandard);
    switch (m_nCalcMethod) {
        case CalcAbsClassic:
        case CalcNormAbsolute: FitAbsoluteClassic(); break;
        case CalcAbsLeastSquares: FitAbsoluteLeastSquares(); break;
        case CalcIntStdClassic:
        case CalcNormRelative:
            // Without a matching standard nothing is fitted, and the automatic components keep the
            // coefficients they had. The same holds for kinds 3 and 7.
            if (standard) FitRelativeClassic(*standard);
            break;
        case CalcIntStdAbsolute:
            if (standard) FitIntStdAbsolute(*standard);
            break;
        case CalcExtStandard:
            if (standard) FitExternalStandard(*standard);
            break;
        default: break;  // normalization without factors and the internal reference fit nothing
    }
    // Runs for every kind, and only after the fits, since the curves copied here may just have
    // changed.
    ApplyRelativeComponents();
}

void CMtdComponents::SortComponents() {
    const bool byIndex = m_nIdentBy == 1 || m_nIdentBy == 2;
    // A stable sort keeps the present order of components with equal keys, for instance several
    // whose time is still 0.
    std::stable_sort(m_components.begin(), m_components.end(), [byIndex](const CComponent& a, const CComponent& b) {
        return byIndex ? a.m_dIndex < b.m_dIndex : a.m_dRetTime < b.m_dRetTime;
    });
}

void CMtdComponents::CopyFrom(const CMtdComponents& source) {
    if (&source == this) return;
    m_nCalcMethod = source.m_nCalcMethod;
    m_nResponse = source.m_nResponse;
    m_strStandard = source.m_strStandard;
    m_nRefIdentBy = source.m_nRefIdentBy;
    m_nIdentBy = source.m_nIdentBy;
    m_dDeadTime = source.m_dDeadTime;
    m_components = source.m_components;
}

wxString CMtdComponents::GetTableText() const {
    wxString text;
    int number = 1;
    for (const CComponent& c : m_components) {
        text += FormatC("%d\t", number++);
        text += c.m_strName;
        // The precision counts significant digits, not decimals: a retention time of 12.345 leaves
        // as 12,3 once the point is replaced below.
        text += FormatC("\t%.3g\t%.2g\t%d\t%.3g\r\n", c.m_dRetTime, c.m_dWindow, c.m_bReference ? 1 : 0, c.m_dIndex);
    }
    text.Replace(".", ",");
    return text;
}

void CMtdComponents::Serialize(CArchive& ar, int version) {
    if (ar.IsStoring()) {
        // Writing puts out every field whatever the version argument says, so the version stored
        // with the file must be at least 64 for the reading branch to consume the same fields. The
        // zeros hold the places of the reserved values that reading skips.
        ar << int32_t(m_nCalcMethod) << 0.0 << int32_t(m_nResponse) << m_strStandard << int32_t(m_nRefIdentBy);
        ar << int32_t(0) << int32_t(0);
        ar << int32_t(m_bMainAsRest) << m_strMainSubstance << int32_t(m_nIdentBy) << m_dDeadTime
           << int32_t(m_bNormIdentifiedOnly);
        ar << static_cast<int32_t>(m_components.size());
        for (CComponent& c : m_components) c.Serialize(ar, version);
        return;
    }
    m_nCalcMethod = ar.ReadInt();
    ar.ReadDouble();  // reserved
    m_nResponse = ar.ReadInt();
    // Versions 3 to 27 hold one more integer here. It has to be read past, or the standard's name
    // would start at the wrong byte.
    if (version >= kVerStandard && version < kVerOldFieldDropped) ar.ReadInt();
    // From here on, a field that the file is too old to contain keeps the value the object had
    // before loading.
    if (version >= kVerStandard) m_strStandard = ar.ReadString();
    if (version >= kVerRefIdent) m_nRefIdentBy = ar.ReadInt();
    if (version >= kVerReserved) {
        ar.ReadInt();
        ar.ReadInt();
    }
    if (version >= kVerMainSubstance) {
        m_bMainAsRest = ar.ReadInt();
        m_strMainSubstance = ar.ReadString();
    }
    if (version >= kVerIdentBy) {
        m_nIdentBy = ar.ReadInt();
        m_dDeadTime = ar.ReadDouble();
    }
    if (version >= kVerNormIdentified) m_bNormIdentifiedOnly = ar.ReadInt();
    // A component takes at least 1 + 5 * 8 + 4 = 45 bytes. Passing this size lets a count that the
    // file cannot hold be caught before the resize below allocates for it.
    const int32_t count = ar.ReadCheckedCount(kComponentMinBytes);
    m_components.resize(static_cast<size_t>(count));
    for (CComponent& c : m_components) c.Serialize(ar, version);
    // Has to wait until all components are read, because it collects times over the whole list.
    if (version <= kVerAlignedLevels) AlignOldLevels();
}

// The oldest files kept each component's levels on their own: give every
// component a level for every chromatogram time found in any of them, pad to
// a common count and order each component's levels by time.
void CMtdComponents::AlignOldLevels() {
    // The set holds each time once, in ascending order. If A has levels at 10 and 30 and B has one
    // at 20, the set is 10, 20, 30; A gains 20, B gains 10 and 30, and after sorting index 1 is
    // time 20 in both.
    std::set<int64_t> times;
    for (const CComponent& c : m_components)
        for (const CCalibPoint& p : c) times.insert(p.m_time);
    size_t most = 0;
    for (CComponent& c : m_components) {
        std::set<int64_t> own;
        for (const CCalibPoint& p : c) own.insert(p.m_time);
        for (int64_t t : times) {
            if (own.count(t)) continue;
            CCalibPoint level;
            level.m_time = t;
            c.push_back(level);
        }
        // Counts can still differ here, since a component may hold the same time twice while own
        // only tells whether a time is present. The largest count therefore sets the common
        // length.
        most = std::max(most, c.size());
    }
    for (CComponent& c : m_components) {
        c.resize(most);
        // The missing levels were appended at the end, so only this sort brings them to their
        // places; levels with equal times keep their order.
        std::stable_sort(c.begin(), c.end(),
                         [](const CCalibPoint& a, const CCalibPoint& b) { return a.m_time < b.m_time; });
    }
}
