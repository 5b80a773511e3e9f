// The report print engine and its jobs. The engine prints, previews and
// exports reports from *.rpt templates; this system has no such engine, so
// the engine object exists but never opens: every attempt ends with its error
// text, and no job is ever made.
#pragma once
#include <cstdint>

#include <wx/string.h>

// Where a report job finds one of its database tables.
struct CRPETableLocation {
    static constexpr uint16_t kStructSize = 258;
    static constexpr size_t kMaxLocation = 254;  // characters, the terminating zero not counted
    uint16_t StructSize = kStructSize;
    char Location[256] = {};
};

class CRPEJob {
public:
    virtual ~CRPEJob() = default;
    virtual int GetTableCount() = 0;
    virtual bool SetTableLocation(int table, const CRPETableLocation& location) = 0;
};

class CRPEngine {
public:
    // Constructed closed.
    CRPEngine();
    ~CRPEngine();  // closes it
    CRPEngine(const CRPEngine&) = delete;
    CRPEngine& operator=(const CRPEngine&) = delete;

    enum : int { EngineOpen = 0, EngineClosed = 1, EngineMissing = 2 };
    // The state of the program's engine: open, closed (or failed), or no
    // engine object at all.
    static int GetEngineState();

    // True when the engine is open afterwards.
    bool Open();
    // Closes every open job and the engine.
    void Close();
    bool IsOpen() const { return m_bOpen; }
    // The last error text; empty when none.
    const wxString& GetErrorText() const { return m_strError; }

private:
    bool m_bOpen = false;
    wxString m_strError;
};

// Points every table of the job at the database file (its first 254 bytes).
void SetReportTablesLocation(CRPEJob& job, const wxString& databaseFile);
