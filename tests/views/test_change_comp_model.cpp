#include "views/ChangeCompModel.h"

#include <gtest/gtest.h>

#include "base/StringTable.h"
#include "method/MethodSheet.h"

namespace {

// A method with components of the given names and mean retention indices.
void Components(CMethodSheet& m, const std::vector<std::pair<const char*, double>>& list) {
    for (const auto& [name, index] : list) {
        CComponent c;
        c.m_strName = U(name);
        c.m_dIndex = index;
        c.m_dRetTime = index / 100.0;
        c.m_dWindow = 2.5;
        m.m_calcPage.m_components.push_back(c);
    }
}

std::vector<int> Nearest(const CChangeCompModel& model) {
    return {model.GetNearest(0), model.GetNearest(1), model.GetNearest(2)};
}

TEST(ChangeCompModel, OffersTheThreeNearestComponents) {
    CMethodSheet m;
    Components(m, {{"A", 900}, {"B", 300}, {"C", 700}, {"D", 500}, {"E", 1e8}, {"F", 700}});
    // A peak without an index is compared as index 0: the smallest indices.
    EXPECT_EQ(Nearest(CChangeCompModel(1.0, 0.0, m)), (std::vector<int>{1, 3, 2}));
    // C and F tie at 700: C, earlier in the method, comes first.
    EXPECT_EQ(Nearest(CChangeCompModel(1.0, 690.0, m)), (std::vector<int>{2, 5, 3}));
    // Distances of 10,000,000 and more are never offered.
    CMethodSheet far;
    Components(far, {{"A", 500}, {"E", 1e8}});
    const CChangeCompModel few(1.0, 500.0, far);
    EXPECT_EQ(Nearest(few), (std::vector<int>{0, -1, -1}));
    EXPECT_EQ(few.NameText(0), "A");
    EXPECT_EQ(few.TimeText(0), "5.000");
    EXPECT_EQ(few.WindowText(0), "2.500");
    EXPECT_EQ(few.IndexText(0), "500.000000");
    EXPECT_EQ(few.NameText(1), U("Название компонента"));
    EXPECT_EQ(few.TimeText(1), "0.00");
}

TEST(ChangeCompModel, ReferenceBoxRoundsTheIndexTexts) {
    CMethodSheet m;
    Components(m, {{"A", 649.9}, {"B", 650}, {"C", 1249.5}});
    CChangeCompModel model(1.0, 600.0, m);
    model.SetReference(true);
    EXPECT_EQ(model.IndexText(0), "600");
    EXPECT_EQ(model.IndexText(1), "700");
    EXPECT_EQ(model.IndexText(2), "1200");
    model.SetReference(false);
    EXPECT_EQ(model.IndexText(0), "649.900000");
}

TEST(ChangeCompModel, OkWritesThePeakIntoTheChosenComponent) {
    CMethodSheet m;
    Components(m, {{"A", 400}, {"B", 640}, {"C", 781}});
    CChangeCompModel model(6.25, 612.0, m);
    ASSERT_EQ(Nearest(model), (std::vector<int>{1, 2, 0}));
    wxString name, window;
    model.ChooseRow(2, name, window);
    EXPECT_EQ(name, "A");
    EXPECT_EQ(window, "2.500");
    ASSERT_TRUE(model.Apply(U("Пропан"), "3"));
    const CComponent& a = *m.GetComponent(0);
    EXPECT_EQ(a.m_strName, U("Пропан"));
    EXPECT_EQ(a.m_dRetTime, 6.25);
    EXPECT_EQ(a.m_dIndex, 612.0);
    EXPECT_EQ(a.m_dWindow, 3.0);
    EXPECT_EQ(m.GetComponentCount(), 3);

    // With "Репер" and row 2 the component keeps its own index rounded as
    // the row shows it, not the peak's.
    CChangeCompModel ref(7.0, 612.0, m);
    ASSERT_EQ(Nearest(ref), (std::vector<int>{0, 1, 2}));
    ref.SetReference(true);
    EXPECT_EQ(ref.IndexText(2), "800");
    ref.ChooseRow(2, name, window);
    ASSERT_EQ(ref.GetChosenComponent(), 2);
    ASSERT_TRUE(ref.Apply("C", window));
    EXPECT_EQ(m.GetComponent(2)->m_dIndex, 800.0);
    EXPECT_EQ(m.GetComponent(2)->m_dRetTime, 7.0);
}

TEST(ChangeCompModel, OkAddsANewComponentOrRefuses) {
    CMethodSheet m;
    Components(m, {{"A", 400}});
    CChangeCompModel model(3.5, 551.0, m);
    wxString name, window;
    // An empty row of a short method: its texts, then refusals until a window is given.
    model.ChooseRow(1, name, window);
    EXPECT_EQ(model.GetChosenComponent(), -1);
    EXPECT_FALSE(model.Apply(name, window));
    model.ChooseNew(name, window);
    EXPECT_EQ(name, "");
    EXPECT_EQ(window, "1");
    EXPECT_EQ(model.GetChosenRow(), 1);  // stays
    EXPECT_FALSE(model.Apply("", "1"));
    EXPECT_FALSE(model.Apply("B", "abc"));
    EXPECT_FALSE(model.Apply("B", "0.0"));
    EXPECT_EQ(m.GetComponentCount(), 1);
    model.SetReference(true);
    ASSERT_TRUE(model.Apply("B", "1,5"));  // read as the C library reads it: 1
    ASSERT_EQ(m.GetComponentCount(), 2);
    const CComponent& b = *m.GetComponent(1);
    EXPECT_EQ(b.m_strName, "B");
    EXPECT_EQ(b.m_dRetTime, 3.5);
    EXPECT_EQ(b.m_dIndex, 600.0);
    EXPECT_EQ(b.m_dWindow, 1.0);
    // A name the method has (in another case) is found, not added.
    ASSERT_TRUE(model.Apply("a", "2"));
    EXPECT_EQ(m.GetComponentCount(), 2);
    EXPECT_EQ(m.GetComponent(0)->m_dRetTime, 3.5);
}

}  // namespace
