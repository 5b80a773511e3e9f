/*
 * Checks a table of chromatogram peaks against a synthetic signal whose peak times are known, so
 * expected bounds, links and areas can be worked out by hand. The helpers build raw byte streams,
 * current or legacy, and a ready table with a linked chain; the tests load, save or edit these and
 * compare fields. Peaks refer to their neighbours by index, with -1 for none, so an insertion,
 * deletion or reordering has to rewrite the links, and much of the checking is about that. Areas
 * and left links are not stored, which is why loading tests that compare areas set a signal first.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "base/StringTable.h"
#include "base/Archive.h"
#include "base/Cp1251.h"
#include "chromatogram/Lattice.h"
#include "chromatogram/PeeksTable.h"
#include "helpers/SyntheticSignal.h"
#include "method/CompEvent.h"

namespace {


// Five Gaussian peaks at 1, 2, 3, 4 and 5 min on a flat signal of 6 min.
CLattice FivePeaks() {
    SyntheticSignal g;
    // 600 samples over 6 min make 0.01 min per sample; the sample lookups further down rely on it,
    // for example sample 300 for 3.0 min.
    g.samples = 600;
    for (int i = 1; i <= 5; ++i) g.peaks.push_back({double(i), 10.0 * i, 0.05});
    return g.Make();
}

// A "Table" stream of the given version with the peaks' stored fields.
struct StoredPeak {
    double start, end, conc;
    const char* name;
    int right;
};
// Builds the stream by hand rather than with SaveToStream, so that it can carry wrong links,
// counts and versions. A negative count writes the true number of peaks; another value is written
// as given, even if it disagrees with the records. No parameter lists are written, so records are
// complete only up to version 2.
std::vector<uint8_t> Stream(int version, const std::vector<StoredPeak>& peaks, int count = -1) {
    CArchive ar;
    ar.WriteDword(CPeeksTable::kSignature1);
    ar.WriteDword(CPeeksTable::kSignature2);
    ar.WriteInt(version);
    ar.WriteInt(count < 0 ? static_cast<int>(peaks.size()) : count);
    for (const StoredPeak& p : peaks) {
        ar << p.start << p.end << p.conc << U(p.name);
        ar.WriteInt(p.right);
        if (version >= 2) ar.WriteInt(0);
    }
    return ar.TakeBytes();
}

// Lays out one headerless record: end before start, then the concentration, 32 bytes of name and
// the right link at offset 56. The name gets no terminator here, so a caller with a shorter name
// must put the zero byte in it.
void PutLegacyBlock(std::vector<uint8_t>& out, double end, double start, double conc, const std::string& name, int right) {
    uint8_t block[CPeeksTable::kLegacyBlockSize];
    // The filler is non-zero so that a reader taking unset bytes for a field or for the end of the
    // name would show up in the results.
    std::memset(block, 0xCC, sizeof block);
    std::memcpy(block, &end, 8);
    std::memcpy(block + 8, &start, 8);
    std::memcpy(block + 16, &conc, 8);
    std::memcpy(block + 24, name.data(), std::min<size_t>(name.size(), 32));
    std::memcpy(block + 56, &right, 4);
    out.insert(out.end(), block, block + sizeof block);
}

std::vector<int> Rights(const CPeeksTable& t) {
    std::vector<int> r;
    for (const cmpeek& p : t) r.push_back(p.m_nRight);
    return r;
}
std::vector<int> Lefts(const CPeeksTable& t) {
    std::vector<int> r;
    for (const cmpeek& p : t) r.push_back(p.m_nLeft);
    return r;
}

// A table on FivePeaks with its five peaks, the middle three linked in a chain.
struct Chain {
    // Declared before the table because the table is given its address: members are destroyed in
    // reverse order, so the signal outlives the table.
    CLattice signal = FivePeaks();
    CPeeksTable table;
    Chain() {
        table.SetSignal(&signal);
        // Gives 0.7-1.3, 1.7-2.3, 2.7-3.3, 3.7-4.3 and 4.7-5.3 at indexes 0 to 4.
        for (int i = 1; i <= 5; ++i) table.AddPeak(i - 0.3, i + 0.3, false, 0);
        // Moves only the starts, so the chain becomes 1.3-2.3, 2.3-3.3 and 3.3-4.3. Peak 0 touches
        // peak 1 at 1.3 but is not linked to it, which lets tests tell a link from a mere shared
        // bound.
        for (int i : {1, 2, 3}) table[i].m_dStart = table[i - 1].m_dEnd;  // shared bounds 1.3 .. 4.3
        table[1].m_nRight = 2, table[2].m_nLeft = 1, table[2].m_nRight = 3, table[3].m_nLeft = 2;
        // The bounds above were written straight into the records, so the measured values have to
        // be made again before a test compares them.
        table.Recalculate();
    }
};

}  // namespace

TEST(Peek, RecordOperations) {
    // The bounds are passed in reverse to show that the constructor puts them in order.
    const cmpeek p(3.0, 2.0, 7, -1, -1);
    EXPECT_EQ(p.m_dStart, 2.0);
    EXPECT_EQ(p.m_dEnd, 3.0);
    EXPECT_EQ(p.m_nNumber, 7);
    EXPECT_TRUE(p.IsEmpty());
    EXPECT_DOUBLE_EQ(p.GetWidth(), 1.0);

    struct Case {
        double a, b;
        bool overlaps;
        int edge;
    };
    // Both ends count as inside, so a range that only touches the peak at 2.0 or 3.0 overlaps it.
    // The edge is 1 for the start, 2 for the end and 0 for neither; 1.0-4.0 holds both and the
    // start wins.
    for (const Case& c : {Case{2.5, 2.6, true, 0}, Case{1.0, 2.0, true, 1}, Case{3.0, 4.0, true, 2},
                          Case{1.0, 4.0, true, 1}, Case{3.1, 4.0, false, 0}, Case{0.0, 1.9, false, 0}}) {
        EXPECT_EQ(p.Overlaps(c.a, c.b), c.overlaps) << c.a << " " << c.b;
        EXPECT_EQ(p.EdgeInside(c.a, c.b), c.edge) << c.a << " " << c.b;
    }

    cmpeek q;
    q.SetDopParam("", "x");
    EXPECT_TRUE(q.m_dopParams.empty());
    q.SetDopParam(U("Индекс"), "812.5");
    q.SetDopParam("note", "a");
    // Names are case-sensitive: this adds a third entry, while the next call replaces the value of
    // the existing "note".
    q.SetDopParam("NOTE", "b");
    q.SetDopParam("note", "c");
    ASSERT_EQ(q.m_dopParams.size(), 3u);
    EXPECT_EQ(q.GetDopParam("note"), "c");
    EXPECT_EQ(q.GetDopParamValue("NOTE"), "b");
    EXPECT_EQ(q.GetDopParam("none"), "");
    EXPECT_DOUBLE_EQ(q.GetIndex(), 812.5);
    // Goes round SetDopParam, which would replace the value, to get two entries of one name; the
    // removal must take both.
    q.m_dopParams.emplace_back("note", "again");
    q.RemoveDopParam("note");
    EXPECT_FALSE(q.ContainsDopParam("note"));
    EXPECT_TRUE(q.ContainsDopParam("NOTE"));
    q.SetDopParam(U("Индекс"), U("нет"));
    EXPECT_EQ(q.GetIndex(), 0.0);

    const cmpeek::TwinsDopParam d;
    EXPECT_EQ(d.m_strName, "noname");
    EXPECT_EQ(d.m_strValue, "novalue");

    q.m_dArea = 2.0;
    // With an area of 2, the argument 3 marks a rider and the equal argument 2 takes the mark off,
    // so one call both sets and clears the flag.
    q.SetRiderFlag(3.0);
    EXPECT_TRUE(q.IsRider());
    q.SetRiderFlag(2.0);
    EXPECT_FALSE(q.IsRider());
}

TEST(PeeksTableStream, ShortStreamEmptiesTheTable) {
    Chain c;
    // Seven bytes cannot hold even the two four-byte signatures. The load does not throw, but the
    // peaks already in the table must go.
    c.table.LoadFromStream(std::vector<uint8_t>(7, 0x11));
    EXPECT_TRUE(c.table.empty());
}

TEST(PeeksTableStream, LegacyBlocks) {
    std::vector<uint8_t> bytes;
    // The first name ends at its zero byte and the junk after it must not be read; the second
    // fills all 32 bytes and has no terminator at all.
    PutLegacyBlock(bytes, 2.5, 2.0, 1.5, cp1251::Encode(U("Метан")) + std::string("\0junk", 5), 1);
    PutLegacyBlock(bytes, 4.5, 4.0, 0.0, std::string(32, 'A'), -1);
    ASSERT_EQ(bytes.size(), 224u);
    CLattice signal = FivePeaks();
    CPeeksTable t;
    t.SetSignal(&signal);
    t.LoadFromStream(bytes);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].m_strName, U("Метан"));
    EXPECT_EQ(t[1].m_strName, wxString(32, 'A'));
    EXPECT_EQ(t[0].m_dStart, 2.0);
    EXPECT_EQ(t[0].m_dEnd, 2.5);
    EXPECT_EQ(t[0].m_dConc, 1.5);
    EXPECT_EQ(t[0].m_nReference, 0);
    EXPECT_EQ(t[1].m_nReference, 0);
    EXPECT_EQ(Rights(t), (std::vector<int>{1, -1}));
    // The block holds only right links, so the left ones are derived: peak 0 names 1 on its right,
    // hence peak 1 gets 0 on its left.
    EXPECT_EQ(Lefts(t), (std::vector<int>{-1, 0}));
    EXPECT_GT(t[0].m_dArea, 0.0);  // recalculated on the signal
    EXPECT_NEAR(t[1].m_dTime, 4.0, 0.02);
}

TEST(PeeksTableStream, VersionTwoUntilAParameterAppears) {
    Chain c;
    c.table[0].m_strName = U("Этан");
    c.table[0].m_dConc = 12.5;
    c.table[3].m_nReference = 1;
    std::vector<uint8_t> v2 = c.table.SaveToStream();
    // Header, then per peak three doubles, a name, the right link and the reference flag only.
    size_t expected = 16;
    // 24 bytes for the doubles, one for the name's length, the name in its one-byte code page, and
    // two four-byte integers. The size must come from the encoded name, as the UTF-8 form of a
    // Cyrillic name is longer.
    for (const cmpeek& p : c.table) expected += 24 + 1 + cp1251::Encode(p.m_strName).size() + 8;
    EXPECT_EQ(v2.size(), expected);
    // Byte 8 is the low byte of the version, right after the two signatures.
    EXPECT_EQ(v2[8], 2);

    // One parameter on one peak is enough to raise the version of the whole stream, and then the
    // other peaks carry a zero count too.
    c.table[4].SetDopParam(U("Индекс"), "700");
    const std::vector<uint8_t> v4 = c.table.SaveToStream();
    EXPECT_EQ(v4[8], 4);
    EXPECT_EQ(v4.size(), expected + 5 * 4 + 4 + (1 + 6 + 1 + 3));  // a count per peak, the table's, one pair

    CPeeksTable back;
    // The areas compared below are not in the stream; they match only because this table measures
    // on the same signal.
    back.SetSignal(&c.signal);
    back.LoadFromStream(v4);
    ASSERT_EQ(back.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(back[i].m_dStart, c.table[i].m_dStart);
        EXPECT_EQ(back[i].m_dEnd, c.table[i].m_dEnd);
        EXPECT_EQ(back[i].m_nRight, c.table[i].m_nRight);
        EXPECT_EQ(back[i].m_nLeft, c.table[i].m_nLeft);
        EXPECT_EQ(back[i].m_nNumber, static_cast<int>(i));
        EXPECT_DOUBLE_EQ(back[i].m_dArea, c.table[i].m_dArea);
    }
    EXPECT_EQ(back[0].m_strName, U("Этан"));
    EXPECT_EQ(back[0].m_dConc, 12.5);
    EXPECT_EQ(back[3].m_nReference, 1);
    EXPECT_EQ(back[4].GetDopParam(U("Индекс")), "700");
}

TEST(PeeksTableStream, VersionThreeDropsEmptyAndRepeatedNamesFourKeepsThem) {
    for (int version : {3, 4}) {
        CArchive ar;
        ar.WriteDword(CPeeksTable::kSignature1);
        ar.WriteDword(CPeeksTable::kSignature2);
        ar.WriteInt(version);
        ar.WriteInt(1);
        ar << 1.0 << 2.0 << 0.0 << wxString("X");
        ar.WriteInt(-1);
        ar.WriteInt(0);
        // The peak's own list: a count, then name and value pairs. Of the two "a" entries version
        // 3 keeps the first, and version 4 keeps both but a lookup still finds the first, so "1"
        // is expected either way.
        ar.WriteInt(3);
        ar << wxString("a") << wxString("1") << wxString("") << wxString("2") << wxString("a") << wxString("3");
        // The table's own list follows the last peak, in the same form.
        ar.WriteInt(2);
        ar << wxString("t") << wxString("1") << wxString("t") << wxString("2");
        CPeeksTable t;
        t.LoadFromStream(ar.TakeBytes());
        ASSERT_EQ(t.size(), 1u);
        EXPECT_EQ(t[0].m_dopParams.size(), version == 3 ? 1u : 3u) << version;
        EXPECT_EQ(t[0].GetDopParam("a"), "1");
        EXPECT_EQ(t.m_tableParams.size(), version == 3 ? 1u : 2u);
        // What was read is written back as it came.
        if (version == 4) {
            CPeeksTable again;
            again.LoadFromStream(t.SaveToStream());
            EXPECT_EQ(again[0].m_dopParams.size(), 3u);
            EXPECT_EQ(again.m_tableParams.size(), 2u);
        }
    }
}

TEST(PeeksTableStream, DamagedStreams) {
    // A version above 4.
    EXPECT_THROW(CPeeksTable().LoadFromStream(Stream(5, {})), CArchiveException);
    // A count far beyond the bytes: refused before anything is allocated.
    EXPECT_THROW(CPeeksTable().LoadFromStream(Stream(2, {{1, 2, 0, "a", -1}}, 0x7FFFFFFF)), CArchiveException);
    // Cut inside the second record: the first peak stays.
    std::vector<uint8_t> bytes = Stream(2, {{1, 2, 0, "a", 1}, {3, 4, 0, "b", -1}});
    // A record ends with the right link and the reference flag, four bytes each, so losing six
    // bytes leaves the second record with half a link.
    bytes.resize(bytes.size() - 6);
    CPeeksTable t;
    EXPECT_THROW(t.LoadFromStream(bytes), CArchiveException);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].m_strName, "a");
    EXPECT_EQ(t[0].m_nRight, -1);  // its neighbour was never read
}

// Right links of a damaged file: out of range (7 with five peaks), onto the
// peak itself, two peaks naming the same neighbour, and a circle. Every chain
// ends, and left and right links mirror each other.
TEST(PeeksTableStream, DamagedLinksAreRepaired) {
    CLattice signal = FivePeaks();
    struct Case {
        std::vector<int> rights, expectRights;
    };
    // Links may point backwards, as 4 to 3 does in the first case, and are kept. In the circle 0,
    // 1, 2 only the link that closes it, from 2 back to 0, is dropped.
    for (const Case& c : {Case{{7, -1, -1, -1, 3}, {-1, -1, -1, -1, 3}},  // out of range
                          Case{{0, 2, -1, 3, -1}, {-1, 2, -1, -1, -1}},    // onto itself (0, 3)
                          Case{{2, 2, -1, -1, -1}, {-1, 2, -1, -1, -1}},   // the later claim keeps it
                          Case{{1, 2, 0, -1, -1}, {1, 2, -1, -1, -1}}}) {  // a circle of three
        std::vector<StoredPeak> peaks;
        for (int i = 0; i < 5; ++i) peaks.push_back({i + 0.7, i + 1.3, 0, "", c.rights[static_cast<size_t>(i)]});
        CPeeksTable t;
        t.SetSignal(&signal);
        t.LoadFromStream(Stream(2, peaks));
        EXPECT_EQ(Rights(t), c.expectRights);
        for (int i = 0; i < 5; ++i) {
            if (t[i].m_nRight >= 0) {
                EXPECT_EQ(t[t[i].m_nRight].m_nLeft, i);
            }
        }
    }
}

TEST(PeeksTable, FindPeakByNameIgnoresCase) {
    CPeeksTable t;
    t.resize(3);
    t[1].m_strName = U("Метан");
    t[2].m_strName = U("метан");
    // Both peaks 1 and 2 match when case is ignored; the lower index is returned.
    EXPECT_EQ(t.FindPeakByName(U("МЕТАН")), 1);
    EXPECT_EQ(t.FindPeakByName(""), -1);
    EXPECT_EQ(t.FindPeakByName(U("Этан")), -1);
}

TEST(PeeksTable, DeleteMiddleOfChainJoinsItsNeighbours) {
    Chain c;
    c.table.DeletePeak(2, true, false);
    ASSERT_EQ(c.table.size(), 4u);
    EXPECT_DOUBLE_EQ(c.table[1].m_dEnd, 3.3);  // the first takes over up to the third's start
    // The former peak 3 has moved down to index 2, so the joined link names its new place.
    EXPECT_EQ(c.table[1].m_nRight, 2);
    EXPECT_EQ(c.table[2].m_nLeft, 1);
    EXPECT_DOUBLE_EQ(c.table[2].m_dStart, 3.3);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(c.table[i].m_nNumber, i);

    Chain keep;
    // With the two flags the other way round the left neighbour keeps its end at 2.3, yet the
    // chain is still joined.
    keep.table.DeletePeak(2, false, true);
    EXPECT_DOUBLE_EQ(keep.table[1].m_dEnd, 2.3);
    EXPECT_EQ(keep.table[1].m_nRight, 2);
}

TEST(PeeksTable, SetPeakBounds) {
    Chain c;
    const std::vector<double> before{c.table[1].m_dStart, c.table[1].m_dEnd, c.table[2].m_dStart, c.table[2].m_dEnd};
    EXPECT_FALSE(c.table.SetPeakBounds(2, 1.2, 2.4));  // before the left neighbour's start
    // Reversed bounds are refused here, whereas the record's constructor swaps them. A refusal
    // must leave the neighbour's shared bound alone as well, hence the comparison of both peaks.
    EXPECT_FALSE(c.table.SetPeakBounds(2, 2.8, 2.6));
    EXPECT_EQ(before, (std::vector<double>{c.table[1].m_dStart, c.table[1].m_dEnd, c.table[2].m_dStart, c.table[2].m_dEnd}));
    // The peak was 2.3-3.3; both linked neighbours follow its new bounds, so the chain keeps no
    // gap or overlap.
    EXPECT_TRUE(c.table.SetPeakBounds(2, 2.6, 3.5));
    EXPECT_DOUBLE_EQ(c.table[1].m_dEnd, 2.6);
    EXPECT_DOUBLE_EQ(c.table[3].m_dStart, 3.5);
    EXPECT_TRUE(c.table.SetPeakBounds(0, 0.8, 1.2));  // unlinked: just moved and measured
    EXPECT_DOUBLE_EQ(c.table[0].m_dBaseStart, c.signal.ValueAt(0.8));
}

TEST(PeeksTable, AddAdjacentPeak) {
    Chain c;
    // The last argument picks the side: 2 adds on the right, from the peak's end to the given
    // time, and 1 on the left, from the given time to the peak's start. Index 9 in the next call
    // names no peak.
    EXPECT_FALSE(c.table.AddAdjacentPeak(4, 5.2, 2));  // before the peak's end
    EXPECT_FALSE(c.table.AddAdjacentPeak(9, 9.0, 2));
    EXPECT_TRUE(c.table.AddAdjacentPeak(4, 5.6, 2));
    ASSERT_EQ(c.table.size(), 6u);
    EXPECT_DOUBLE_EQ(c.table[5].m_dStart, 5.3);
    EXPECT_EQ(c.table[4].m_nRight, 5);
    EXPECT_EQ(c.table[5].m_nLeft, 4);
    EXPECT_FALSE(c.table.AddAdjacentPeak(0, 0.8, 1));  // not before the start
    EXPECT_TRUE(c.table.AddAdjacentPeak(0, 0.2, 1));
    EXPECT_DOUBLE_EQ(c.table[0].m_dStart, 0.2);  // sorted first
    EXPECT_DOUBLE_EQ(c.table[0].m_dEnd, 0.7);
    EXPECT_EQ(c.table[0].m_nRight, 1);
    EXPECT_EQ(c.table[1].m_nLeft, 0);

    // After the last main peak: the riders behind it are passed and the new
    // peak starts at the lowest of their baseline levels.
    Chain r;
    r.table[4].m_nFlags |= cmpeek::FlagRider;
    // The rider spans 4.7-5.3 and its lower level, -1.0, is at its start, so the new peak begins
    // at 4.7. The last main peak, index 3, is stretched from 4.3 to meet it, and the link between
    // 3 and 5 skips the rider.
    r.table[4].m_dBaseStart = -1.0;
    r.table[4].m_dBaseEnd = 0.5;
    EXPECT_TRUE(r.table.AddAdjacentPeak(-1, 5.9, 3));
    ASSERT_EQ(r.table.size(), 6u);
    EXPECT_DOUBLE_EQ(r.table[3].m_dEnd, 4.7);
    EXPECT_DOUBLE_EQ(r.table[5].m_dStart, 4.7);
    EXPECT_DOUBLE_EQ(r.table[5].m_dEnd, 5.9);
    EXPECT_EQ(r.table[5].m_nLeft, 3);
    EXPECT_EQ(r.table[3].m_nRight, 5);
}

TEST(PeeksTable, RelinkFollowsNumbersAfterReordering) {
    Chain c;
    // The swapped records take their old numbers and links along. Relinking must read the old
    // numbers before it renumbers: the link from old 1 to old 2 becomes 3 to 2, and old 2 to old 3
    // becomes 2 to 1.
    std::swap(c.table[1], c.table[3]);
    c.table.RelinkPeaks();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(c.table[i].m_nNumber, i);
    EXPECT_EQ(Rights(c.table), (std::vector<int>{-1, -1, 1, 2, -1}));
    EXPECT_EQ(Lefts(c.table), (std::vector<int>{-1, 2, 3, -1, -1}));
}

TEST(PeeksTable, ClearRangeCutsTheChainsItRemovesFrom) {
    Chain c;
    // Peak 3 spans 3.3-4.3 and overlaps this range too, yet stays, so overlap alone does not
    // remove a peak. Unlike DeletePeak, the neighbours of the removed peak are left unlinked, not
    // joined.
    c.table.ClearRange(2.5, 3.5);  // the middle of the chain
    ASSERT_EQ(c.table.size(), 4u);
    EXPECT_EQ(Rights(c.table), (std::vector<int>{-1, -1, -1, -1}));
    EXPECT_EQ(Lefts(c.table), (std::vector<int>{-1, -1, -1, -1}));
    c.table.Recalculate();
    c.table.ClearRange(0, 10000);
    EXPECT_TRUE(c.table.empty());
}

TEST(PeeksTable, AddPeakSortedAndLookups) {
    Chain c;
    c.table.AddPeak(5.7, 5.5, true, cmpeek::FlagRider);
    // Sorted insertion puts this peak at the front, so the indexes of the others and the links
    // between them all go up by one.
    c.table.AddPeak(0.5, 0.6, true, 0);
    ASSERT_EQ(c.table.size(), 7u);
    EXPECT_DOUBLE_EQ(c.table[0].m_dStart, 0.5);
    EXPECT_DOUBLE_EQ(c.table[6].m_dStart, 5.5);
    EXPECT_EQ(c.table[6].m_nFlags & cmpeek::FlagRider, cmpeek::FlagRider);
    EXPECT_EQ(c.table[6].m_dConc, 0.0);
    EXPECT_EQ(c.table[3].m_nRight, 4);  // the chain moved by one
    EXPECT_EQ(c.table.PeakAtSample(300), 3);  // 3.0 min
    EXPECT_EQ(c.table.PeakAtSample(65), -1);  // 0.65 min, between peaks

    CPeeksTable copy;
    // The copy takes over the peaks but not the source's width or signal; the 7 is there to show
    // that the target's own setting survives.
    copy.m_dWidth = 7;
    copy.CopyPeaksFrom(c.table);
    EXPECT_EQ(copy.size(), 7u);
    EXPECT_EQ(copy.m_dWidth, 7);
    EXPECT_EQ(copy.GetSignal(), nullptr);
}

TEST(PeeksTable, CollectDopParams) {
    CPeeksTable t;
    EXPECT_FALSE(t.AnyPeakDopParams());
    t.resize(3);
    t[0].SetDopParam("b", "1");
    t[1].SetDopParam("a", "2");
    t[2].SetDopParam("b", "3");
    EXPECT_TRUE(t.AnyPeakDopParams());
    // The earlier entry must disappear: the list is rebuilt, not added to. Names come in order of
    // first appearance, while the value is that of the last peak having the name, so "b" ends as
    // "3".
    cmpeek::DopParamList list{{"old", "x"}};
    t.CollectDopParams(list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].m_strName, "b");
    EXPECT_EQ(list[0].m_strValue, "3");
    EXPECT_EQ(list[1].m_strName, "a");
}

TEST(PeeksTable, EventsFromTheMethod) {
    WEvents list;
    // The events are added out of time order; sorting gives 2.0, 3.0 and 5.0, and the copy is
    // keyed by that position, so kind 7 lands at key 2 with the value 10.5.
    for (auto [kind, time] : {std::pair{7, 5.0}, {0, 2.0}, {1, 3.0}}) {
        CompEvent e;
        e.m_nKind = kind;
        e.m_dTime = time;
        e.m_dValue = kind * 1.5;
        e.m_bValue = CompEvent::KindHasValue(kind);
        list.Add(e);
    }
    list.SortEvents();
    CPeeksTable t;
    // A stale entry at a key the copy does not reach; the size of 3 below shows that old events
    // are cleared first.
    t.m_events[9] = {};
    t.CopyEventsFrom(list);
    ASSERT_EQ(t.m_events.size(), 3u);
    EXPECT_EQ(t.m_events[0].m_nKind, 0);
    EXPECT_EQ(t.m_events[1].m_dTime, 3.0);
    EXPECT_EQ(t.m_events[2].m_dValue, 10.5);
    EXPECT_EQ(WEvents::GetEventName(7), U("Минимальную высота"));
    EXPECT_EQ(WEvents::GetEventName(13), "");
    EXPECT_FALSE(CompEvent::KindHasValue(3));
    EXPECT_TRUE(CompEvent::KindHasValue(10));
}
