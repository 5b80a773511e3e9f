#include <gtest/gtest.h>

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
