// The interface of every instrument the program drives: a device is the
// array of its recording channels, with its user name, serial port number,
// extra parameter text and message list. Drivers derive from it and override
// the virtual operations; the four pure ones have no base behaviour. The
// serial link (port, reader thread) is the acquisition code's.
#pragma once
#include <cstdarg>
#include <memory>
#include <vector>

#include <wx/string.h>

#include "base/MessageFlashing.h"
#include "devices/ADCChannel.h"

class CRegKey;

// Results of CSerialADC::Connect.
enum ConnectResult : int {
    ConnectOk = 0,
    ConnectPortNotOpened = 1,
    ConnectPortNotConfigured = 2,
    ConnectNoAnswer = 3,
    ConnectReaderNotStarted = 4,
};

class CSerialADC {
public:
    // Channels per device at most: channel numbers are folded into command
    // ids as device * 8 + channel.
    static constexpr int kMaxChannels = 8;

    explicit CSerialADC(int channelCount = 0);
    virtual ~CSerialADC();
    CSerialADC(const CSerialADC&) = delete;
    CSerialADC& operator=(const CSerialADC&) = delete;

    // The device's values under its registry key: per channel "InUse%d" and
    // "LastMethod%d", then "ComPort" (2 when missing), "LastLoadMethod",
    // "DopParam" and "Name".
    virtual void SaveSettings(const CRegKey& key);
    virtual void LoadSettings(const CRegKey& key);
    // Disables the channels and ends the connection.
    virtual void Disconnect();
    virtual int GetKind() const = 0;
    // Tells a class that serves several kinds which one it is.
    virtual void SetKind(int kind) { (void)kind; }
    // The device's own settings or operating-mode window.
    virtual void ShowSettings() = 0;
    // Opens the device's port and starts its reader: a ConnectResult.
    virtual int Connect() = 0;
    virtual void SetDopParam(const wxString& text) { m_strDopParam = text; }
    virtual wxString GetDopParam() const { return m_strDopParam; }
    // Takes its position in the device list; false when the device cannot work.
    virtual bool Init(int deviceIndex);
    // Writes the instrument settings of the channel's method into the device.
    virtual void ApplyMethod(CADCChannel* channel) { (void)channel; }
    // The requests of other programs.
    virtual int SwitchStream(int stream) {
        (void)stream;
        return -8;  // switching not supported
    }
    virtual void Prepare() {}
    virtual void SendSignal(int valueNumber) { (void)valueNumber; }
    virtual void SendAtmospherePressure() {}
    // True: the device's key is emptied before the device saves into it.
    virtual bool ClearKeyOnSave() const { return true; }

    int GetDeviceIndex() const { return m_nDeviceIndex; }
    void SetDeviceIndex(int index) { m_nDeviceIndex = index; }
    bool IsConnected() const { return m_bConnected; }
    const wxString& GetName() const { return m_strName; }
    void SetName(const wxString& name) { m_strName = name; }
    // The 0-based port number; "COM%d" shows it + 1.
    int GetComPort() const { return m_nComPort; }
    void SetComPort(int port) { m_nComPort = port; }

    int GetChannelCount() const { return static_cast<int>(m_channels.size()); }
    // Resizes the channel array when n >= 0 (new channels from NewChannel)
    // and gives every channel its index and this device; returns the count,
    // which never exceeds kMaxChannels.
    int SetChannelCount(int n);
    CADCChannel* GetChannel(int index) const;

    // Every enabled channel may start (nothing in hand, not waiting, no delay running).
    bool AllChannelsFree() const;
    // Some enabled channel records.
    bool IsRecording() const;

    // Files a message of the device: "Прибор %d: <text>" goes to the message
    // list with its type (and so to the work log). Any thread.
    void LogMessage(int type, const char* format, ...) __attribute__((format(printf, 3, 4)));
    MessageFlashing& GetMessages() { return m_messages; }

protected:
    // Makes one channel object; drivers with channels of their own override
    // it and set their channel count in their constructor.
    virtual std::unique_ptr<CADCChannel> NewChannel() { return std::make_unique<CADCChannel>(); }

    bool m_bConnected = false;

private:
    std::vector<std::unique_ptr<CADCChannel>> m_channels;
    wxString m_strName;
    int m_nComPort = 1;
    wxString m_strDopParam;
    wxString m_strLastLoadMethod;
    MessageFlashing m_messages;
    int m_nDeviceIndex = -1;
};
