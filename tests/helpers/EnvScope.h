// Sets an environment variable for a scope and restores it afterwards. GLib
// does not see a change of HOME or the XDG folders: it keeps the test home's
// (see TestHome.h).
#pragma once
#include <stdlib.h>
#include <time.h>

#include <optional>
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

// Local times in another time zone (as TZ names it) for a scope: the C
// library reads TZ again on entry and, after TZ is restored, on exit.
class CTimeZoneScope {
public:
    explicit CTimeZoneScope(const char* tz) {
        m_env.emplace("TZ", tz);
        tzset();
    }
    ~CTimeZoneScope() {
        m_env.reset();
        tzset();
    }
    CTimeZoneScope(const CTimeZoneScope&) = delete;
    CTimeZoneScope& operator=(const CTimeZoneScope&) = delete;

private:
    std::optional<CEnvScope> m_env;
};
