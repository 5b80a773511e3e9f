// A pseudo-terminal pair for tests: the slave's path stands for a serial
// port's device file, the master end for the instrument behind it.
#pragma once
#include <pty.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

class CPtyPair {
public:
    CPtyPair() {
        char name[256] = {};
        if (openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
        m_path = name;
    }
    ~CPtyPair() {
        close(m_slave);
        close(m_master);
    }
    CPtyPair(const CPtyPair&) = delete;
    CPtyPair& operator=(const CPtyPair&) = delete;

    const std::string& Path() const { return m_path; }
    int Master() const { return m_master; }

private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_path;
};
