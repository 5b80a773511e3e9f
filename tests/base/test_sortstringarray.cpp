/*
 * Checks two orders for Russian and Latin names: the array's sort, which ignores case and takes
 * digits as plain characters, and the natural comparison, which takes runs of digits as numbers.
 * The last row of the first test and the C2 to C10 entries of the second show the difference.
 */
#include <gtest/gtest.h>

#include "base/Cp1251.h"
#include "base/SortStringArray.h"

TEST(SortStringArray, SortsWithoutRegardToCaseAndKeepsEqualTextsInOrder) {
    struct Case {
        std::vector<const char*> in, out;
    };
    const Case cases[] = {
        {{}, {}},
        {{"один"}, {"один"}},
        {{"b", "A", "a"}, {"A", "a", "b"}},
        {{"яблоко", "арбуз", "Банан", "Арбуз", "ель", "БАНАН"}, {"арбуз", "Арбуз", "Банан", "БАНАН", "ель", "яблоко"}},
        {{"Толуол 2", "толуол 10", "Азот"}, {"Азот", "толуол 10", "Толуол 2"}},
    };
    for (const Case& c : cases) {
        CSortStringArray a;
        for (const char* s : c.in) a.Add(wxString::FromUTF8(s));
        a.Sort();
        ASSERT_EQ(a.GetCount(), c.out.size());
        for (size_t i = 0; i < c.out.size(); ++i) EXPECT_EQ(a[i], wxString::FromUTF8(c.out[i])) << i;
    }
}

// Names in the order a reader expects: numbers by their value wherever both
// names have one at the same place, everything else as the plain order has it.
TEST(SortStringArray, NamesWithNumbersCompareInNaturalOrder) {
    // The list is strictly ascending, and each pair is compared both ways round. C01 comes before
    // c1: the values are equal, so the leading zero decides. The two long numbers exceed 64 bits,
    // so they cannot be compared by conversion to an integer of that size.
    const std::vector<const char*> ordered = {
        "",       "C",       "C01",    "c1",     "C1a",    "C2",     "C9",     "C10",
        "C010a",  "C10b",    "C100",   "азот 7", "Азот 70", "Ст2",  "Ст2 2",  "Ст2 10",
        "Ст10",   "Т99999999999999999999", "Т100000000000000000000", "Толуол",
    };
    for (size_t i = 0; i < ordered.size(); ++i) {
        for (size_t j = 0; j < ordered.size(); ++j) {
            const wxString a = wxString::FromUTF8(ordered[i]), b = wxString::FromUTF8(ordered[j]);
            const int order = CompareNatural(a, b);
            const int want = i < j ? -1 : i > j ? 1 : 0;
            EXPECT_EQ(order < 0 ? -1 : order > 0 ? 1 : 0, want) << ordered[i] << " vs " << ordered[j];
        }
    }
    EXPECT_EQ(CompareNatural("c10", "C10"), 0);
    // Without numbers in both at one place, the plain order stands.
    for (const auto& [a, b] : std::vector<std::pair<const char*, const char*>>{
             {"a 1", "a1"}, {"a1", "ab"}, {"Б", "а"}, {"x-1", "x1"}, {"Ёж", "ель"}}) {
        const wxString sa = wxString::FromUTF8(a), sb = wxString::FromUTF8(b);
        // Only the sign of a comparison counts. Testing "less" in both directions also covers
        // equality, where both are false.
        EXPECT_EQ(CompareNatural(sa, sb) < 0, cp1251::CompareNoCase(sa, sb) < 0) << a << " vs " << b;
        EXPECT_EQ(CompareNatural(sb, sa) < 0, cp1251::CompareNoCase(sb, sa) < 0) << b << " vs " << a;
    }
}
