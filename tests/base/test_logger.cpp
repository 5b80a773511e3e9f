#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "base/Cp1251.h"
#include "base/Logger.h"
#include "base/Version.h"
#include "helpers/TempDir.h"
#include "helpers/TestLog.h"

namespace fs = std::filesystem;

namespace {

std::string Cp(const char* utf8) { return cp1251::Encode(wxString::FromUTF8(utf8)); }

// Splits the log at its line breaks; the first (empty) line is dropped.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (true) {
        const size_t next = text.find("\r\n", pos);
        lines.push_back(text.substr(pos, next == std::string::npos ? std::string::npos : next - pos));
        if (next == std::string::npos) break;
        pos = next + 2;
    }
    if (!lines.empty() && lines.front().empty()) lines.erase(lines.begin());
    return lines;
}

// A log file of about size bytes made of numbered lines "line N ...\r\n",
// written in big blocks; the first hole bytes are a sparse hole.
void MakeLog(const fs::path& path, uint64_t size, uint64_t hole = 0) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(hole)), 0);
    ASSERT_EQ(::lseek(fd, static_cast<off_t>(hole), SEEK_SET), static_cast<off_t>(hole));
    std::string block;
    uint64_t written = hole;
    for (int n = 0; written < size; ++n) {
        std::string line = "line " + std::to_string(n) + " " + std::string(40 + n % 37, 'x') + "\r\n";
        if (written + block.size() + line.size() > size) line = std::string(size - written - block.size(), 'y');
        block += line;
        if (block.size() >= (1 << 20) || written + block.size() >= size) {
            ASSERT_EQ(::write(fd, block.data(), block.size()), static_cast<ssize_t>(block.size()));
            written += block.size();
            block.clear();
        }
    }
    ::close(fd);
}

}  // namespace

TEST(Logger, LinesHaveTheirFormatInCodePage1251AndStartAndStopLines) {
    TempDir dir;
    CTestLog t(dir);
    t.wordsChecked = false;  // the log's own tests write texts of their own
    t.log.Printf("before the start: dropped");
    t.log.Start();
    EXPECT_EQ(t.log.GetPath(), dir.File("Talvero.log"));
    t.now = LocalTimeOf(2025, 12, 31, 23, 59, 58);
    t.log.Printf("! Прибор %d: %s %.2f", 2, "ошибка", 1.5);
    t.log.Write(" и продолжение %s", "строки");
    t.log.Stop();
    t.log.Printf("after the stop: dropped");
    EXPECT_TRUE(t.log.GetPath().empty());

    const std::string text = t.Text();
    ASSERT_EQ(text.substr(0, 2), "\r\n");  // the file begins with an empty line
    EXPECT_NE(text.substr(text.size() - 2), "\r\n");
    // The build date in Russian, as the About box has it: "от 17 декабря 2026".
    const std::string start = Cp(". Программа запущена - версия ") + cp1251::Encode(GetProgramVersionNumber()) +
                              Cp(" от ") + cp1251::Encode(FormatBuildDateRu(GetBuildDateText()).Trim(false));
    const std::string want = "\r\n05/03/2024 14:07:09 " + start +                         //
                             "\r\n31/12/2025 23:59:58 " + Cp("! Прибор 2: ошибка 1.50 и продолжение строки") +  //
                             "\r\n31/12/2025 23:59:58 " + Cp(". Программа остановлена") + "\r\n" +
                             std::string(49, '-');
    EXPECT_EQ(text, want);
    EXPECT_EQ(text.find(Cp("Версия")), std::string::npos);  // the word once, not "версия Версия: 1.0.0"
    EXPECT_EQ(text.find(Cp(" от  ")), std::string::npos);  // a day of one digit without its blank
    EXPECT_EQ(text.find("dropped"), std::string::npos);
}

TEST(Logger, EightThreadsNeverInterleaveWithinALine) {
    TempDir dir;
    CTestLog t(dir);
    t.wordsChecked = false;
    t.log.Start();
    constexpr int kThreads = 8, kLines = 300;
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&t, i] {
            for (int n = 0; n < kLines; ++n)
                t.log.Printf("- поток %d строка %d %s конец", i, n, std::string(static_cast<size_t>(n % 50), 'a' + i).c_str());
        });
    for (auto& th : threads) th.join();

    const std::regex line(R"(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d - (\S+) (\d) (\S+) (\d+) ([a-h]*) (\S+))");
    std::vector<std::vector<bool>> seen(kThreads, std::vector<bool>(kLines, false));
    const std::vector<std::string> lines = Lines(t.Text());
    ASSERT_EQ(lines.size(), 1u + kThreads * kLines);  // and the start line
    for (size_t i = 1; i < lines.size(); ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines[i], m, line)) << lines[i];
        const int th = std::stoi(m[2]), n = std::stoi(m[4]);
        EXPECT_EQ(m[1].str(), Cp("поток"));
        EXPECT_EQ(m[6].str(), Cp("конец"));
        EXPECT_EQ(m[5].str(), std::string(static_cast<size_t>(n % 50), static_cast<char>('a' + th)));
        EXPECT_FALSE(seen[th][n]);
        seen[th][n] = true;
    }
}

TEST(Logger, TrimsToTheLastBytesFromALineStart) {
    TempDir dir;
    CTestLog t(dir, 4000, 2000);
    t.wordsChecked = false;
    const fs::path log = dir.Path() / "Talvero.log";
    t.log.Start();
    // An entry is "\r\n", the 19-character time stamp, a blank and the text.
    MakeLog(log, 3978);
    t.log.Printf("%s", "");  // exactly 4000 bytes: kept whole
    EXPECT_EQ(fs::file_size(log), 4000u);

    MakeLog(log, 3978);
    t.log.Printf("x");  // one byte more trims
    const std::string trimmed = t.Text();
    EXPECT_GE(trimmed.size(), 1999u);
    EXPECT_LT(trimmed.size(), 2100u);
    EXPECT_EQ(trimmed.substr(0, 5), "line ");  // a line start
    EXPECT_EQ(trimmed.substr(trimmed.size() - 23), "\r\n05/03/2024 14:07:09 x");
    EXPECT_FALSE(fs::exists(dir.Path() / "Talvero.lo1"));

    // A tail without any line feed is cut at its byte count.
    std::ofstream(log, std::ios::trunc) << std::string(3990, 'q');
    t.log.Printf("abc");
    EXPECT_EQ(fs::file_size(log), 2000u);
}

TEST(Logger, AFailedTrimLosesNothing) {
    TempDir dir;
    CTestLog t(dir, 4000, 2000);
    t.wordsChecked = false;
    const fs::path log = dir.Path() / "Talvero.log";
    t.log.Start();
    MakeLog(log, 5000);
    // The temporary file cannot be made: a folder holds its name.
    fs::create_directories(dir.Path() / "Talvero.lo1" / "busy");
    const std::string before = t.Text();
    t.log.Printf("first");
    t.log.Printf("second");
    EXPECT_EQ(t.Text(), before + "\r\n05/03/2024 14:07:09 first\r\n05/03/2024 14:07:09 second");
    // Once the way is free again, the next entry trims.
    fs::remove_all(dir.Path() / "Talvero.lo1");
    t.log.Printf("third");
    EXPECT_LT(fs::file_size(log), 2200u);
    EXPECT_EQ(t.Text().substr(t.Text().size() - 5), "third");
}

TEST(Logger, EditionWithoutNotificationsArchivesByMonth) {
    TempDir dir;
    CTestLog t(dir, 4000, 2000, 1500);
    t.wordsChecked = false;
    t.specialVersion = 2;
    const fs::path log = dir.Path() / "Talvero.log";
    t.log.Start();
    MakeLog(log, 1500 - 22);
    t.log.Printf("%s", "");  // exactly 1500: stays
    EXPECT_TRUE(fs::exists(log));
    t.log.Printf("a");  // 1523: set aside as 202403.log
    EXPECT_FALSE(fs::exists(log));
    EXPECT_EQ(fs::file_size(dir.Path() / "202403.log"), 1523u);

    // Taken names get 1, 2, ... before ".log"; folders count as taken.
    fs::create_directory(dir.Path() / "2024031.log");
    MakeLog(log, 6000);  // far above the trimming size: never trimmed in this edition
    t.log.Printf("b");
    EXPECT_EQ(fs::file_size(dir.Path() / "2024032.log"), 6023u);
    t.log.Printf("c");  // a new log
    EXPECT_EQ(t.Text(), "\r\n05/03/2024 14:07:09 c");
}

TEST(Logger, RealSizeTrimAbove40000000Bytes) {
    TempDir dir;
    CTestLog t(dir);  // the real limits
    t.wordsChecked = false;
    const fs::path log = dir.Path() / "Talvero.log";
    t.log.Start();
    MakeLog(log, 40000000 - 10, 19000000);  // the head is a sparse hole
    t.log.Printf("%s", "the entry that crosses the limit");
    const uint64_t size = fs::file_size(log);
    EXPECT_GT(size, 20000000u);
    EXPECT_LT(size, 20000200u);
    const int fd = ::open(log.c_str(), O_RDONLY);
    char head[5] = {};
    ASSERT_EQ(::read(fd, head, 5), 5);
    ::close(fd);
    EXPECT_EQ(std::string(head, 5), "line ");
    EXPECT_FALSE(fs::exists(dir.Path() / "Talvero.lo1"));
}
