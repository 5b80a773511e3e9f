// A pseudo-terminal pair for a simulated instrument: both ends closed on
// exec, the slave in raw mode at the instrument's rate.
#pragma once
#include <fcntl.h>
#include <pty.h>
#include <termios.h>

#include <stdexcept>
#include <string>

namespace gcsim {

// The slave's path; throws when no pair can be had.
inline std::string OpenRawPty(int* master, int* slave, speed_t speed) {
    char name[256] = {};
    if (openpty(master, slave, name, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
    fcntl(*master, F_SETFD, FD_CLOEXEC);
    fcntl(*slave, F_SETFD, FD_CLOEXEC);
    termios t{};
    tcgetattr(*slave, &t);
    cfmakeraw(&t);
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    tcsetattr(*slave, TCSANOW, &t);
    return name;
}

}  // namespace gcsim
