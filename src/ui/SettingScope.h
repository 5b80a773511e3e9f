// Marks a change of a control by the program (not by the user) for the time
// of a scope, so that the control's change notices can tell the two apart.
#pragma once

class CSettingScope {
public:
    explicit CSettingScope(bool& flag) : m_flag(flag), m_old(flag) { m_flag = true; }
    ~CSettingScope() { m_flag = m_old; }
    CSettingScope(const CSettingScope&) = delete;
    CSettingScope& operator=(const CSettingScope&) = delete;

private:
    bool& m_flag;
    bool m_old;
};
