// The program's options: display switches and decimal places, automation
// switches, folders, the file-name template of new chromatograms, the access
// level, the edition, the detector verification parameters and the order and
// widths of the peak table's columns. Read from the settings store when the
// object is made, written back when it ends; nothing is written in between.
//
// Device threads read the integer options; texts and lists belong to the GUI
// thread.
#pragma once
#include <atomic>
#include <vector>

#include <wx/string.h>

class CSettingsStore;

// An integer option stored as a DWORD: the member, its getter and its setter.
#define TALVERO_INT_OPTION(Name)                  \
public:                                           \
    int Get##Name() const { return Name; }        \
    void Set##Name(int value) { Name = value; }   \
                                                  \
private:                                          \
    std::atomic<int> Name{0};

class ProgrammSetup {
public:
    // The program's options object reads the program's hives.
    ProgrammSetup();
    // An options object over other hives (tests).
    ProgrammSetup(CSettingsStore& user, CSettingsStore& machine);
    virtual ~ProgrammSetup();  // saves
    ProgrammSetup(const ProgrammSetup&) = delete;
    ProgrammSetup& operator=(const ProgrammSetup&) = delete;

    void Load();
    void Save();
    void ReadList(std::vector<int>& list, const wxString& subkey, int defaultEntry);
    void WriteList(const std::vector<int>& list, const wxString& subkey);

    // Detector verification parameters, edited by the verification dialog.
    double C0 = 0;
    double V = 0;
    double Qgn = 0;
    int DetType = 0;
    int DetType2 = 0;
    int UseC0 = 0;
    double PDoza = 0;
    double TKrana = 0;
    double KK = 0;
    int UseKK = 0;

    // Switches, display settings, access level and edition.
    TALVERO_INT_OPTION(ConfirmDisconnect)
    TALVERO_INT_OPTION(AutoSave)
    TALVERO_INT_OPTION(AutoClose)
    TALVERO_INT_OPTION(CheckOpenPassport)
    TALVERO_INT_OPTION(Disconect2)
    TALVERO_INT_OPTION(DriftageCompensation)
    TALVERO_INT_OPTION(NameNumber)
    TALVERO_INT_OPTION(NameName)
    TALVERO_INT_OPTION(NameTime)
    TALVERO_INT_OPTION(NameIndex)
    TALVERO_INT_OPTION(Direction)
    TALVERO_INT_OPTION(NumZnakovC)
    TALVERO_INT_OPTION(NumZnakovH)
    TALVERO_INT_OPTION(NumZnakovS)
    TALVERO_INT_OPTION(NumZnakovT)
    TALVERO_INT_OPTION(FloatType)
    TALVERO_INT_OPTION(Processor)
    TALVERO_INT_OPTION(SavePeak)
    TALVERO_INT_OPTION(PeekWindow)
    TALVERO_INT_OPTION(ViewGroup)
    TALVERO_INT_OPTION(NoViewGroupCalib)
    TALVERO_INT_OPTION(HideUnrecognized)
    TALVERO_INT_OPTION(HideRepers)
    TALVERO_INT_OPTION(SaveFolderType)
    TALVERO_INT_OPTION(MarkPeek)
    TALVERO_INT_OPTION(CheckViewNoMethod)
    TALVERO_INT_OPTION(AutoGenerateMethod)
    TALVERO_INT_OPTION(CheckViewReport)
    TALVERO_INT_OPTION(CheckViewAutoMark)
    TALVERO_INT_OPTION(CheckSaveDb)
    TALVERO_INT_OPTION(CheckSaveCopy)
    TALVERO_INT_OPTION(DrawRiscRep)
    TALVERO_INT_OPTION(LoadDevSettings)
    TALVERO_INT_OPTION(NormSec)
    TALVERO_INT_OPTION(AccessLevel)
    TALVERO_INT_OPTION(SpecialVersion)

public:
    // Devices play their sounds. The options sheet writes it directly.
    std::atomic<int> UseSound{0};
    int GetUseSound() const { return UseSound; }

    // Folders. An empty folder means the per-user data folder, so that no
    // file ever lands in the root of the file system.
    wxString GetLogFolder() const;  // "UserFiles" of the machine hive
    wxString GetPathSaveDb() const;
    void SetPathSaveDb(const wxString& folder) { PathSaveDb = folder; }
    wxString GetPathSaveCopy() const;
    // Creates a missing folder; warns when it cannot. Stores the text in any case.
    void SetPathSaveCopy(const wxString& folder);
    wxString GetMethodPath() const;
    void SetMethodPath(const wxString& folder) { MethodPath = folder; }
    wxString GetOpenPath() const;
    void SetOpenPath(const wxString& folder) { OpenPath = folder; }
    wxString GetFilenameTemplate() const { return FilenameTemplate; }
    void SetFilenameTemplate(const wxString& text) { FilenameTemplate = text; }

    // Base address of the server that receives sent work logs, such as
    // "https://support.example.org"; empty when none is configured. The
    // per-user value, else the machine-wide one.
    wxString GetLogServer() const { return LogServer.empty() ? MachineLogServer : LogServer; }
    void SetLogServer(const wxString& address) { LogServer = address; }

    // Refresh periods (ms) by the processor load.
    int GetProcessorTimeA() const;
    int GetProcessorTimeB() const;
    bool IsGasTestSubstance() const { return DetType2 >= 4 && DetType2 <= 6; }

    // Column order and widths of the peak table.
    int GetColumnOrder(int* order, int count) const;
    void SetColumnOrder(const int* order, int count);
    int GetColumnOrderCount() const { return static_cast<int>(TableOrder.size()); }
    int GetColumnWidth(int column) const;
    void SetColumnWidth(int column, int width);

    // Limits applied on loading: values beyond them are unsafe to use.
    static constexpr int kMaxDecimalPlaces = 15;
    static constexpr int kMaxProcessor = 7;
    static constexpr int kMaxListEntries = 256;

private:
    struct IntOption;
    static const std::vector<IntOption>& IntOptions();
    template <typename T>
    struct PlainOption {
        const char* name;
        T ProgrammSetup::*member;
        T defaultValue;
    };
    static const std::vector<PlainOption<int>>& VerificationInts();
    static const std::vector<PlainOption<double>>& VerificationDoubles();
    wxString FolderOrDataFolder(const wxString& folder) const;

    CSettingsStore& m_user;
    CSettingsStore& m_machine;

    wxString UserFiles;
    wxString PathSaveDb;
    wxString PathSaveCopy;
    wxString MethodPath;
    wxString OpenPath;
    wxString FilenameTemplate;
    wxString LogServer;
    wxString MachineLogServer;
    std::vector<int> TableOrder;
    std::vector<int> TableWidth;
};

#undef TALVERO_INT_OPTION

// The program's one options object; made on first use, saved at exit.
ProgrammSetup& GetProgrammSetup();
