// Sets an environment variable for a scope and restores it afterwards.
#pragma once
#include <stdlib.h>

#include <string>

class CEnvScope {
public:
    // value: null unsets the variable.
    CEnvScope(const char* name, const char* value) : m_name(name) {
        if (const char* old = getenv(name)) m_old = old, m_had = true;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~CEnvScope() {
        if (m_had)
            setenv(m_name.c_str(), m_old.c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }
    CEnvScope(const CEnvScope&) = delete;
    CEnvScope& operator=(const CEnvScope&) = delete;

private:
    std::string m_name, m_old;
    bool m_had = false;
};
