/*
 * Switches a set value between the module and a local memory: while off, sets and reads touch only
 * m_remembered, and TurnOn sends it.
 */
#include "gc/ParamInDevOnOff.h"

void CQuarlenParts::ParamInDevOnOff::SetFloat(float x) {
    if (m_on)
        ParamInDev::SetFloat(x);
    else
        m_remembered = x;
}

float CQuarlenParts::ParamInDevOnOff::GetFloat() const { return m_on ? ParamInDev::GetFloat() : m_remembered.load(); }

void CQuarlenParts::ParamInDevOnOff::TurnOn() {
    if (m_on) return;
    ParamInDev::SetFloat(m_remembered);
    m_on = true;
}

void CQuarlenParts::ParamInDevOnOff::TurnOff() {
    // A second call would remember the 0 sent by the first.
    if (!m_on) return;
    m_remembered = ParamInDev::GetFloat();
    ParamInDev::SetFloat(0.0f);
    m_on = false;
}

void CQuarlenParts::ParamInDevOnOff::Reset() {
    m_remembered = 0.0f;
    ParamInDev::SetFloat(0.0f);
    m_on = false;
}
