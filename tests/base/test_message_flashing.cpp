/*
 * Checks that MessageFlashing sends each added message to the log, marked by its type, while its
 * own list holds just the newest messages of types 5 to 7. Both tests start a test log in a
 * temporary folder before adding messages, then compare GetItems with the log's text.
 */
#include <gtest/gtest.h>

#include <thread>

#include "base/Cp1251.h"
#include "base/MessageFlashing.h"
#include "helpers/TempDir.h"
#include "helpers/TestLog.h"

TEST(MessageFlashing, KeepsTheLatestWarningsAndErrorsAndLogsEverything) {
    TempDir dir;
    CTestLog t(dir);
    t.wordsChecked = false;  // the log's own tests write texts of their own
    t.log.Start();
    const size_t startLength = t.Text().size();
    // The list ends up one short of the limit given here: with 50, adding message 50 drops message
    // 1.
    MessageFlashing messages(50, &t.log);
    for (int i = 1; i <= 50; ++i) messages.AddMessage(6, wxString::Format(wxString::FromUTF8("Прибор 2: ошибка %d"), i));
    std::vector<MessageFlashing::MessageItem> items = messages.GetItems();
    ASSERT_EQ(items.size(), 49u);  // the first of fifty is gone
    EXPECT_EQ(items.front().text, wxString::FromUTF8("Прибор 2: ошибка 2"));
    EXPECT_EQ(items.back().text, wxString::FromUTF8("Прибор 2: ошибка 50"));
    EXPECT_EQ(items.back().type, 6);
    EXPECT_TRUE(items.back().time.IsValid());

    // Marker and whether the type is kept, by type.
    struct Case {
        int type;
        const char* marker;
        bool kept;
    };
    const Case cases[] = {{0, " ", false}, {1, "t", false}, {2, "#", false}, {3, "-", false},
                          {4, " ", false}, {5, "*", true},  {6, "!", true},  {7, " ", true}};
    messages.Clear();
    EXPECT_TRUE(messages.GetItems().empty());
    std::string expectLog;
    for (const Case& c : cases) {
        messages.AddMessage(c.type, wxString::Format("type %d", c.type));
        EXPECT_EQ(MessageFlashing::GetTypeMarker(c.type), c.marker);
        // For type 5 this gives "05/03/2024 14:07:09 * type 5".
        expectLog += std::string("\r\n05/03/2024 14:07:09 ") + c.marker + " type " + std::to_string(c.type);
        const auto kept = messages.GetItems();
        EXPECT_EQ(!kept.empty() && kept.back().type == c.type, c.kept) << c.type;
    }
    EXPECT_EQ(messages.GetItems().size(), 3u);
    const std::string log = t.Text();
    EXPECT_EQ(log.substr(log.size() - expectLog.size()), expectLog);
    // Message 1 has left the list but must stay in the log. The closing line break belongs to the
    // next entry and keeps "ошибка 10" from matching.
    EXPECT_NE(log.find(cp1251::Encode(wxString::FromUTF8("\r\n05/03/2024 14:07:09 ! Прибор 2: ошибка 1\r\n"))),
              std::string::npos);
    EXPECT_GT(log.size(), startLength);
}

TEST(MessageFlashing, ThreadsAddAtOnce) {
    TempDir dir;
    CTestLog t(dir);
    t.wordsChecked = false;
    t.log.Start();
    MessageFlashing messages(50, &t.log);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&messages, i] {
            // The types alternate between 5 and 6, both kept, so the list is sure to fill up.
            for (int n = 0; n < 200; ++n) messages.AddMessage(5 + n % 2, wxString::Format("%d/%d", i, n));
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(messages.GetItems().size(), 49u);
    const std::string log = t.Text();
    // Each entry begins with one line break: one for the start line and 4 * 200 for the messages.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1 + 800);
}
