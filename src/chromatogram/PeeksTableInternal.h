// Helpers of the peak table's own operations.
//
// Deletions: removing several peaks in one pass. Each removal acts as DeletePeak does at
// that moment (a linked neighbour takes over the span unless the bounds are
// kept, and the neighbours are linked to each other), but indices stay those
// of the table as it was until Finish compacts it, remaps the links and sets
// every number to its index. The table's links must be consistent
// (RepairLinks) before the first removal.
#pragma once
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "chromatogram/Lattice.h"
#include "chromatogram/PeeksTable.h"
#include "chromatogram/RunningSums.h"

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
// outermost scope leaves the sums out, and nested ones do not try again).
// The thread's ring of sums is kept from one marking to the next and from
// one document to the next, so that a marking asks the system for no memory.
class CPeeksTable::ChordSumsScope {
public:
    explicit ChordSumsScope(const CPeeksTable& table);
    ~ChordSumsScope() {
        if (!m_owner) return;
        m_sums.active = false;
        m_sums.prefix = nullptr;
        if (m_buffer) m_buffer->busy = false;
    }
    ChordSumsScope(const ChordSumsScope&) = delete;
    ChordSumsScope& operator=(const ChordSumsScope&) = delete;

    struct Buffer {
        CRunningSums sums;
        bool busy = false;  // a scope of another table on this thread holds it
    };

private:
    static Buffer& ThreadBuffer() {
        thread_local Buffer buffer;
        return buffer;
    }

    ChordSums& m_sums;
    Buffer* m_buffer = nullptr;  // the thread's sums, when this scope holds them
    std::unique_ptr<CRunningSums> m_own;
    bool m_owner = false;
};

// The measures of the peaks of one marking by their bounds and baselines:
// the single-peak step and the width at half height are taken once for each.
struct CPeeksTable::MeasureCache {
    struct Key {
        uint64_t bits[4];
        bool operator==(const Key& other) const { return std::equal(bits, bits + 4, other.bits); }
    };
    struct KeyHash {
        size_t operator()(const Key& k) const {
            uint64_t h = 0x9E3779B97F4A7C15ull;
            for (uint64_t b : k.bits) h = (h ^ b) * 0x100000001B3ull + (h >> 29);
            return static_cast<size_t>(h);
        }
    };
    struct Properties {
        double height, area, time, asymmetry;
        bool asymmetryMeasured;
    };
    static Key MakeKey(double a, double b, double c, double d) {
        return Key{{std::bit_cast<uint64_t>(a), std::bit_cast<uint64_t>(b), std::bit_cast<uint64_t>(c),
                    std::bit_cast<uint64_t>(d)}};
    }
    std::unordered_map<Key, Properties, KeyHash> properties;  // by start, end and the two baselines
    std::unordered_map<Key, double, KeyHash> halfWidths;      // by start, end, retention time and height
};

// The measure cache of one marking; nested scopes use the outermost one's.
class CPeeksTable::MeasureScope {
public:
    explicit MeasureScope(const CPeeksTable& table) : m_ref(table.m_measures) {
        if (!m_ref.cache) m_ref.cache = &m_cache;
    }
    ~MeasureScope() {
        if (m_ref.cache == &m_cache) m_ref.cache = nullptr;
    }
    MeasureScope(const MeasureScope&) = delete;
    MeasureScope& operator=(const MeasureScope&) = delete;

private:
    MeasureCacheRef& m_ref;
    MeasureCache m_cache;
};
