// The recovery file of a run: what the writer puts in it comes back whole,
// a file cut at any byte of its last second still gives the earlier points,
// a damaged block ends what is read, and a recovered run becomes a modified
// chromatogram whose recovery file goes when it is saved or closed; the
// first flush of a new file and the last of a finished run wait on the
// writer's thread alone.
#include <algorithm>
#include <gtest/gtest.h>

#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include <wx/filefn.h>

#include "base/Cp1251.h"
#include "base/Logger.h"
#include "chromatogram/ChromatogramFixture.h"
#include "chromatogram/RecoveryFile.h"
#include "helpers/Patience.h"
#include "helpers/TempDir.h"
#include "helpers/TestLog.h"

namespace {

constexpr int kSeconds = 5;
constexpr int kRate = 10;  // points per second, one block a second
constexpr double kStep = 1.0 / (kRate * 60.0);

class RecoveryFile : public ChromatogramTest {
protected:
    void SetUp() override {
        ChromatogramTest::SetUp();
        ProgrammSetup& o = GetProgrammSetup();
        m_savedTemplate = o.GetFilenameTemplate();
        m_savedFolderType = o.GetSaveFolderType();
        o.SetFilenameTemplate("{method}");
        o.SetSaveFolderType(0);
        m_passport.m_strSample = U("Проба «ночная»");
        m_passport.m_strMethod = U("Метан");
        m_passport.m_nVial = 17;
        m_passport.m_timeAnalysis = 1700000000;
        for (int i = 0; i < kSeconds * kRate; ++i) m_points.push_back(static_cast<float>(i) * 0.5f - 3.0f);
    }
    void TearDown() override {
        GetProgrammSetup().SetFilenameTemplate(m_savedTemplate);
        GetProgrammSetup().SetSaveFolderType(m_savedFolderType);
        ChromatogramTest::TearDown();
    }
    // A file of kSeconds blocks; the offsets where each block starts.
    wxString Write(std::vector<size_t>& blockStarts) {
        CRecoveryFile file;
        EXPECT_TRUE(file.Create(m_dir.File("Recovery"), m_passport, U("Метан"), kStep, kStep / 2));
        for (int s = 0; s < kSeconds; ++s) {
            blockStarts.push_back(std::filesystem::file_size(file.GetPath().utf8_string()));
            EXPECT_TRUE(file.Append(m_points.data() + s * kRate, kRate));
        }
        return file.GetPath();
    }
    static std::string Bytes(const wxString& path) {
        std::ifstream in(path.utf8_string(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    wxString Copy(const std::string& bytes) {
        const wxString path = m_dir.File("copy.rcv");
        std::ofstream(path.utf8_string(), std::ios::binary | std::ios::trunc) << bytes;
        return path;
    }

    CPassport m_passport;
    std::vector<float> m_points;
    wxString m_savedTemplate;
    int m_savedFolderType = 0;
};

TEST_F(RecoveryFile, WhatTheWriterPutsInComesBackWhole) {
    std::vector<size_t> starts;
    const wxString path = Write(starts);
    CRecoveredRun run;
    ASSERT_TRUE(ReadRecoveryFile(path, run));
    EXPECT_EQ(run.path, path);
    EXPECT_EQ(run.points, m_points);
    EXPECT_EQ(run.method, U("Метан"));
    EXPECT_DOUBLE_EQ(run.step, kStep);
    EXPECT_DOUBLE_EQ(run.origin, kStep / 2);
    EXPECT_EQ(run.passport.m_strSample, m_passport.m_strSample);
    EXPECT_EQ(run.passport.m_nVial, 17);
    EXPECT_EQ(run.passport.m_timeAnalysis, 1700000000);
}

// Texts the code page lacks, in the passport and the method's name, come
// back whole.
TEST_F(RecoveryFile, NamesBeyondTheCodePageComeBackWhole) {
    m_passport.m_strSample = U("α-пинен");
    m_passport.m_strComment = U("Jürgen: β-каротин");
    CRecoveryFile file;
    ASSERT_TRUE(file.Create(m_dir.File("Recovery"), m_passport, U("Терпены ü β"), kStep, 0.0));
    ASSERT_TRUE(file.Append(m_points.data(), kRate));
    CRecoveredRun run;
    ASSERT_TRUE(ReadRecoveryFile(file.GetPath(), run));
    EXPECT_EQ(run.method, U("Терпены ü β"));
    EXPECT_EQ(run.passport.m_strSample, U("α-пинен"));
    EXPECT_EQ(run.passport.m_strComment, U("Jürgen: β-каротин"));
    EXPECT_EQ(run.points.size(), static_cast<size_t>(kRate));
}

TEST_F(RecoveryFile, ACutAtAnyByteOfTheLastSecondKeepsTheEarlierPoints) {
    std::vector<size_t> starts;
    const std::string whole = Bytes(Write(starts));
    const std::vector<float> earlier(m_points.begin(), m_points.end() - kRate);
    for (size_t cut = starts.back(); cut < whole.size(); ++cut) {
        CRecoveredRun run;
        ASSERT_TRUE(ReadRecoveryFile(Copy(whole.substr(0, cut)), run)) << cut;
        ASSERT_EQ(run.points, earlier) << cut;
    }
    // A cut inside the head leaves nothing to read.
    for (size_t cut : {size_t{0}, size_t{7}, size_t{12}, starts.front() - 1}) {
        CRecoveredRun run;
        EXPECT_FALSE(ReadRecoveryFile(Copy(whole.substr(0, cut)), run)) << cut;
    }
}

TEST_F(RecoveryFile, ADamagedBlockEndsWhatIsRead) {
    std::vector<size_t> starts;
    const std::string whole = Bytes(Write(starts));
    struct Case {
        const char* what;
        size_t at;
        size_t points;
    };
    const Case cases[] = {
        {"a point of the third block", starts[2] + 20, 2 * kRate},
        {"the index of the second block", starts[1] + 4, kRate},
        {"the tag of the fifth block", starts[4], 4 * kRate},
    };
    for (const Case& k : cases) {
        std::string bytes = whole;
        bytes[k.at] = static_cast<char>(bytes[k.at] ^ 0x5A);
        CRecoveredRun run;
        ASSERT_TRUE(ReadRecoveryFile(Copy(bytes), run)) << k.what;
        EXPECT_EQ(run.points.size(), k.points) << k.what;
    }
    std::string head = whole;
    head[starts.front() - 6] ^= 1;  // inside the head: its CRC fails
    CRecoveredRun run;
    EXPECT_FALSE(ReadRecoveryFile(Copy(head), run));
}

// The paths of the held files.
std::vector<wxString> Paths(const std::vector<CHeldFile>& files) {
    std::vector<wxString> paths;
    for (const CHeldFile& f : files) paths.push_back(f.GetPath());
    return paths;
}

TEST_F(RecoveryFile, AFileHeldByARunningProgramIsNotTakenAgain) {
    const wxString folder = m_dir.File("Recovery");
    CRecoveryFile file;
    ASSERT_TRUE(file.Create(folder, m_passport, U("Метан"), kStep, 0.0));
    const wxString written = file.GetPath();
    EXPECT_TRUE(TakeLeftOverRecoveryFiles(folder).empty());
    // Another process's lock is the same as ours: the file is in use.
    std::filesystem::copy_file(file.GetPath().utf8_string(), (m_dir.Path() / "Recovery" / "other.rcv"));
    const wxString other = folder + "/other.rcv";
    std::vector<CHeldFile> taken = TakeLeftOverRecoveryFiles(folder);
    ASSERT_EQ(Paths(taken), std::vector<wxString>{other});

    // A left-over run open as a chromatogram is held by it: a second start
    // of the program does not open it again, until the chromatogram lets go.
    CRecoveredRun run;
    ASSERT_TRUE(ReadRecoveryFile(other, run));
    auto open = std::make_unique<CChromatogram>();
    open->TakeRecoveredRun(run, std::move(taken[0]));
    EXPECT_EQ(open->GetRecoveryFile(), other);
    EXPECT_TRUE(TakeLeftOverRecoveryFiles(folder).empty());
    // The run's writer hands its file over held.
    CHeldFile finished = file.Finish();
    EXPECT_TRUE(finished.IsHeld());
    EXPECT_TRUE(TakeLeftOverRecoveryFiles(folder).empty());
    finished.Release();
    open->ReleaseRecoveryFile();
    open.reset();
    EXPECT_EQ(Paths(TakeLeftOverRecoveryFiles(folder)), (std::vector<wxString>{other, written}));
}

TEST_F(RecoveryFile, ARecoveredRunIsAModifiedChromatogramUntilSavedOrClosed) {
    std::vector<size_t> starts;
    for (const bool save : {true, false}) {
        SCOPED_TRACE(save ? "saved" : "closed");
        starts.clear();
        const wxString path = Write(starts);
        CRecoveredRun run;
        ASSERT_TRUE(ReadRecoveryFile(path, run));
        {
            CHeldFile held;
            ASSERT_TRUE(held.Take(path));
            CChromatogram c;
            c.TakeRecoveredRun(run, std::move(held));
            EXPECT_TRUE(c.IsModifiedFlag());
            EXPECT_TRUE(std::ranges::equal(c.m_lattice.Samples(), m_points));
            EXPECT_DOUBLE_EQ(c.m_lattice.GetStep(), kStep);
            EXPECT_EQ(c.GetPassport().m_strMethod, U("Метан"));
            EXPECT_EQ(c.GetPassport().m_strSample, m_passport.m_strSample);
            EXPECT_EQ(c.GetPathName(), m_dir.File("open") + U("/Метан.stg"));
            EXPECT_EQ(c.GetRecoveryFile(), path);
            if (save) {
                ASSERT_TRUE(c.SaveFile(c.GetPathName()));
                EXPECT_FALSE(wxFileExists(path));
                CChromatogram back;
                ASSERT_TRUE(back.OpenFile(c.GetPathName()));
                EXPECT_TRUE(std::ranges::equal(back.m_lattice.Samples(), m_points));
                std::filesystem::remove(c.GetPathName().utf8_string());
            }
            EXPECT_EQ(wxFileExists(path), !save);
        }
        EXPECT_FALSE(wxFileExists(path));
    }
}

// The end of a run does not wait for the disk: the sink hands its file over,
// with every point handed to the system, while the last flush waits on the
// writer's thread; the run is said to be kept only once that flush is over,
// and a save's removal of the file meanwhile waits for nothing. A flush that
// fails is logged with the system's reason and the run is not said to be kept.
TEST_F(RecoveryFile, TheLastFlushOfAFinishedRunWaitsOnTheWritersThreadAlone) {
    std::mutex lock;
    std::condition_variable changed;
    bool entered = false, released = false;
    std::thread::id flushThread;
    int failWith = 0;
    SetRecoverySync([&](int fd, RecoveryFlush what) {
        if (what != RecoveryFlush::FinishedRun) return ::fdatasync(fd);
        std::unique_lock<std::mutex> l(lock);
        entered = true;
        flushThread = std::this_thread::get_id();
        changed.notify_all();
        changed.wait(l, [&] { return released; });
        if (failWith) {
            errno = failWith;
            return -1;
        }
        return ::fdatasync(fd);
    });
    struct Restore {
        ~Restore() { SetRecoverySync({}); }
    } restore;
    GetLogger().Start();
    struct Case {
        const char* what;
        bool removeMeanwhile;
        int failWith;
    };
    for (const Case& k : {Case{"kept", false, 0}, Case{"saved meanwhile", true, 0}, Case{"failed", false, EIO}}) {
        SCOPED_TRACE(k.what);
        {
            std::lock_guard<std::mutex> l(lock);
            entered = released = false;
            failWith = k.failWith;
        }
        const size_t logged = ReadText(GetLogger().GetPath()).size();
        std::shared_ptr<CRecoverySink> sink =
            CRecoverySink::Start(m_dir.File("Recovery"), m_passport, U("Метан"), kStep, 0.0);
        ASSERT_TRUE(sink);
        for (const float point : m_points) sink->Add(point);
        std::promise<bool> kept;
        std::future<bool> said = kept.get_future();
        std::thread::id keptThread;
        CHeldFile file = sink->Finish([&](bool onDisk) {
            keptThread = std::this_thread::get_id();
            kept.set_value(onDisk);
        });
        ASSERT_TRUE(file.IsHeld());
        const wxString path = file.GetPath();
        {
            std::unique_lock<std::mutex> l(lock);
            ASSERT_TRUE(changed.wait_for(l, kStuckLimit, [&] { return entered; }));
        }
        EXPECT_NE(flushThread, std::this_thread::get_id());
        CRecoveredRun run;
        ASSERT_TRUE(ReadRecoveryFile(path, run));
        EXPECT_EQ(run.points, m_points);
        EXPECT_EQ(said.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
        if (k.removeMeanwhile) {
            file.Remove();
            EXPECT_FALSE(wxFileExists(path));
        }
        {
            std::lock_guard<std::mutex> l(lock);
            released = true;
        }
        changed.notify_all();
        ASSERT_EQ(said.wait_for(kStuckLimit), std::future_status::ready);
        EXPECT_EQ(said.get(), k.failWith == 0);
        EXPECT_EQ(keptThread, flushThread);
        const std::string log = cp1251::Decode(ReadText(GetLogger().GetPath()).substr(logged)).utf8_string();
        const std::string failure = "! Файл восстановления " + path.utf8_string() + " не записан на диск: ";
        EXPECT_EQ(log.find(failure + (k.failWith ? std::strerror(k.failWith) : "")) != std::string::npos,
                  k.failWith != 0)
            << log;
        file.Remove();
    }
    GetLogger().Stop();
}

// A run's start does not wait for the disk: the sink makes its file and
// writes the head at once, and the writer's thread takes the head to disk,
// with the folder's entry of the file, before the first points.
TEST_F(RecoveryFile, TheHeadOfANewFileGoesToDiskOnTheWritersThread) {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::pair<RecoveryFlush, std::thread::id>> flushes;
    SetRecoverySync([&](int fd, RecoveryFlush what) {
        {
            std::lock_guard<std::mutex> l(lock);
            flushes.emplace_back(what, std::this_thread::get_id());
        }
        changed.notify_all();
        return ::fdatasync(fd);
    });
    struct Restore {
        ~Restore() { SetRecoverySync({}); }
    } restore;
    std::shared_ptr<CRecoverySink> sink = CRecoverySink::Start(m_dir.File("Recovery"), m_passport, U("Метан"), kStep, 0.0);
    ASSERT_TRUE(sink);
    CRecoveredRun run;
    EXPECT_TRUE(ReadRecoveryFile(sink->GetPath(), run));
    EXPECT_EQ(run.method, U("Метан"));
    for (const float point : m_points) sink->Add(point);
    {
        std::unique_lock<std::mutex> l(lock);
        ASSERT_TRUE(changed.wait_for(l, kStuckLimit, [&] { return !flushes.empty(); }));
        EXPECT_EQ(flushes.front().first, RecoveryFlush::Head);
        for (const auto& [what, thread] : flushes) EXPECT_NE(thread, std::this_thread::get_id());
    }
    sink->Remove();
}

}  // namespace
