// The settings windows of the ADC boxes, opened by the device's settings
// command: "Параметры работы АЦП4" (dialog 284) for the plain box, with the
// inversion per channel, the channel each start input acts on, the state of
// the connection and the ranges the box reported; "Параметры работы КД+АЦП"
// (dialog 325) for the box with the conductivity detector, with the
// detector's offset and temperature and the inversion, applied at once by
// "Применить". They keep nothing of their own: they read from and write to
// the driver, and the device list stores the values when it saves.
#pragma once
#include <wx/dialog.h>
#include <wx/timer.h>

class CADC4;
class CADC4_1;
class wxStaticBitmap;
class wxStaticBoxSizer;

// The connection lines both windows share and the timer that refreshes them.
class CADC4StatusDlg : public wxDialog {
public:
    enum : int {
        IDC_CONNECTION = 2256,  // "Подключение прибора" and its icon
        IDC_EXCHANGE = 2257,    // "Обмен данными с прибором" and its icon
    };
    // The icon shown on both lines: 171 connected, 272 not.
    int GetIconId() const { return m_nIcon; }

    // The refresh stops with the window.
    ~CADC4StatusDlg() override;

protected:
    CADC4StatusDlg(const wxString& title, CADC4& device);
    // The two lines in a group of the title given.
    wxStaticBoxSizer* MakeStatusGroup(const wxString& title);
    // Starts the refresh (period GetProcessorTimeB) and refreshes once.
    void StartStatus();
    // The timer: the icons from the connected flag.
    virtual void RefreshStatus();

    CADC4& m_device;

private:
    wxTimer m_timer;
    int m_nIcon = 0;
    wxStaticBitmap* m_pIcons[2] = {nullptr, nullptr};
};

class CADC4Settings : public CADC4StatusDlg {
public:
    enum : int {
        IDC_INVERT1 = 2431,
        IDC_INVERT2 = 2101,
        IDC_INVERT3 = 2102,  // hidden
        IDC_INVERT4 = 2103,  // hidden
        IDC_RANGES = 2689,
        IDC_BUTTON1 = 2943,
        IDC_BUTTON2 = 2233,
    };
    explicit CADC4Settings(CADC4& device);
    // Runs the window modally: 1 after OK, 0 when it was closed otherwise.
    virtual int Run();
    // The range line: "Канал 1: <range>Канал 2: <range>".
    static wxString RangeLine(const CADC4& device);

protected:
    void RefreshStatus() override;

private:
    void OnOk();
};

class CADC4_1Settings : public CADC4StatusDlg {
public:
    enum : int {
        IDC_OFFSET = 2437,
        IDC_TEMPERATURE = 2213,
        IDC_INVERT = 2378,
        IDC_APPLY = 2363,
    };
    static constexpr int kMinOffset = 1;
    static constexpr int kMaxOffset = 1022;
    static constexpr int kMinTemperature = 0;
    static constexpr int kMaxTemperature = 100;

    explicit CADC4_1Settings(CADC4_1& device);
    virtual int Run();

private:
    // Reads and checks the controls and hands the values to the detector;
    // false (the user told, nothing changed) when a value is refused.
    bool Apply();

    CADC4_1& m_detector;
};

// Installs both windows as the settings windows of kinds 2 and 3.
void InstallAdcBoxWindows();
