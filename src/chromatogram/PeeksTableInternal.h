// Helpers of the peak table's own operations.
//
// Deletions: removing several peaks in one pass. Each removal acts as DeletePeak does at
// that moment (a linked neighbour takes over the span unless the bounds are
// kept, and the neighbours are linked to each other), but indices stay those
// of the table as it was until Finish compacts it, remaps the links and sets
// every number to its index. The table's links must be consistent
// (RepairLinks) before the first removal.
#pragma once
#include <cmath>
#include <vector>

#include "chromatogram/Lattice.h"
#include "chromatogram/PeeksTable.h"

class CPeeksTable::Deletions {
public:
    explicit Deletions(CPeeksTable& table) : m_table(table), m_dead(table.size(), 0) {}

    bool IsDeleted(int id) const { return m_dead[static_cast<size_t>(id)] != 0; }

    // DeletePeak's removal of peak id.
    void Delete(int id, bool keepBounds) {
        cmpeek& peak = m_table[static_cast<size_t>(id)];
        const int left = Valid(peak.m_nLeft), right = Valid(peak.m_nRight);
        if (!keepBounds) {
            if (left >= 0 && right >= 0)
                m_table[static_cast<size_t>(left)].m_dEnd = m_table[static_cast<size_t>(right)].m_dStart;
            else if (left >= 0)
                m_table[static_cast<size_t>(left)].m_dEnd = peak.m_dEnd;
            else if (right >= 0)
                m_table[static_cast<size_t>(right)].m_dStart = peak.m_dStart;
        }
        if (left >= 0) m_table[static_cast<size_t>(left)].m_nRight = right;
        if (right >= 0) m_table[static_cast<size_t>(right)].m_nLeft = left;
        m_dead[static_cast<size_t>(id)] = 1;
    }

    // Removal without touching the neighbours: links to the peak are cut.
    void Remove(int id) { m_dead[static_cast<size_t>(id)] = 1; }

    void Finish() {
        const size_t n = m_table.size();
        std::vector<int> newIndex(n, -1);
        int next = 0;
        for (size_t i = 0; i < n; ++i)
            if (!m_dead[i]) newIndex[i] = next++;
        auto remap = [&](int link) { return link >= 0 && static_cast<size_t>(link) < n ? newIndex[static_cast<size_t>(link)] : -1; };
        size_t out = 0;
        for (size_t i = 0; i < n; ++i) {
            if (m_dead[i]) continue;
            cmpeek& peak = m_table[i];
            peak.m_nLeft = remap(peak.m_nLeft);
            peak.m_nRight = remap(peak.m_nRight);
            peak.m_nNumber = static_cast<int>(out);
            if (out != i) m_table[out] = std::move(peak);
            ++out;
        }
        m_table.resize(out);
        m_dead.assign(out, 0);
    }

private:
    int Valid(int link) const {
        return link >= 0 && static_cast<size_t>(link) < m_table.size() && !m_dead[static_cast<size_t>(link)] ? link : -1;
    }

    CPeeksTable& m_table;
    std::vector<char> m_dead;
};

// Running sums of the signal for the chord areas of one marking or group
// resolution. Nested scopes share the sums of the outermost one; a signal
// with a sample that is not a number is summed window by window instead (the
// outermost scope leaves the sums empty, and nested ones do not try again).
class CPeeksTable::ChordSumsScope {
public:
    explicit ChordSumsScope(const CPeeksTable& table) : m_sums(table.m_chordSums) {
        if (m_sums.active || !table.HasSignal()) return;
        const std::vector<float>& v = table.m_pSignal->Samples();
        m_sums.prefix.resize(v.size() + 1);
        m_sums.prefix[0] = 0.0;
        for (size_t i = 0; i < v.size(); ++i) {
            if (!std::isfinite(v[i])) {
                m_sums.prefix.clear();
                break;
            }
            m_sums.prefix[i + 1] = m_sums.prefix[i] + v[i];
        }
        m_sums.active = m_owner = true;
    }
    ~ChordSumsScope() {
        if (!m_owner) return;
        m_sums.active = false;
        m_sums.prefix = std::vector<double>();
    }
    ChordSumsScope(const ChordSumsScope&) = delete;
    ChordSumsScope& operator=(const ChordSumsScope&) = delete;

private:
    ChordSums& m_sums;
    bool m_owner = false;
};
