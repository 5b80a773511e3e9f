/*
 * Keeps the state of an engine whose Open leaves only an error text, and gives each table of a job
 * the same database path.
 */
#include "reports/RPEngine.h"

#include <algorithm>
#include <cstring>

namespace {
CRPEngine* g_engine = nullptr;
}

CRPEngine::CRPEngine() {
    if (!g_engine) g_engine = this;
}

CRPEngine::~CRPEngine() {
    Close();
    if (g_engine == this) g_engine = nullptr;
}

int CRPEngine::GetEngineState() {
    if (!g_engine) return EngineMissing;
    return g_engine->IsOpen() ? EngineOpen : EngineClosed;
}

bool CRPEngine::Open() {
    if (m_bOpen) return true;
    m_strError = wxString::FromUTF8("Модуль печати отчётов не установлен: отчёты по шаблонам *.rpt недоступны.");
    return false;
}

void CRPEngine::Close() { m_bOpen = false; }

void SetReportTablesLocation(CRPEJob& job, const wxString& databaseFile) {
    CRPETableLocation location;
    const wxScopedCharBuffer bytes = databaseFile.fn_str();
    // At most 254 bytes are copied, so the closing zero always fits: a 300-byte path gives n = 254
    // and the zero lands in Location[254] of 256.
    const size_t n = std::min(std::strlen(bytes.data()), CRPETableLocation::kMaxLocation);
    std::memcpy(location.Location, bytes.data(), n);
    location.Location[n] = '\0';
    const int count = job.GetTableCount();
    for (int table = 0; table < count; ++table) job.SetTableLocation(table, location);
}
