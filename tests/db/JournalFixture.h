// A new journal in a temporary folder, with scripted message boxes and the
// database's work-log lines collected.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Prompt.h"
#include "db/DaoDatabase.h"
#include "db/DbLog.h"
#include "db/Journal.h"
#include "helpers/TempDir.h"

class JournalTest : public testing::Test {
protected:
    void SetUp() override {
        SetDbLogSink([this](const wxString& line) { m_log.push_back(line); });
        m_path = m_dir.File("Talvero.db");
        OpenJournal(m_db, m_path);
    }
    void TearDown() override {
        m_db.Close();
        SetDbLogSink(nullptr);
    }

    // Runs one statement on the journal (test data, not the program's way).
    void Sql(const wxString& sql, std::vector<CDbValue> params = {}) { m_db.Execute(CSqlQuery{sql, std::move(params)}); }
    int64_t Count(const wxString& sql, std::vector<CDbValue> params = {}) {
        CDbStatement st(m_db.Handle(), CSqlQuery{sql, std::move(params)});
        return st.Step() ? std::get<int64_t>(st.Column(0)) : -1;
    }

    TempDir m_dir;
    wxString m_path;
    CDaoDatabase m_db;
    CScriptedPrompt m_prompts;
    CPromptScope m_promptScope{&m_prompts};
    std::vector<wxString> m_log;
};
