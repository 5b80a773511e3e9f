/*
 * Stores the report, extra-calculation and peak-group sections of a method and keeps their lists
 * consistent. The calibration list follows the method's components and is rebuilt by
 * UpdateCalibList. The peak groups have no list of their own: they are derived from the component
 * and group pairs, which works because AddPair keeps the pairs of one group together. List counts
 * read from a file pass through ReadListCount before memory is taken for them.
 */
#include "method/MtdReport.h"

#include <algorithm>

#include "base/VersionedArchive.h"
#include "method/MtdComponents.h"

namespace {

// File versions that introduced fields of the report section.
constexpr int kVerPictureSize = 4;
constexpr int kVerNumberLabel = 8;
constexpr int kVerGroups = 12;  // also the extra-calculation section
constexpr int kVerCalibration = 18;
constexpr int kVerAutomation = 33;
constexpr int kVerReserved = 77;

// A stored count that may be negative (read as none), checked against the
// bytes left for elements of at least elementSize bytes.
int32_t ReadListCount(CArchive& ar, size_t elementSize) {
    const int32_t count = std::max<int32_t>(ar.ReadInt(), 0);
    ar.CheckAvailable(static_cast<uint64_t>(count), elementSize);
    return count;
}

}  // namespace

// ---- CMtdReport -----------------------------------------------------------

void CMtdReport::GetPictureSize(int* width, int* height) const {
    static const int sizes[][2] = {{347, 260}, {521, 391}, {782, 586}};
    // Outside 0..2 both outputs stay untouched, so the caller has to give them values beforehand.
    if (m_nPictureSize < 0 || m_nPictureSize > 2) return;
    *width = sizes[m_nPictureSize][0];
    *height = sizes[m_nPictureSize][1];
}

bool CMtdReport::UpdateCalibList(const CMtdComponents& components) {
    // Rebuilt in component order, with check marks carried over by exact name. If A was checked
    // and the components are now B, A, C, only A is checked; a renamed component starts unchecked
    // and entries of removed ones disappear.
    std::vector<LRPeek> list;
    for (const CComponent& c : components.m_components) {
        LRPeek entry{c.m_strName, 0};
        for (const LRPeek& old : m_calibList)
            if (old.m_strName == c.m_strName && old.m_bChecked) entry.m_bChecked = 1;
        list.push_back(entry);
    }
    m_calibList = std::move(list);
    // The option is not switched on again when components return.
    if (m_calibList.empty()) m_bCalibration = 0;
    return !m_calibList.empty();
}

void CMtdReport::Serialize(CArchive& ar, int version) {
    CVersionedArchive va(ar, version);
    // The order of these flags is the file layout, so moving one would give its stored value to
    // another.
    for (int* flag : {&m_bColumn, &m_bComment, &m_bGeneralInfo, &m_bEluent, &m_bProcedure, &m_bChromatogram,
                      &m_bReagent, &m_bSample, &m_bComponentTable})
        va.Field(*flag);
    va.Field(m_nPictureSize, kVerPictureSize);
    va.Field(m_bLabelNumber, kVerNumberLabel);
    va.Field(m_bGroups, kVerGroups);
    va.Field(m_bCalibration, kVerCalibration);
    if (ar.IsStoring()) {
        // Written whatever the version argument says, while reading expects the list only from
        // version 18 on.
        ar << static_cast<int32_t>(m_calibList.size());
        for (const LRPeek& p : m_calibList) ar << p.m_strName << int32_t(p.m_bChecked);
    } else if (version >= kVerCalibration) {
        // An entry takes at least five bytes: one for the name's length and four for the flag.
        m_calibList.resize(static_cast<size_t>(ReadListCount(ar, 1 + 4)));
        for (LRPeek& p : m_calibList) ar >> p.m_strName >> p.m_bChecked;
    }
    for (int* flag : {&m_bAutoGenerate, &m_bAutoPrint, &m_bAutoExport, &m_bLabelName, &m_bLabelTime,
                      &m_nLabelOrientation})
        va.Field(*flag, kVerAutomation);
    for (int i = 0; i < 3; ++i) va.Reserved(int32_t(0), kVerReserved);
}

// ---- CMtdDopCalc ----------------------------------------------------------

void CMtdDopCalc::Serialize(CArchive& ar, int version) {
    CVersionedArchive va(ar, version);
    va.Field(m_nExtraCalc, kVerGroups);
    va.Field(m_bShowNotFound, kVerGroups);
    va.Reserved(int32_t(0), kVerGroups);
}

// ---- CMtdPeekGroupPg ------------------------------------------------------

std::vector<wxString> CMtdPeekGroupPg::GetGroupNames() const {
    std::vector<wxString> names;
    wxString current;
    // A name is added at each change of group, so pairs in the order X, X, Y give X, Y, but X, Y,
    // X would give X twice. Callers count group indices by this result.
    for (const GrPeek& p : m_list)
        if (p.m_strGroup != current) {
            current = p.m_strGroup;
            names.push_back(current);
        }
    return names;
}

wxString CMtdPeekGroupPg::GetComponentGroup(const wxString& component) const {
    // A component may belong to several groups; the first pair in list order decides.
    for (const GrPeek& p : m_list)
        if (p.m_strComponent == component) return p.m_strGroup;
    return wxString();
}

wxString CMtdPeekGroupPg::GetGroupName(int index) const {
    const std::vector<wxString> names = GetGroupNames();
    return index >= 0 && index < static_cast<int>(names.size()) ? names[static_cast<size_t>(index)] : wxString();
}

bool CMtdPeekGroupPg::IsInGroup(int index, const wxString& component) const {
    // The index is a position among the group names, not in m_list.
    const std::vector<wxString> names = GetGroupNames();
    if (index < 0 || index >= static_cast<int>(names.size())) return false;
    const wxString& group = names[static_cast<size_t>(index)];
    return std::any_of(m_list.begin(), m_list.end(),
                       [&](const GrPeek& p) { return p.m_strComponent == component && p.m_strGroup == group; });
}

bool CMtdPeekGroupPg::AddPair(const wxString& component, const wxString& group) {
    if (component.empty() || group.empty()) return false;
    const GrPeek pair{component, group};
    // Only an identical pair is refused, so the same component can still be added to another
    // group.
    if (std::find(m_list.begin(), m_list.end(), pair) != m_list.end()) return false;
    // Searching backwards finds the group's last pair, and base() of that reverse iterator points
    // just behind it. With groups X, X, Y a new X pair goes to index 2, before Y; a new group goes
    // to the end.
    auto last = std::find_if(m_list.rbegin(), m_list.rend(), [&](const GrPeek& p) { return p.m_strGroup == group; });
    m_list.insert(last == m_list.rend() ? m_list.end() : last.base(), pair);
    return true;
}

bool CMtdPeekGroupPg::RemovePair(int index) {
    // Here the index counts pairs in m_list, unlike the group index above.
    if (index < 0 || index >= static_cast<int>(m_list.size())) return false;
    m_list.erase(m_list.begin() + index);
    return true;
}

void CMtdPeekGroupPg::Serialize(CArchive& ar, int /*version*/) {
    if (ar.IsStoring()) {
        ar << static_cast<int32_t>(m_list.size());
        for (const GrPeek& p : m_list) ar << p.m_strComponent << p.m_strGroup;
        return;
    }
    // A pair takes at least two bytes, one length byte for each name.
    m_list.resize(static_cast<size_t>(ReadListCount(ar, 1 + 1)));
    // The stored order is kept, so groups that were contiguous when written remain so.
    for (GrPeek& p : m_list) ar >> p.m_strComponent >> p.m_strGroup;
}
