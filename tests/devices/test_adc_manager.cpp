#include <gtest/gtest.h>

#include "base/StringTable.h"
#include "base/SettingsStore.h"
#include "devices/demo/Dummy.h"
#include "helpers/FakeDevices.h"
#include "helpers/TempDir.h"

namespace {


// A user hive in a temporary folder with a device list written into it.
class DeviceListTest : public testing::Test {
protected:
    void WriteDevice(int index, int kind, const char* name = nullptr, bool withPort = true) {
        CRegKey key;
        ASSERT_TRUE(key.Create(store, CADCManager::FormatDeviceKey(index)));
        RegWriteDword(key, "ID", static_cast<uint32_t>(kind));
        if (name) RegWriteString(key, "Name", U(name));
        if (withPort) RegWriteDword(key, "ComPort", 4);
        RegWriteDword(key, "InUse1", 0);
        RegWriteString(key, "LastMethod0", U("Бензин"));
    }
    void WriteCount(uint32_t count) {
        CRegKey key;
        ASSERT_TRUE(key.Create(store, kTalveroKey));
        RegWriteDword(key, "ADCCount", count);
    }
    uint32_t ReadDword(const wxString& keyPath, const char* name, uint32_t def = 999) {
        CRegKey key;
        if (!key.Open(store, keyPath)) return def;
        return RegReadDword(key, name, def);
    }

    TempDir dir;
    CSettingsStore store{dir.File("user.conf"), true};
};

TEST_F(DeviceListTest, LoadSkipsKindsWithoutDriverAndKeepsTheStoredListAtExit) {
    WriteCount(3);
    WriteDevice(0, DeviceDemo, "Демо у окна");
    WriteDevice(1, DeviceQuarlen, "ГХ");  // no driver for it
    WriteDevice(2, DeviceDemo, nullptr, false);
    {
        CFakeManager manager(&store);
        manager.Load();
        ASSERT_EQ(manager.GetDeviceCount(), 2);
        EXPECT_EQ(manager.GetDeviceName(0), U("Демо у окна"));
        EXPECT_EQ(manager.GetDeviceName(1), U("Демо АЦП"));  // no name: the kind's name
        EXPECT_EQ(manager.GetDeviceName(2), "???");
        EXPECT_EQ(manager.GetDevice(1)->GetDeviceIndex(), 1);
        EXPECT_EQ(manager.GetDevice(0)->GetComPort(), 4);
        EXPECT_EQ(manager.GetDevice(1)->GetComPort(), 2);  // "ComPort" missing
        const CADCChannel* channel = manager.GetChannel(0);
        EXPECT_EQ(channel->GetMethodPath(), U("Бензин"));
        EXPECT_FALSE(manager.GetChannel(1)->IsInUse());
        EXPECT_TRUE(manager.GetChannel(2)->IsInUse());
        manager.GetDevice(1)->SetName(U("Второй"));
    }
    // The device without a driver keeps its place and its settings: the list
    // is not written back over it.
    EXPECT_EQ(ReadDword(kTalveroKey, "ADCCount"), 3u);
    EXPECT_EQ(ReadDword(CADCManager::FormatDeviceKey(1), "ID"), static_cast<uint32_t>(DeviceQuarlen));
    CRegKey key;
    ASSERT_TRUE(key.Open(store, CADCManager::FormatDeviceKey(1)));
    wxString name;
    RegReadString(name, key, "Name");
    EXPECT_EQ(name, U("ГХ"));
}

TEST_F(DeviceListTest, SavesTheListAtExitWhenEveryDeviceWasCreated) {
    WriteCount(2);
    WriteDevice(0, DeviceDemo, "Демо у окна");
    WriteDevice(1, DeviceDemo, nullptr, false);
    {
        CFakeManager manager(&store);
        manager.Load();
        ASSERT_EQ(manager.GetDeviceCount(), 2);
        manager.GetDevice(1)->SetName(U("Второй"));
    }
    EXPECT_EQ(ReadDword(kTalveroKey, "ADCCount"), 2u);
    EXPECT_EQ(ReadDword(CADCManager::FormatDeviceKey(1), "ID"), static_cast<uint32_t>(DeviceDemo));
    CRegKey key;
    ASSERT_TRUE(key.Open(store, CADCManager::FormatDeviceKey(1)));
    wxString name;
    RegReadString(name, key, "Name");
    EXPECT_EQ(name, U("Второй"));
    EXPECT_EQ(RegReadDword(key, "ComPort", 99), 2u);

    CFakeManager again(&store);
    again.Load();
    EXPECT_EQ(again.GetDeviceCount(), 2);
    EXPECT_EQ(again.GetDeviceName(1), U("Второй"));
}

TEST_F(DeviceListTest, ExplicitSaveIsNotRepeatedByTheDestructor) {
    {
        CFakeManager manager(&store);
        ASSERT_NE(manager.AddDevice(DeviceDemo), nullptr);
        manager.SaveAndDeleteDevices();
        EXPECT_EQ(manager.GetDeviceCount(), 0);
    }
    EXPECT_EQ(ReadDword(kTalveroKey, "ADCCount"), 1u);
}

TEST_F(DeviceListTest, AddDeviceRefusesAnEleventhDeviceAndUnknownKinds) {
    CFakeManager manager(&store);
    EXPECT_EQ(manager.AddDevice(DeviceKindCount), nullptr);
    EXPECT_EQ(manager.AddDevice(-1), nullptr);
    EXPECT_EQ(manager.AddDevice(DeviceQuarlen), nullptr);
    for (int i = 0; i < CADCManager::kMaxDevices; ++i) ASSERT_NE(manager.AddDevice(DeviceDemo), nullptr);
    EXPECT_EQ(manager.AddDevice(DeviceDemo), nullptr);
    EXPECT_EQ(manager.GetDeviceCount(), 10);
}

TEST_F(DeviceListTest, TheProgramsFactoryMakesTheDemoDeviceOnly) {
    CADCManager manager(&store);
    for (int kind = 0; kind < DeviceKindCount; ++kind) {
        CSerialADC* device = manager.AddDevice(kind);
        EXPECT_EQ(device != nullptr, kind == DeviceDemo) << kind;
        if (!device) continue;
        EXPECT_NE(dynamic_cast<CDummy*>(device), nullptr);
        EXPECT_EQ(device->GetKind(), DeviceDemo);
        EXPECT_EQ(device->GetChannelCount(), 3);
        EXPECT_EQ(device->GetManager(), &manager);
    }
}

TEST_F(DeviceListTest, ChannelLookupByGlobalNumber) {
    CFakeManager manager(&store);
    manager.AddDevice(DeviceDemo);
    manager.AddDevice(DeviceDemo);
    EXPECT_EQ(manager.GetChannel(GlobalChannel(1, 3)), manager.GetDevice(1)->GetChannel(3));
    EXPECT_EQ(manager.GetChannel(GlobalChannel(1, 3))->GetIndex(), 3);
    EXPECT_EQ(manager.GetChannel(GlobalChannel(1, 4)), nullptr);  // four channels
    EXPECT_EQ(manager.GetChannel(GlobalChannel(2, 0)), nullptr);
    EXPECT_EQ(manager.GetChannel(-1), nullptr);
}

TEST_F(DeviceListTest, ChannelsFreeAndRecordingCountOnlyEnabledChannels) {
    CFakeManager manager(&store);
    CFakeDevice* device = static_cast<CFakeDevice*>(manager.AddDevice(DeviceDemo));
    device->Channel(1)->SetRecording(true);
    EXPECT_TRUE(device->AllChannelsFree());  // not connected: channels disabled
    EXPECT_FALSE(device->IsRecording());
    device->MarkConnected();
    EXPECT_FALSE(device->AllChannelsFree());
    EXPECT_TRUE(device->IsRecording());
    EXPECT_TRUE(manager.IsAnyConnected());
    device->Channel(1)->SetRecording(false);
    device->Channel(2)->SetWaiting(true);
    EXPECT_FALSE(device->AllChannelsFree());
    EXPECT_FALSE(device->IsRecording());
    device->Disconnect();
    EXPECT_TRUE(device->AllChannelsFree());
    EXPECT_FALSE(manager.IsAnyConnected());
}

TEST_F(DeviceListTest, SetChannelMethodOnlyOnAConnectedDeviceAndAChannelInUse) {
    CFakeManager manager(&store);
    CFakeDevice* device = static_cast<CFakeDevice*>(manager.AddDevice(DeviceDemo));
    std::vector<int> sent;
    manager.SetCommandSink([&](int id) { sent.push_back(id); });
    manager.SetChannelMethod(0, 2, U("Метан"));
    EXPECT_TRUE(sent.empty());  // not connected
    device->MarkConnected();
    device->GetChannel(1)->SetInUse(false);
    manager.SetChannelMethod(0, 1, U("Метан"));
    manager.SetChannelMethod(0, 7, U("Метан"));
    EXPECT_TRUE(sent.empty());
    manager.SetChannelMethod(0, 2, U("Метан"));
    EXPECT_EQ(sent, std::vector<int>{40342});
    EXPECT_EQ(device->GetChannel(2)->GetMethodPath(), U("Метан"));
    EXPECT_EQ(device->GetChannel(2)->GetRepeatCount(), 1);
    EXPECT_TRUE(device->GetChannel(2)->GetLoadDevSettings());
}

}  // namespace
