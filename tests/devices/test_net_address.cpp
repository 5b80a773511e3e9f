// The address of a network device as its extra parameter text keeps it:
// settings written before the port could be chosen ("host" alone) read with
// the kind's port, and an address is stored so that it reads back the same.
#include <gtest/gtest.h>

#include "base/StringTable.h"
#include "devices/NetAddress.h"

namespace {

TEST(NetAddress, ReadsTheStoredTextWithTheKindsPortUnlessItNamesOne) {
    const struct {
        const char* text;
        const char* host;
        uint16_t port;
    } cases[] = {
        {"192.168.0.10", "192.168.0.10", 20101},     // as stored before: the kind's port
        {" 10.0.0.2 ", "10.0.0.2", 20101},           // blanks around
        {"10.0.0.2:2353", "10.0.0.2", 2353},         // a port of its own
        {"10.0.0.2:0", "10.0.0.2", 20101},           // no port: the kind's
        {"10.0.0.2:70000", "10.0.0.2", 20101},       // no port either
        {"10.0.0.2:", "10.0.0.2", 20101},
        {"", "", 20101},
    };
    for (const auto& c : cases) {
        const CNetAddress a = CNetAddress::Parse(c.text, 20101);
        EXPECT_EQ(a.host, c.host) << c.text;
        EXPECT_EQ(a.port, c.port) << c.text;
    }
}

TEST(NetAddress, StoresTheKindsPortAsTheOldSettingsDidAndReadsBackTheSame) {
    for (const uint16_t port : {uint16_t{20101}, uint16_t{502}, uint16_t{65535}}) {
        const CNetAddress a{"192.168.1.7", port};
        const wxString stored = a.Stored(20101);
        EXPECT_EQ(stored, port == 20101 ? wxString("192.168.1.7") : a.Text()) << port;
        const CNetAddress back = CNetAddress::Parse(stored, 20101);
        EXPECT_EQ(back.host, a.host);
        EXPECT_EQ(back.port, a.port);
    }
    EXPECT_EQ((CNetAddress{"192.168.1.7", 2353}).Text(), "192.168.1.7:2353");
}

TEST(NetAddress, OnlyAnIpv4AddressIsTakenAsAHost) {
    for (const char* good : {"127.0.0.1", "192.168.0.10", "0.0.0.0", "255.255.255.255"})
        EXPECT_TRUE(CNetAddress::HostProblem(good).empty()) << good;
    for (const char* bad : {"", "1.2.3", "1.2.3.4.5", "256.1.1.1", "1.2.3.x", "+1.2.3.4", "1..2.3", "sampler.lab",
                            "1.2.3.4 ", "1234.1.1.1"})
        EXPECT_FALSE(CNetAddress::HostProblem(bad).empty()) << bad;
    EXPECT_NE(CNetAddress::HostProblem("1.2.3").find(U("не IPv4-адрес")), wxString::npos);
    EXPECT_EQ(CNetAddress::ParsePort("2353"), 2353);
    for (const char* bad : {"", "0", "65536", "-1", "+80", "8o", "123456"}) EXPECT_EQ(CNetAddress::ParsePort(bad), 0) << bad;
}

}  // namespace
