// A device that does not connect, connected through the main window's
// command as the user does. A port that will not open: the message and the
// work-log line name the port's file, the system's reason and what to do -
// for a missing file (the adapter pulled out), a file the user may not open
// (not in the port's group), a port another device of the program holds,
// one another program holds, a device file that is no terminal (/dev/null),
// and a port number with no file at all. An
// instrument that never answers, on a port or at a network address: they
// name the device, where it is reached, what happened at how many attempts
// in how long, and what to check.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <iostream>
#include <thread>

#include "app/DeviceCommands.h"
#include "base/Prompt.h"
#include "base/SettingsStore.h"
#include "base/StringTable.h"
#include "devices/ADCManager.h"
#include "devices/DeviceKind.h"
#include "devices/LinkTrouble.h"
#include "devices/PortNames.h"
#include "helpers/KindScope.h"
#include "helpers/LoopbackPeer.h"
#include "helpers/Patience.h"
#include "helpers/PtyPair.h"
#include "helpers/TestHost.h"
#include "helpers/TestLog.h"
#include "samplers/network/VxoSampler.h"

namespace {

// Runs f on a thread whose file access is an ordinary user's (user and
// group 65534), as a laboratory user outside the port's group meets it; a
// thread's file ids are its own. False when they cannot be changed (the
// tests do not run as root).
bool AsOrdinaryUser(const std::function<void()>& f) {
    bool changed = false;
    std::thread([&] {
        setfsgid(65534);
        setfsuid(65534);
        // An invalid id changes nothing and answers the current one.
        changed = setfsuid(static_cast<uid_t>(-1)) == 65534 && setfsgid(static_cast<gid_t>(-1)) == 65534;
        if (changed) f();
    }).join();
    return changed;
}

// A device on the base serial link. With asOrdinaryUser its connection
// runs with an ordinary user's file access.
class CPortDevice : public CSerialADC {
public:
    CPortDevice() : CSerialADC(1) {}
    ~CPortDevice() override { Disconnect(); }

    double GetChannelRate(int) const override { return 10.0; }
    int GetKind() const override { return DeviceDemo; }
    void ShowSettings() override {}
    void OnReceive(const uint8_t*, int) override {}
    int Connect() override {
        if (!asOrdinaryUser) return CSerialADC::Connect();
        int result = -1;
        EXPECT_TRUE(AsOrdinaryUser([&] { result = CSerialADC::Connect(); }));
        return result;
    }
    // Opens its port as a connected device holds it, with no instrument.
    void HoldPort() {
        BeginPortOpen(GetPort());
        GetPort().Open(GetComPort());
    }
    void ReleasePort() { GetPort().Close(); }

    bool asOrdinaryUser = false;
};

// The log holds the line, whole (each line begins with "\r\n" and the time).
bool HasLine(const std::string& log, const std::string& line) {
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) {
        const size_t end = at + line.size();
        if (end == log.size() || log.compare(end, 2, "\r\n") == 0) return true;
    }
    return false;
}

std::string UserName(uid_t uid) {
    const passwd* p = getpwuid(uid);
    return p ? p->pw_name : std::to_string(uid);
}

class ConnectFailures : public testing::Test {
protected:
    void SetUp() override {
        GetPortNames().SetSettings(&store);
        log.log.Start();
        first = static_cast<CPortDevice*>(devices.AddDevice(DeviceDemo));
        second = static_cast<CPortDevice*>(devices.AddDevice(DeviceDemo));
        first->SetName(U("Первый"));
        second->SetName(U("Второй"));
        first->SetComPort(5);
        second->SetComPort(5);
    }
    void TearDown() override {
        log.log.Stop();
        GetPortNames().SetSettings(nullptr);
    }
    void StorePort(const char* name, const wxString& path) {
        CRegKey key;
        ASSERT_TRUE(key.Create(store, CPortNames::kPortsKey));
        RegWriteString(key, name, path);
    }
    // The device (the second one unless told) is connected by its command;
    // the message shown and the work log's text.
    wxString Connect(std::string& logText, int index = 1) {
        prompts.Clear();
        host.Gui([&] { commands.ToggleConnection(index); });
        // The attempts and their pauses run on the host's clock; the outcome
        // is reported on the GUI thread.
        EXPECT_TRUE(WaitUntil([&] {
            host.Advance(100);
            return !host.Gui([&] { return commands.IsConnecting(); });
        }, std::chrono::milliseconds(1)));
        host.Drain();
        EXPECT_FALSE(devices.GetDevice(index)->IsConnected());
        logText = log.Utf8Text();
        return prompts.Prompts().size() == 1 ? prompts.Prompts()[0].text : wxString();
    }

    CTestHost host;
    TempDir dir;
    CTestLog log{dir};
    CSettingsStore store{dir.File("user.conf"), true};
    CKindScope kind = CKindScope::Of<CPortDevice>(DeviceDemo, "Демо АЦП");
    CADCManager devices{&store};
    CDeviceCommands commands{devices, nullptr, &log.log};
    CScriptedPrompt prompts;
    CPromptScope promptScope{&prompts};
    CPtyPair line;
    CPortDevice* first = nullptr;
    CPortDevice* second = nullptr;
};

TEST_F(ConnectFailures, TheMessageAndTheLogLineTellTheFileTheReasonAndWhatToDo) {
    const bool root = geteuid() == 0;
    const group* dialout = getgrnam("dialout");
    const wxString pty = wxString::FromUTF8(line.Path());
    const wxString gone = dir.File("ttyUSB7");
    int otherProgram = -1;
    struct Case {
        const char* what;
        std::function<bool()> arrange;  // false: not on this machine
        wxString file;
        int error;
        wxString advice;
    };
    const Case cases[] = {
        {"missing file", [&] { return StorePort("COM6", gone), true; }, gone, ENOENT,
         U("Такого файла нет: адаптер, вероятно, отключён. Подключите его и повторите подключение.")},
        {"not in the port's group",
         [&] {
             StorePort("COM6", pty);
             if (!root || !dialout) return false;
             second->asOrdinaryUser = true;
             return chown(line.Path().c_str(), 0, dialout->gr_gid) == 0 && chmod(line.Path().c_str(), 0660) == 0;
         },
         pty, EACCES,
         U("Нет прав на порт: он доступен группе «dialout». Включите пользователя «") +
             wxString::FromUTF8(UserName(geteuid())) + U("» в эту группу (sudo adduser ") +
             wxString::FromUTF8(UserName(geteuid())) +
             U(" dialout) и войдите в систему заново: группа действует только после нового входа.")},
        {"the owner's alone",
         [&] {
             second->asOrdinaryUser = root;  // not root: the owner without rights of its own
             return chmod(line.Path().c_str(), root ? 0600 : 0) == 0;
         },
         pty, EACCES,
         U("Нет прав на порт: он доступен только пользователю «") + wxString::FromUTF8(UserName(geteuid())) +
             U("». Обратитесь к администратору компьютера.")},
        {"held by another device",
         [&] {
             second->asOrdinaryUser = false;
             chmod(line.Path().c_str(), 0620);
             first->HoldPort();
             return true;
         },
         pty, EBUSY, U("Порт занят: его использует прибор 1 (Первый). Отключите тот прибор или выберите другой порт.")},
        {"held by another program",
         [&] {
             first->ReleasePort();
             otherProgram = open(line.Path().c_str(), O_RDWR | O_NOCTTY);
             return flock(otherProgram, LOCK_EX | LOCK_NB) == 0;
         },
         pty, EBUSY,
         U("Порт занят другой программой (например, программой терминала или ModemManager). Закройте её и повторите "
           "подключение.")},
        {"a device file that is no terminal", [&] { return StorePort("COM6", "/dev/null"), true; }, "/dev/null", ENOTTY,
         U("Файл не является последовательным портом: ") + CPortNames::DeviceFileProblem("/dev/null") +
             U(". Выберите порт прибора в окне «Подключение приборов».")},
    };
    for (const Case& k : cases) {
        if (!k.arrange()) {
            std::cout << "[ skipped  ] " << k.what << ": needs root and the group dialout\n";
            continue;
        }
        std::string logText;
        const wxString message = Connect(logText);
        const wxString reason =
            "COM6 (" + k.file + "): " + wxString::FromUTF8(strerror(k.error)) + ". " + k.advice;
        EXPECT_EQ(message, LoadStr(210) + "\n\n" + reason) << k.what;
        EXPECT_TRUE(HasLine(logText, (U("! Ошибка подключения прибора 2 (Второй) на COM6. Не удается открыть COM-порт. ") +
                                      reason)
                                         .utf8_string()))
            << k.what << "\n"
            << logText;
    }
    if (otherProgram >= 0) close(otherProgram);

    // A port number with no file at all.
    second->SetComPort(69);
    std::string logText;
    EXPECT_EQ(Connect(logText),
              LoadStr(210) + U("\n\nCOM70: файл порта не задан. Выберите порт прибора в окне «Подключение приборов»."));
}

TEST_F(ConnectFailures, AnInstrumentThatNeverAnswersIsToldWithTheDeviceWhereWhatTheAttemptsAndWhatToCheck) {
    // Behind the port a line that is up and silent; at the address a
    // listener that takes the connection and says nothing.
    StorePort("COM6", wxString::FromUTF8(line.Path()));
    CKindScope network{{DeviceVxoSampler, U("Талверо ДАЖ-Ривол"), false,
                        [] { return std::make_unique<VxoSampler>(); }, VxoSampler::kDefaultPort}};
    CLoopbackPeer listener;
    const wxString port = "COM6 (" + wxString::FromUTF8(line.Path()) + ")";
    const wxString address = wxString::Format("127.0.0.1:%u", static_cast<unsigned>(listener.Port()));
    // Three attempts, each with its wait, and a pause of 2 s after the
    // first two: the user waits all of it, and the texts say so.
    struct Case {
        const char* what;
        std::function<CSerialADC*()> add;
        wxString device;  // how the texts name it after its number
        wxString reason;  // up to the whole wait
        double leastSeconds;
        wxString advice;
    };
    const Case cases[] = {
        {"the base probe, a device its user named", [&] { return second; }, U("Второй, Демо АЦП"),
         port + U(": прибор не ответил: 3 попытки по 5 с, всего "), 19, LinkAdvice(LinkKind::Serial)},
        {"the detector's", [&] { return devices.AddDevice(DeviceEHD); }, U("ЭХД+КД"),
         port + U(": прибор не ответил: 3 попытки по 5 с, всего "), 19, LinkAdvice(LinkKind::Serial)},
        {"the ADC box's own probe at two rates", [&] { return devices.AddDevice(DeviceBramol); }, U("Талверо Брамол"),
         port + U(": прибор не прислал ни одного байта ни на 2400, ни на 9600 бод (по 1 с на каждой скорости); "
                  "3 попытки, всего "),
         10, LinkAdvice(LinkKind::Serial)},
        {"a network autosampler",
         [&] {
             auto* sampler = static_cast<VxoSampler*>(devices.AddDevice(DeviceVxoSampler));
             sampler->SetDopParam(CLoopbackPeer::kAddress);
             sampler->SetTcpPort(listener.Port());
             return sampler;
         },
         U("Талверо ДАЖ-Ривол"), address + U(": дозатор не ответил: 3 попытки по 1 с, всего "), 7,
         LinkAdvice(LinkKind::Network)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CSerialADC* device = c.add();
        ASSERT_NE(device, nullptr);
        device->SetComPort(5);
        const int number = device->GetDeviceIndex() + 1;
        std::string logText;
        const wxString message = Connect(logText, device->GetDeviceIndex());
        const wxString head = wxString::Format(U("Прибор %d ("), number) + c.device + "). " + c.reason;
        ASSERT_TRUE(message.StartsWith(LoadStr(178) + "\n\n" + head)) << message;
        // The whole wait: "19" or "19.8", then the advice.
        const wxString wait = message.Mid(LoadStr(178).length() + 2 + head.length()).BeforeFirst(' ');
        double seconds = 0;
        EXPECT_TRUE(wait.ToCDouble(&seconds)) << message;
        EXPECT_GE(seconds, c.leastSeconds) << message;
        const wxString reason = c.reason + wait + U(" с. ") + c.advice;
        EXPECT_EQ(message, LoadStr(178) + "\n\n" + wxString::Format(U("Прибор %d ("), number) + c.device + "). " + reason);
        EXPECT_TRUE(HasLine(logText, (wxString::Format(U("! Ошибка подключения прибора %d ("), number) + c.device +
                                      "). " + reason)
                                         .utf8_string()))
            << logText;
    }
    EXPECT_GT(listener.Connections(), 0);
}

}  // namespace
