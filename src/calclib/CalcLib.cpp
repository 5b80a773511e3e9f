#include "calclib/CalcLib.h"

#include <cstring>

CCalcLib::CCalcLib() { m_reason[0] = '\0'; }
CCalcLib::CCalcLib(const CCalcLib&) { m_reason[0] = '\0'; }
CCalcLib& CCalcLib::operator=(const CCalcLib&) {
    m_reason[0] = '\0';
    return *this;
}
CCalcLib::~CCalcLib() = default;

const char* CCalcLib::GetLastReason() const { return m_reason; }

void CCalcLib::SetReason(const char* reason) {
    std::strncpy(m_reason, reason ? reason : "", sizeof m_reason - 1);
    m_reason[sizeof m_reason - 1] = '\0';
}
