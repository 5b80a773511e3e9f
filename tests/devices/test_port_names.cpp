// Serial port numbers, their names and device files: stored files, the
// defaults and the ports the system has, with a kernel tty folder made up
// in a temporary folder and pseudo-terminals for stored ports.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/SettingsStore.h"
#include "devices/PortNames.h"
#include "helpers/PtyPair.h"
#include "helpers/TempDir.h"

namespace {

class PortNamesTest : public testing::Test {
protected:
    void Store(const char* name, const wxString& path) {
        CRegKey key;
        ASSERT_TRUE(key.Create(store, CPortNames::kPortsKey));
        RegWriteString(key, name, path);
    }
    // A device the kernel lists in its tty class folder; type: the "type"
    // file's text (none written when null).
    void List(const char* device, const char* type = nullptr) {
        std::filesystem::create_directories(dir.Path() / "tty" / device);
        if (type) std::ofstream(dir.Path() / "tty" / device / "type") << type << "\n";
    }
    std::vector<wxString> Query() {
        std::vector<wxString> names;
        EXPECT_TRUE(ports.QueryDeviceNames(names));
        return names;
    }

    TempDir dir;
    CSettingsStore store{dir.File("user.conf"), true};
    CPortNames ports{&store, dir.File("tty")};
};

TEST_F(PortNamesTest, NamesNumbersAndDefaultFiles) {
    struct Case {
        int port;
        const char* name;
        const char* path;
    };
    const Case cases[] = {
        {0, "COM1", "/dev/ttyS0"},
        {31, "COM32", "/dev/ttyS31"},
        {32, "COM33", "/dev/ttyUSB0"},
        {47, "COM48", "/dev/ttyUSB15"},
        {48, "COM49", "/dev/ttyACM0"},
        {63, "COM64", "/dev/ttyACM15"},
        {64, "COM65", ""},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(CPortNames::PortName(k.port), k.name);
        EXPECT_EQ(CPortNames::ParsePortName(k.name), k.port);
        EXPECT_EQ(CPortNames::DefaultPath(k.port), k.path) << k.port;
        EXPECT_EQ(ports.GetPath(k.port), k.path) << k.port;
    }
    EXPECT_EQ(CPortNames::ParsePortName("\\\\.\\COM10"), 9);
    EXPECT_EQ(CPortNames::ParsePortName("com3"), 2);
    for (const char* bad : {"COM0", "COM", "COM-1", "COM1a", "LPT1", "COM257", "/dev/ttyS0", "\\\\.\\"})
        EXPECT_EQ(CPortNames::ParsePortName(bad), -1) << bad;
    EXPECT_EQ(CPortNames::DefaultPath(-1), "");
}

TEST_F(PortNamesTest, AStoredFileTakesThePlaceOfTheDefault) {
    CPtyPair pty;
    Store("COM3", pty.Path());
    EXPECT_EQ(ports.GetPath(2), pty.Path());
    EXPECT_EQ(ports.ResolveDeviceName("\\\\.\\COM3"), pty.Path());
    EXPECT_EQ(ports.GetPath(3), "/dev/ttyS3");
    EXPECT_EQ(ports.ResolveDeviceName("PRN"), "");
}

TEST_F(PortNamesTest, TheSystemHasStoredPortsWhoseFileExistsAndDefaultPortsTheKernelLists) {
    CPtyPair first, second;
    List("ttyS0", "4");   // a UART: COM1
    List("ttyS1", "0");   // listed, but no UART there
    List("ttyS2");        // no type at all
    List("ttyS40", "4");  // beyond the default ports
    List("ttyUSB0");      // COM33
    List("ttyACM2");      // COM51
    List("ttyUSB16");
    List("console");
    Store("COM2", first.Path());      // replaces ttyS1
    Store("COM1", dir.File("gone"));  // stored, but no such file: not even ttyS0 then
    Store("COM10", second.Path());
    Store("COM11", dir.Str());      // a folder is no port
    Store("com12", second.Path());  // not a name GetPath reads
    EXPECT_EQ(Query(), (std::vector<wxString>{"COM2", "COM10", "COM33", "COM51"}));
}

TEST_F(PortNamesTest, NoKernelFolderMeansTheQueryFails) {
    CPortNames missing(&store, dir.File("no-such-folder"));
    std::vector<wxString> names{"x"};
    EXPECT_FALSE(missing.QueryDeviceNames(names));
    EXPECT_TRUE(names.empty());
    std::filesystem::create_directories(dir.Path() / "tty");
    EXPECT_TRUE(Query().empty());
}

}  // namespace
