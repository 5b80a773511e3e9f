// A work log in a temporary folder with a settable clock and edition, and
// small helpers to look at files, for tests.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "base/Cp1251.h"
#include "base/FileUtil.h"
#include "base/Logger.h"
#include "helpers/LatinLog.h"
#include "helpers/Patience.h"
#include "helpers/TempDir.h"

// time_t of a local date and time.
inline time_t LocalTimeOf(int year, int month, int day, int hour, int minute, int second) {
    tm t {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    return mktime(&t);
}

inline std::string ReadText(const wxString& path) {
    std::vector<uint8_t> bytes;
    ReadFileBytes(path, bytes);
    return std::string(bytes.begin(), bytes.end());
}

inline std::string ReadText(const std::filesystem::path& path) { return ReadText(wxString::FromUTF8(path.string())); }

// Waits for a file to appear; its text, or "" when it never did.
inline std::string WaitForFile(const std::filesystem::path& file) {
    return WaitUntil([&] { return std::filesystem::exists(file); }, std::chrono::milliseconds(10)) ? ReadText(file)
                                                                                                   : std::string();
}

// How often a piece of text stands in a text.
inline size_t CountOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class CTestLog {
public:
    explicit CTestLog(const TempDir& dir, uint64_t trimAbove = 40000000, uint64_t trimKeep = 20000000,
                      uint64_t archiveAbove = 15000000)
        : m_dir(dir), log(Settings(dir, trimAbove, trimKeep, archiveAbove)) {}
    // What the program wrote into the log speaks Russian: a Latin word
    // that is not the program's to write fails the test that wrote it.
    ~CTestLog() {
        if (!wordsChecked) return;
        log.Stop();
        for (const std::string& word : latinwords::LatinWordsOfLog(Utf8Text()))
            ADD_FAILURE() << "a Latin word in the work log: " << word;
    }

    // The log's bytes (code page 1251).
    std::string Text() const { return ReadText(m_dir.Path() / "Talvero.log"); }
    // The log's text in UTF-8, to look for Russian lines.
    std::string Utf8Text() const { return cp1251::Decode(Text()).utf8_string(); }

    std::atomic<time_t> now{LocalTimeOf(2024, 3, 5, 14, 7, 9)};
    std::atomic<int> specialVersion{0};
    // Off for the tests of the log itself, which write texts of their own.
    bool wordsChecked = true;

private:
    CLogger::Settings Settings(const TempDir& dir, uint64_t trimAbove, uint64_t trimKeep, uint64_t archiveAbove) {
        CLogger::Settings s;
        s.folder = [&dir] { return dir.Str(); };
        s.specialVersion = [this] { return specialVersion.load(); };
        s.clock = [this] { return now.load(); };
        s.trimAbove = trimAbove;
        s.trimKeep = trimKeep;
        s.archiveAbove = archiveAbove;
        return s;
    }

    const TempDir& m_dir;

public:
    CLogger log;
};
