// Chromatograms in a temporary folder: the options point their folders
// there, message boxes are scripted, and a sample chromatogram with two
// marked peaks is at hand. Saved files can be inspected with olefile, the
// journal with the sqlite3 tool.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/StringTable.h"
#include "base/ProgrammSetup.h"
#include "base/Prompt.h"
#include "chromatogram/Chromatogram.h"
#include "db/DaoDatabase.h"
#include "db/Journal.h"
#include "db/RecordSets.h"
#include "helpers/RunProcess.h"
#include "helpers/SampleChromatogram.h"
#include "helpers/SyntheticSignal.h"
#include "helpers/TempDir.h"
#include "method/MethodSheet.h"


// The program's shared journal opened on a new file for one test.
class CSharedJournal {
public:
    explicit CSharedJournal(const wxString& path) { OpenJournal(GetSharedDatabase(), path); }
    ~CSharedJournal() { GetSharedDatabase().Close(); }
    CSharedJournal(const CSharedJournal&) = delete;
    CSharedJournal& operator=(const CSharedJournal&) = delete;

    // Adds an analysis row with its sampling and analysis times; its key.
    static int32_t AddAnalysis(int64_t sampling, int64_t analysis) {
        CAnalysSet set;
        set.Open(CDaoRecordset::dbOpenDynaset, nullptr, CDaoRecordset::dbAppendOnly);
        set.AddNew();
        set.m_Date = wxDateTime(static_cast<time_t>(sampling));
        set.m_AnDate = wxDateTime(static_cast<time_t>(analysis));
        set.m_Sample = "x";
        set.Update();
        set.SetBookmark(set.GetLastModifiedBookmark());
        return set.m_KeyAnalys;
    }
};

class ChromatogramTest : public testing::Test {
protected:
    void SetUp() override {
        ProgrammSetup& o = GetProgrammSetup();
        m_saved = {o.GetMethodPath(), o.GetOpenPath(), o.GetPathSaveCopy(), o.GetPathSaveDb()};
        m_savedInts = {o.GetCheckSaveCopy(), o.GetCheckSaveDb(), o.GetDriftageCompensation(), o.GetCheckViewAutoMark(),
                       o.GetCheckViewNoMethod(), o.GetAutoGenerateMethod()};
        std::filesystem::create_directories(m_dir.Path() / "methods");
        std::filesystem::create_directories(m_dir.Path() / "copy");
        o.SetMethodPath(m_dir.File("methods"));
        o.SetOpenPath(m_dir.File("open"));
        o.SetPathSaveCopy(m_dir.File("copy"));
        o.SetPathSaveDb(m_dir.Str());
        o.SetCheckSaveCopy(0);
        o.SetCheckSaveDb(0);
        o.SetDriftageCompensation(0);
        o.SetCheckViewAutoMark(0);
        o.SetCheckViewNoMethod(0);
        o.SetAutoGenerateMethod(0);
    }
    void TearDown() override {
        ProgrammSetup& o = GetProgrammSetup();
        o.SetMethodPath(m_saved[0]);
        o.SetOpenPath(m_saved[1]);
        o.SetPathSaveCopy(m_saved[2]);
        o.SetPathSaveDb(m_saved[3]);
        o.SetCheckSaveCopy(m_savedInts[0]);
        o.SetCheckSaveDb(m_savedInts[1]);
        o.SetDriftageCompensation(m_savedInts[2]);
        o.SetCheckViewAutoMark(m_savedInts[3]);
        o.SetCheckViewNoMethod(m_savedInts[4]);
        o.SetAutoGenerateMethod(m_savedInts[5]);
    }

    // The sample chromatogram of helpers/SampleChromatogram.h.
    static void FillSample(CChromatogram& c) { FillSampleChromatogram(c); }

    // Writes a method file into the methods folder.
    static void WriteMethod(const wxString& name, CMethodSheet& sheet) { ASSERT_TRUE(sheet.SaveTo(name)); }

    // Runs a Python script with /usr/bin/python3 (olefile is there); its
    // stdout, or a failure.
    static std::string Python(const std::string& script, const std::vector<std::string>& args) {
        std::vector<std::string> argv = {TALVERO_PYTHON, "-c", script};
        argv.insert(argv.end(), args.begin(), args.end());
        std::string out;
        EXPECT_EQ(RunProcess(argv, &out), 0) << script;
        return out;
    }

    // Runs the sqlite3 tool on a database file; its stdout.
    static std::string Sqlite(const wxString& db, const std::string& sql) {
        std::string out;
        EXPECT_EQ(RunProcess({"sqlite3", db.utf8_string(), sql}, &out), 0) << sql;
        return out;
    }

    TempDir m_dir;
    CScriptedPrompt m_prompts;
    CPromptScope m_scope{&m_prompts};

private:
    std::vector<wxString> m_saved;
    std::vector<int> m_savedInts;
};
