/*
 * Holds the peak list together: it reads and writes the peaks as a versioned binary stream and
 * edits them without losing their chains on common baselines. Links are plain vector indices, so
 * sorting the peaks makes them stale; the number a peak carries still names its old index, and
 * relinking uses it to translate the links. Loading takes only the right links from the stream and
 * derives the left ones. Measured values are not stored but come back from the signal through
 * recalculation, and since sorting goes by the measured retention time, a peak has to be measured
 * before it is sorted.
 */
#include "chromatogram/PeeksTable.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>

#include "base/Archive.h"
#include "base/Cp1251.h"
#include "chromatogram/Lattice.h"
#include "chromatogram/PeeksTableInternal.h"
#include "method/CompEvent.h"

namespace {

// Sorting by retention time; times that are not numbers (from a damaged file)
// sort last, which keeps the order strict.
bool ByRetentionTime(const cmpeek& a, const cmpeek& b) {
    return a.m_dTime < b.m_dTime || (!std::isnan(a.m_dTime) && std::isnan(b.m_dTime));
}

}  // namespace

bool CPeeksTable::HasSignal() const { return m_pSignal != nullptr && m_pSignal->GetSize() >= 2; }

void CPeeksTable::CopyEventsFrom(const WEvents& events) {
    m_events.clear();
    // The source keys may have gaps; counting afresh gives dense ones, so keys 3, 7 and 9 become
    // 0, 1 and 2 in the same order.
    int key = 0;
    for (const auto& [k, e] : events.GetEvents()) m_events[key++] = CompEvent{e.m_nKind, e.m_dTime, e.m_dValue};
}

// ---------------------------------------------------------------------------
// Stream "Table"

namespace {

void WriteParams(CArchive& ar, const cmpeek::DopParamList& params) {
    ar.WriteInt(static_cast<int32_t>(params.size()));
    for (const cmpeek::TwinsDopParam& p : params) {
        ar.WriteString(p.m_strName);
        ar.WriteString(p.m_strValue);
    }
}

// Version 3 merges into the list, dropping empty and repeated names; version 4
// takes the pairs as they come.
void ReadParams(CArchive& ar, int version, cmpeek::DopParamList& params) {
    const int32_t n = ar.ReadCheckedCount(2);  // two texts of at least one byte each
    // Every entry of the resized list is overwritten, repeated names included. If a read throws
    // midway, entries just created keep their default texts, which matters for the table's own
    // list; a peak's list is dropped with the unfinished peak.
    if (version >= 4) {
        params.resize(static_cast<size_t>(n));
        for (cmpeek::TwinsDopParam& p : params) {
            p.m_strName = ar.ReadString();
            p.m_strValue = ar.ReadString();
        }
        return;
    }
    if (n == 0) {
        params.clear();
        return;
    }
    for (int32_t i = 0; i < n; ++i) {
        cmpeek::TwinsDopParam p;
        p.m_strName = ar.ReadString();
        p.m_strValue = ar.ReadString();
        // Both texts are read before the pair is judged, so a dropped pair still moves the archive
        // on to the next one. The first value of a name wins: A=1 followed by A=2 leaves A=1.
        const bool present = std::any_of(params.begin(), params.end(),
                                         [&](const cmpeek::TwinsDopParam& q) { return q.m_strName == p.m_strName; });
        if (!p.m_strName.empty() && !present) params.push_back(p);
    }
}

// The fewest bytes a peak record of a version takes.
size_t MinRecordSize(int version) {
    // The single byte stands for the shortest possible text, an empty name. The sums are 29 bytes
    // for version 1, 33 for version 2 and 37 from version 3 on, where the last 4 are the count of
    // extra parameters. A new field in the record has to be added here too.
    switch (version) {
        case 0: return CPeeksTable::kLegacyBlockSize;
        case 1: return 8 + 8 + 8 + 1 + 4;
        case 2: return 8 + 8 + 8 + 1 + 4 + 4;
        default: return 8 + 8 + 8 + 1 + 4 + 4 + 4;
    }
}

void ReadLegacyBlock(CArchive& ar, cmpeek& peak) {
    // Taking the whole block at once moves the outer archive by exactly 112 bytes, although only
    // the first 60 are used: three doubles, 32 bytes of name and one link. The end comes before
    // the start here, unlike in the later versions.
    const std::vector<uint8_t> block = ar.ReadBytes(CPeeksTable::kLegacyBlockSize);
    CArchive b(block.data(), block.size());
    peak.m_dEnd = b.ReadDouble();
    peak.m_dStart = b.ReadDouble();
    peak.m_dConc = b.ReadDouble();
    const std::vector<uint8_t> name = b.ReadBytes(32);
    // The name ends at its first zero byte; without one, find returns the end and all 32 bytes are
    // decoded.
    const auto zero = std::find(name.begin(), name.end(), 0);
    peak.m_strName = cp1251::Decode(reinterpret_cast<const char*>(name.data()), static_cast<size_t>(zero - name.begin()));
    peak.m_nRight = b.ReadInt();
    peak.m_nLeft = -1;
    peak.m_nReference = 0;
}

uint32_t LittleEndian32(const uint8_t* p) {
    // Each byte is widened before the shift, since shifting a promoted signed int by 24 could
    // reach its sign bit. Reading from the raw bytes leaves the archive at its start, as the
    // legacy branch needs.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

std::vector<uint8_t> CPeeksTable::SaveToStream() const {
    // Extra parameters anywhere force the longer format for every peak, so the reader can expect a
    // list after each record. The left links are not written because RepairLinks rebuilds them on
    // loading.
    const int version = AnyPeakDopParams() || !m_tableParams.empty() ? 4 : 2;
    CArchive ar;
    ar.WriteDword(kSignature1);
    ar.WriteDword(kSignature2);
    ar.WriteInt(version);
    ar.WriteInt(GetCount());
    for (const cmpeek& p : *this) {
        ar.WriteDouble(p.m_dStart);
        ar.WriteDouble(p.m_dEnd);
        ar.WriteDouble(p.m_dConc);
        ar.WriteString(p.m_strName);
        ar.WriteInt(p.m_nRight);
        ar.WriteInt(p.m_nReference);
        if (version >= 4) WriteParams(ar, p.m_dopParams);
    }
    if (version >= 4) WriteParams(ar, m_tableParams);
    return ar.TakeBytes();
}

void CPeeksTable::LoadFromStream(const std::vector<uint8_t>& bytes) {
    const size_t length = bytes.size();
    // Fewer than 8 bytes cannot hold the two signatures compared below; such a stream counts as an
    // empty table, not as an error.
    if (length <= 7) {
        clear();
        return;
    }
    CArchive ar(bytes);
    int version = 0;
    int32_t count = 0;
    if (LittleEndian32(bytes.data()) == kSignature1 && LittleEndian32(bytes.data() + 4) == kSignature2) {
        ar.Skip(8);
        version = ar.ReadInt();
        if (version > 4 || version < 0)
            throw CArchiveException(CArchiveException::badSchema, "peak table: unknown version");
        count = ar.ReadInt();
        if (count < 0) throw CArchiveException(CArchiveException::badCount, "peak table: negative count");
    } else {
        // A trailing partial block is ignored: 250 bytes give 2 peaks and leave 26 bytes unread.
        count = static_cast<int32_t>(length / kLegacyBlockSize);  // the whole stream is legacy blocks
    }

    // Every peak starts as a new peak, so nothing of an earlier table
    // survives. A count larger than the stream can hold is read as far as the
    // stream goes; only the peaks read whole stay.
    clear();
    // The stored count alone must not decide how much memory is taken. With 370 bytes left in
    // version 2, room for at most 370 / 33 + 1 = 12 peaks is reserved, however large the count is.
    reserve(std::min<size_t>(static_cast<size_t>(count), ar.Remaining() / MinRecordSize(version) + 1));
    try {
        for (int32_t i = 0; i < count; ++i) {
            cmpeek p;
            // Stored links are indices into the stream's order, so number and index have to agree
            // from the start for RelinkPeaks to resolve them later.
            p.m_nNumber = i;
            if (version == 0) {
                ReadLegacyBlock(ar, p);
            } else {
                p.m_dStart = ar.ReadDouble();
                p.m_dEnd = ar.ReadDouble();
                p.m_dConc = ar.ReadDouble();
                p.m_strName = ar.ReadString();
                p.m_nRight = ar.ReadInt();
                if (version >= 2) p.m_nReference = ar.ReadInt();
                if (version >= 3) ReadParams(ar, version, p.m_dopParams);
            }
            push_back(std::move(p));
        }
        if (version >= 3) ReadParams(ar, version, m_tableParams);
    } catch (const CArchiveException&) {
        // Recalculate is not reached on this path, so the peaks kept have their bounds and names
        // but no measured values yet.
        RepairLinks();  // the peaks read so far stay, with links that lead somewhere
        throw;
    }
    // The left links follow from the right links; the measures of the peaks
    // come from the signal (a table without peaks has none to take).
    RepairLinks();
    if (!empty()) Recalculate();
}

// ---------------------------------------------------------------------------
// Links

void CPeeksTable::RepairLinks() {
    const int n = GetCount();
    auto valid = [n](int link, int self) { return link >= 0 && link < n && link != self ? link : -1; };
    std::vector<int> predecessor(static_cast<size_t>(n), -1);
    for (int i = 0; i < n; ++i) {
        cmpeek& p = (*this)[static_cast<size_t>(i)];
        p.m_nRight = valid(p.m_nRight, i);
        if (p.m_nRight < 0) continue;
        int& pred = predecessor[static_cast<size_t>(p.m_nRight)];
        // An earlier peak claiming the same right neighbour loses it. If peaks 0 and 1 both point
        // to 2, peak 0 ends up with -1 and peak 2 gets peak 1 as its left neighbour.
        if (pred >= 0) (*this)[static_cast<size_t>(pred)].m_nRight = -1;
        pred = i;
    }
    // Whatever the left links held is overwritten, so from here on both directions mirror each
    // other.
    for (int i = 0; i < n; ++i) (*this)[static_cast<size_t>(i)].m_nLeft = predecessor[static_cast<size_t>(i)];

    // Every peak now has at most one neighbour on each side; what cannot be
    // reached from the head of a chain lies on a circle.
    std::vector<char> seen(static_cast<size_t>(n), 0);
    // Stopping at a peak already seen is what ends the walk on a circle.
    auto walk = [&](int i) {
        for (; i >= 0 && !seen[static_cast<size_t>(i)]; i = (*this)[static_cast<size_t>(i)].m_nRight)
            seen[static_cast<size_t>(i)] = 1;
    };
    for (int i = 0; i < n; ++i)
        if ((*this)[static_cast<size_t>(i)].m_nLeft < 0) walk(i);
    for (int i = 0; i < n; ++i) {
        if (seen[static_cast<size_t>(i)]) continue;
        // A peak not yet seen has a left neighbour, or it would have been a head above, so the
        // index used next is valid. For the circle 1, 3, 2 and back to 1, the link from 2 to 1 is
        // cut and the chain 1, 3, 2 remains. Walking it at once keeps its other peaks from being
        // cut as well.
        cmpeek& p = (*this)[static_cast<size_t>(i)];
        (*this)[static_cast<size_t>(p.m_nLeft)].m_nRight = -1;
        p.m_nLeft = -1;
        walk(i);
    }
}

void CPeeksTable::RelinkPeaks() {
    const int n = GetCount();
    // The first two peaks carrying each number.
    std::unordered_map<int, std::pair<int, int>> byNumber;
    byNumber.reserve(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) {
        // The second holder of a number is kept so that a link can avoid resolving to the peak
        // that owns it when two peaks share a number.
        auto [it, inserted] = byNumber.try_emplace((*this)[static_cast<size_t>(j)].m_nNumber, j, -1);
        if (!inserted && it->second.second < 0) it->second.second = j;
    }
    auto resolve = [&](int i, int& link) {
        if (link < 0) return;
        // A link whose target still sits at its old index needs no lookup. Otherwise the map
        // translates it: if the numbers after sorting read 2, 0, 1, a link to 2 becomes 0.
        if (link < n && (*this)[static_cast<size_t>(link)].m_nNumber == link) return;
        const auto it = byNumber.find(link);
        int target = -1;
        if (it != byNumber.end()) target = it->second.first != i ? it->second.first : it->second.second;
        link = target;  // -1 when the peak it named is gone
    };
    for (int i = 0; i < n; ++i) {
        cmpeek& p = (*this)[static_cast<size_t>(i)];
        resolve(i, p.m_nLeft);
        resolve(i, p.m_nRight);
    }
    // Renumbering waits until every link is resolved, because resolving compares links with the
    // old numbers.
    for (int i = 0; i < n; ++i) (*this)[static_cast<size_t>(i)].m_nNumber = i;
}

// ---------------------------------------------------------------------------
// Editing

void CPeeksTable::RecalcAndSort() {
    // The order matters: measuring supplies the retention times to sort by, and relinking repairs
    // the indices that sorting has moved.
    Recalculate();
    std::stable_sort(begin(), end(), ByRetentionTime);
    RelinkPeaks();
}

bool CPeeksTable::AddPeak(double start, double end, bool sort, int flags) {
    if (start > end) std::swap(start, end);
    cmpeek peak(start, end, GetCount(), -1, -1);
    // The new peak is measured right away so that it has a retention time to be sorted by. Without
    // sorting it simply stays at the end, under the index it was numbered with, and the rest of
    // the table is not recalculated.
    if (m_pSignal) peak.CalcProperties(*m_pSignal);
    peak.m_dConc = 0.0;
    peak.m_nFlags = flags;
    push_back(std::move(peak));
    if (sort) {
        std::stable_sort(this->begin(), this->end(), ByRetentionTime);
        RelinkPeaks();
        Recalculate();
    }
    return true;
}

void CPeeksTable::DeletePeak(int index, bool recalculate, bool keepBounds) {
    if (index < 0 || index >= GetCount()) return;
    Deletions deletions(*this);
    deletions.Delete(index, keepBounds);
    deletions.Finish();
    if (recalculate) Recalculate();
}

bool CPeeksTable::AddAdjacentPeak(int index, double time, int mode) {
    const int n = GetCount();
    if (mode == 1 || mode == 2) {
        if (index < 0 || index >= n) return false;
        cmpeek& p = (*this)[static_cast<size_t>(index)];
        if (mode == 1) {
            if (time >= p.m_dStart) return false;
            cmpeek added(time, p.m_dStart, n, -1, index);
            // The link is set before push_back, which may reallocate the vector and leave the
            // reference p dangling. The value n is the index the new peak is about to get.
            p.m_nLeft = n;
            push_back(std::move(added));
        } else {
            if (time <= p.m_dEnd) return false;
            cmpeek added(p.m_dEnd, time, n, index, -1);
            p.m_nRight = n;
            push_back(std::move(added));
        }
    } else if (mode == 3 || mode == 4) {
        // After the last main peak: a rider tail is skipped, and the new peak
        // starts at the lowest baseline level among the riders passed.
        int host = n - 1;
        // For a last rider from 4.0 to 4.5 min with baseline levels 2.0 and 1.5 mV, the level 1.5
        // is taken with its time 4.5; the host is then stretched to 4.5 and the new peak begins
        // there. With no riders the time stays 0 and the new peak begins at the host's own end.
        double lowest = std::numeric_limits<double>::max(), lowestTime = 0.0;
        for (; host >= 0 && (*this)[static_cast<size_t>(host)].IsRider(); --host) {
            const cmpeek& r = (*this)[static_cast<size_t>(host)];
            if (r.m_dBaseEnd < lowest) {
                lowest = r.m_dBaseEnd;
                lowestTime = r.m_dEnd;
            }
            if (r.m_dBaseStart < lowest) {
                lowest = r.m_dBaseStart;
                lowestTime = r.m_dStart;
            }
        }
        if (host < 0) return false;
        cmpeek& h = (*this)[static_cast<size_t>(host)];
        double start = h.m_dEnd;
        if (lowestTime > 0.0) {
            h.m_dEnd = lowestTime;
            start = lowestTime;
        }
        h.m_nRight = n;
        push_back(cmpeek(start, time, n, host, -1));
        // These modes leave at once, without recalculating or sorting, so the new peak is still
        // unmeasured and last in the table.
        return true;
    }
    Recalculate();
    std::stable_sort(begin(), end(), ByRetentionTime);
    RelinkPeaks();
    return true;
}

bool CPeeksTable::SetPeakBounds(int index, double start, double end) {
    if (start > end || index < 0 || index >= GetCount()) return false;
    cmpeek& p = (*this)[static_cast<size_t>(index)];
    const int n = GetCount();
    const int left = p.m_nLeft >= 0 && p.m_nLeft < n ? p.m_nLeft : -1;
    const int right = p.m_nRight >= 0 && p.m_nRight < n ? p.m_nRight : -1;
    if (left < 0 && right < 0) {
        p.m_dStart = start;
        p.m_dEnd = end;
        if (m_pSignal) p.CalcProperties(*m_pSignal);
    } else {
        // Both limits are checked before anything is written, so a refused call changes nothing.
        // With a left neighbour from 1.0 to 2.0 min, a new start of 1.5 shortens it to 1.0 to 1.5,
        // while a start of 0.9 is refused.
        if (left >= 0 && start < (*this)[static_cast<size_t>(left)].m_dStart) return false;
        if (right >= 0 && end > (*this)[static_cast<size_t>(right)].m_dEnd) return false;
        p.m_dStart = start;
        p.m_dEnd = end;
        // Linked peaks share a bound, so the neighbour's has to move along, or the chain would get
        // a gap or an overlap.
        if (left >= 0) (*this)[static_cast<size_t>(left)].m_dEnd = start;
        if (right >= 0) (*this)[static_cast<size_t>(right)].m_dStart = end;
    }
    Recalculate();
    return true;
}

void CPeeksTable::ClearRange(double from, double to) {
    RepairLinks();
    Deletions deletions(*this);
    for (int i = GetCount() - 1; i >= 0; --i) {
        const double t = (*this)[static_cast<size_t>(i)].m_dTime;
        // The strict comparisons keep peaks exactly on either limit, and also those whose
        // retention time is not a number.
        if (from < t && t < to) deletions.Remove(i);
    }
    deletions.Finish();
}

CPeeksTable& CPeeksTable::CopyPeaksFrom(const CPeeksTable& source) {
    // Only the vector part is assigned; the signal, the marking parameters, the events and the
    // table's extra parameters stay as they are here.
    if (&source != this) std::vector<cmpeek>::operator=(source);
    return *this;
}

int CPeeksTable::FindPeakByName(const wxString& name) const {
    for (int i = 0; i < GetCount(); ++i) {
        const wxString& n = (*this)[static_cast<size_t>(i)].m_strName;
        // Unnamed peaks are skipped, so searching for an empty name gives -1 and not the first
        // unidentified peak.
        if (!n.empty() && cp1251::EqualsNoCase(n, name)) return i;
    }
    return -1;
}

int CPeeksTable::PeakAtSample(int sample) const {
    if (!m_pSignal) return -1;
    const double t = m_pSignal->GetTime(sample);
    for (int i = 0; i < GetCount(); ++i) {
        const cmpeek& p = (*this)[static_cast<size_t>(i)];
        // A sample exactly on the bound shared by two linked peaks belongs to neither of them.
        if (p.m_dStart < t && t < p.m_dEnd) return i;
    }
    return -1;
}

bool CPeeksTable::AnyPeakDopParams() const {
    return std::any_of(begin(), end(), [](const cmpeek& p) { return !p.m_dopParams.empty(); });
}

CPeakReadings CPeeksTable::Readings() const {
    CPeakReadings readings;
    readings.reserve(size());
    for (const cmpeek& p : *this) readings.push_back(p.Reading());
    return readings;
}

void CPeeksTable::CollectDopParams(cmpeek::DopParamList& params) const {
    params.clear();
    std::map<wxString, size_t> position;
    for (const cmpeek& p : *this)
        for (const cmpeek::TwinsDopParam& q : p.m_dopParams) {
            // The map remembers where each name stands in the list, so a later peak replaces the
            // value but not the place. Peaks with A=1, B=2 and then B=3 give A=1, B=3.
            const auto [it, added] = position.try_emplace(q.m_strName, params.size());
            if (added)
                params.emplace_back(q.m_strName, p.GetDopParam(q.m_strName));
            else
                params[it->second].m_strValue = p.GetDopParam(q.m_strName);
        }
}
