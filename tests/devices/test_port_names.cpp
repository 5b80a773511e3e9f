// Serial port numbers, their names and device files: stored files, the
// defaults and the ports the system has, with a kernel tty folder made up
// in a temporary folder and pseudo-terminals for stored ports; USB adapters
// on a made-up machine (kernel and udev folders): how they are listed, the
// stable name a chosen one keeps, and a port number that stays with its
// adapter when the kernel numbers the adapters the other way round.
#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "base/SettingsStore.h"
#include "base/StringTable.h"
#include "devices/PortNames.h"
#include "devices/SerialPort.h"
#include "helpers/FakeSerialMachine.h"
#include "helpers/Patience.h"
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

// A typed file: only a terminal device can be a port (not /dev/null); it takes the number
// that reaches it already, else the first number from COM65 that nothing
// holds (stored, listed, or a device's), and a bare name lies under /dev.
TEST_F(PortNamesTest, ATypedFileIsACharacterDeviceWithThePortThatReachesItOrAFreeNumber) {
    CPtyPair stored, typed;
    std::filesystem::create_directories(dir.Path() / "folder");
    std::ofstream(dir.Path() / "plain") << "x";
    EXPECT_EQ(CPortNames::DeviceFileProblem(typed.Path()), "");
    EXPECT_EQ(CPortNames::DeviceFileProblem(dir.File("plain")), U("это обычный файл, а не файл устройства"));
    EXPECT_EQ(CPortNames::DeviceFileProblem(dir.File("folder")), U("это папка"));
    EXPECT_EQ(CPortNames::DeviceFileProblem(dir.File("missing")), U("такого файла нет"));
    EXPECT_EQ(CPortNames::DeviceFileProblem(dir.File("plain/under")), U("такого файла нет"));
    // Character devices that are no terminals: the kernel's class of the
    // device, or, where the kernel's folders cannot be read, no more than that.
    for (const char* device : {"/dev/null", "/dev/zero", "/dev/urandom"}) {
        const wxString problem = CPortNames::DeviceFileProblem(device);
        EXPECT_TRUE(problem == U("это не терминал, а устройство класса «mem»") || problem == U("это не терминал"))
            << device << ": " << problem;
    }

    EXPECT_EQ(ports.TypedFile("  /dev/rfcomm0 "), "/dev/rfcomm0");
    EXPECT_EQ(ports.TypedFile("ttyAMA0"), "/dev/ttyAMA0");
    EXPECT_EQ(ports.TypedFile(""), "");

    Store("COM7", stored.Path());
    EXPECT_EQ(ports.PortOfFile(stored.Path()), 6);
    EXPECT_EQ(ports.PortOfFile(typed.Path()), -1);
    Store("COM65", dir.File("gone"));  // stored, absent: still held
    List("ttyUSB0");
    Store("COM33", stored.Path());     // the adapter on ttyUSB0 is listed as COM66
    // COM65 stored, COM66 listed, COM67 a device's.
    EXPECT_EQ(ports.FreePort({66}), 67);
    EXPECT_TRUE(ports.StorePath(67, typed.Path()));
    EXPECT_EQ(ports.GetPath(67), typed.Path());
    EXPECT_EQ(ports.PortOfFile(typed.Path()), 67);
}

// ---- USB adapters ------------------------------------------------------------------

class SerialAdapters : public PortNamesTest {
protected:
    void SetUp() override { machine.Use(ports); }
    std::vector<CPortInfo> List() {
        std::vector<CPortInfo> listed;
        EXPECT_TRUE(ports.ListPorts(listed));
        return listed;
    }
    std::vector<wxString> Labels() {
        std::vector<wxString> labels;
        for (const CPortInfo& info : List()) labels.push_back(info.Label());
        return labels;
    }
    // The listed port's entry, as the dialog keeps it.
    CPortInfo Entry(int port) {
        for (const CPortInfo& info : List())
            if (info.port == port) return info;
        ADD_FAILURE() << "COM" << port + 1 << " is not listed";
        return CPortInfo();
    }
    wxString Stored(const char* name) {
        CRegKey key;
        wxString path;
        if (key.Open(store, CPortNames::kPortsKey)) RegReadString(path, key, name);
        return path;
    }
    wxString Dev(const std::string& tty) const { return machine.Device(tty); }

    CFakeSerialMachine machine{dir};
};

TEST_F(SerialAdapters, AdaptersAreListedWithTheirFilesMakersModelsAndSerialNumbers) {
    machine.BuiltIn("ttyS0");
    // The serial number arrives with a control character, which is dropped.
    auto& ftdi = machine.Make("FTDI", "FT232R USB UART", "A50285BI\x07", 1);
    auto& ch340 = machine.Make("QinHeng Electronics", "USB Serial", "", 2);
    auto& uno = machine.Make("Arduino", "Arduino Uno", "7583", 3);
    machine.Plug(ftdi, "ttyUSB0");
    machine.Plug(ch340, "ttyUSB1");
    machine.Plug(uno, "ttyACM0");

    struct Expected {
        int port;
        wxString label;
        bool usb;
        wxString stableName;
    };
    const Expected expected[] = {
        {0, U("COM1 — ") + Dev("ttyS0"), false, ""},
        {32, U("COM33 — ") + Dev("ttyUSB0") + U(": FTDI FT232R USB UART, серийный № A50285BI"), true, machine.ById(ftdi)},
        // No serial number: by-id would be the same for its twin; the socket's path is its name.
        {33, U("COM34 — ") + Dev("ttyUSB1") + U(": QinHeng Electronics USB Serial"), true, machine.ByPath(ch340)},
        // A model that names its maker already.
        {48, U("COM49 — ") + Dev("ttyACM0") + U(": Arduino Uno, серийный № 7583"), true, machine.ById(uno)},
    };
    const std::vector<CPortInfo> listed = List();
    ASSERT_EQ(listed.size(), std::size(expected));
    for (size_t i = 0; i < listed.size(); ++i) {
        const CPortInfo& info = listed[i];
        const Expected& k = expected[i];
        EXPECT_EQ(info.port, k.port);
        EXPECT_EQ(info.Label(), k.label);
        EXPECT_TRUE(info.present) << k.port;
        EXPECT_EQ(info.usb, k.usb) << k.port;
        EXPECT_EQ(info.stableName, k.stableName) << k.port;
        EXPECT_TRUE(info.stored.empty()) << k.port;
    }
    EXPECT_EQ(listed[1].maker, "FTDI");
    EXPECT_EQ(listed[1].model, "FT232R USB UART");
    EXPECT_EQ(listed[1].serial, "A50285BI");
    std::vector<wxString> names;
    EXPECT_TRUE(ports.QueryDeviceNames(names));
    EXPECT_EQ(names, (std::vector<wxString>{"COM1", "COM33", "COM34", "COM49"}));
}

TEST_F(SerialAdapters, AChosenAdapterKeepsItsNumberWhenTheKernelNumbersTheAdaptersTheOtherWayRound) {
    machine.BuiltIn("ttyS0");
    auto& gc = machine.Make("FTDI", "FT232R USB UART", "GC000001", 1);
    auto& sampler = machine.Make("FTDI", "FT232R USB UART", "AS000002", 2);
    auto& twin = machine.Make("QinHeng Electronics", "USB Serial", "", 3);
    machine.Plug(gc, "ttyUSB0");
    machine.Plug(sampler, "ttyUSB1");
    machine.Plug(twin, "ttyUSB2");

    // The user picks each port for a device: the adapters' stable names are
    // stored; a built-in port stays as it is.
    EXPECT_TRUE(ports.KeepAdapter(Entry(32)));
    EXPECT_TRUE(ports.KeepAdapter(Entry(33)));
    EXPECT_TRUE(ports.KeepAdapter(Entry(34)));
    EXPECT_FALSE(ports.KeepAdapter(Entry(0)));
    EXPECT_EQ(Stored("COM33"), machine.ById(gc));
    EXPECT_EQ(Stored("COM34"), machine.ById(sampler));
    EXPECT_EQ(Stored("COM35"), machine.ByPath(twin));
    EXPECT_EQ(Stored("COM1"), "");
    // A port with a stored file keeps it.
    EXPECT_FALSE(ports.KeepAdapter(Entry(32)));
    EXPECT_EQ(Stored("COM33"), machine.ById(gc));

    // After a reboot the kernel finds them the other way round.
    machine.Plug(gc, "ttyUSB1");
    machine.Plug(sampler, "ttyUSB0");
    EXPECT_EQ(Labels(), (std::vector<wxString>{
                            U("COM1 — ") + Dev("ttyS0"),
                            U("COM33 — ") + Dev("ttyUSB1") + U(": FTDI FT232R USB UART, серийный № GC000001"),
                            U("COM34 — ") + Dev("ttyUSB0") + U(": FTDI FT232R USB UART, серийный № AS000002"),
                            U("COM35 — ") + Dev("ttyUSB2") + U(": QinHeng Electronics USB Serial"),
                        }));

    // Each number still opens its own adapter: what goes out reaches that
    // adapter's line.
    struct ProgramPorts {
        ProgramPorts(CSettingsStore& store, const CFakeSerialMachine& machine) {
            GetPortNames().SetSettings(&store);
            machine.Use(GetPortNames());
        }
        ~ProgramPorts() {
            GetPortNames().SetSettings(nullptr);
            GetPortNames().SetTtyFolder(CPortNames::kSystemTtyFolder);
            GetPortNames().SetDevFolder(CPortNames::kSystemDevFolder);
        }
    } programPorts(store, machine);
    const auto reaches = [](int port, CPtyPair& line) {
        CSerialPort serial;
        serial.Open(port);
        const std::string text = "COM" + std::to_string(port + 1);
        EXPECT_EQ(serial.Write(text.data(), static_cast<uint32_t>(text.size())), text.size());
        pollfd fd{line.Master(), POLLIN, 0};
        EXPECT_EQ(poll(&fd, 1, kStuckMs), 1) << text;
        char got[16] = {};
        const ssize_t n = read(line.Master(), got, sizeof got);
        return std::string(got, static_cast<size_t>(std::max<ssize_t>(n, 0))) == text;
    };
    EXPECT_TRUE(reaches(32, gc.pty));
    EXPECT_TRUE(reaches(33, sampler.pty));
    EXPECT_TRUE(reaches(34, twin.pty));
}

TEST_F(SerialAdapters, AnAbsentAdapterIsListedAndANewcomerOnItsTtyGetsAFreeNumber) {
    auto& gc = machine.Make("FTDI", "FT232R USB UART", "GC000001", 1);
    auto& other = machine.Make("Prolific Technology Inc.", "USB-Serial Controller", "PL0003", 2);
    machine.Plug(gc, "ttyUSB0");
    ASSERT_TRUE(ports.KeepAdapter(Entry(32)));
    machine.Unplug(gc, "ttyUSB0");
    EXPECT_EQ(Labels(), std::vector<wxString>{U("COM33 — не подключён: ") + machine.ById(gc)});
    std::vector<wxString> names;
    EXPECT_TRUE(ports.QueryDeviceNames(names));
    EXPECT_TRUE(names.empty());

    // Another adapter takes ttyUSB0, whose number belongs to the absent one:
    // it is offered under the first number without a file of its own.
    machine.Plug(other, "ttyUSB0");
    const wxString newcomer = U("COM65 — ") + Dev("ttyUSB0") + U(": Prolific Technology Inc. USB-Serial Controller, "
                                                              "серийный № PL0003");
    EXPECT_EQ(Labels(), (std::vector<wxString>{U("COM33 — не подключён: ") + machine.ById(gc), newcomer}));
    EXPECT_TRUE(ports.KeepAdapter(Entry(64)));
    EXPECT_EQ(Stored("COM65"), machine.ById(other));
    EXPECT_EQ(ports.GetPath(64), machine.ById(other));

    // The first one comes back as ttyUSB1: found under its own number, and
    // ttyUSB1 is not offered again as COM34.
    machine.Plug(gc, "ttyUSB1");
    EXPECT_EQ(Labels(), (std::vector<wxString>{
                            U("COM33 — ") + Dev("ttyUSB1") + U(": FTDI FT232R USB UART, серийный № GC000001"),
                            newcomer,
                        }));
}

// The file a chosen port keeps: its adapter's stable name, by serial number
// or else by socket; nothing for a built-in port, a port with a stored file
// or an adapter on its own default number without a stable name; the device
// file for such an adapter on a number without a default file.
TEST_F(SerialAdapters, AChosenPortKeepsItsAdaptersStableNameOrElseItsDeviceFile) {
    machine.BuiltIn("ttyS0");
    auto& gc = machine.Make("FTDI", "FT232R USB UART", "GC000001", 1);
    auto& twin = machine.Make("QinHeng Electronics", "USB Serial", "", 2);
    auto& bare = machine.Make("Prolific Technology Inc.", "USB-Serial Controller", "", 3);
    auto& late = machine.Make("Prolific Technology Inc.", "USB-Serial Controller", "", 4);
    machine.Plug(gc, "ttyUSB0");
    machine.Plug(twin, "ttyUSB1");
    machine.Plug(bare, "ttyUSB2");
    machine.Plug(late, "ttyUSB3");
    // udev gave the last two no names of their own, and the default number
    // of the last one is stored for an adapter not plugged in.
    for (const auto* a : {&bare, &late}) {
        std::filesystem::remove(machine.ById(*a).utf8_string());
        std::filesystem::remove(machine.ByPath(*a).utf8_string());
    }
    Store("COM36", dir.File("gone"));
    struct Case {
        int port;
        wxString file;
    };
    const Case cases[] = {
        {0, ""},                     // built in
        {32, machine.ById(gc)},      // by its serial number
        {33, machine.ByPath(twin)},  // by its socket
        {34, ""},                    // its default file is all it has
        {35, ""},                    // stored already (and absent)
        {64, Dev("ttyUSB3")},        // no default file: its device file
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.port);
        const CPortInfo entry = Entry(k.port);
        EXPECT_EQ(ports.AdapterFile(entry), k.file);
        EXPECT_EQ(ports.KeepAdapter(entry), !k.file.empty());
        if (!k.file.empty()) {
            EXPECT_EQ(ports.GetPath(k.port), k.file);
        }
        // Kept once: nothing more to keep.
        EXPECT_EQ(ports.AdapterFile(Entry(k.port)), "");
    }
}

}  // namespace
