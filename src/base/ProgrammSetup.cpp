/*
 * Keeps the program's options between runs: Load reads them from the user's settings store and
 * fills some folders from the machine's, Save writes to the user's store only. Tables that pair a
 * stored name with a member and a default drive both directions for numbers; texts and lists are
 * handled singly. Load works in a fixed order: user values, machine fallbacks, then repair of
 * lists and ranges. The object from GetProgrammSetup is never destroyed, so a helper saves it at
 * exit.
 */
#include "base/ProgrammSetup.h"

#include <algorithm>
#include <numeric>

#include "base/FileUtil.h"
#include "base/Logger.h"
#include "base/NumberFormat.h"
#include "base/Prompt.h"
#include "base/SettingsStore.h"

namespace {

const char* const kDefaultFilenameTemplate = "{method}_{day}{month}{year}_{hour}{minute}{second}";

}  // namespace

// A row for an option held in an atomic int; the verification parameters are plain members and use
// PlainOption instead. Adding a row is enough to have the option both loaded and saved.
struct ProgrammSetup::IntOption {
    // The name under which the value is stored: after a renaming, the value saved under the old
    // name is no longer read.
    const char* name;
    std::atomic<int> ProgrammSetup::*member;
    int defaultValue;
};

const std::vector<ProgrammSetup::IntOption>& ProgrammSetup::IntOptions() {
    static const std::vector<IntOption> options = {
        {"ConfirmDisconnect", &ProgrammSetup::ConfirmDisconnect, 1},
        {"AutoSave", &ProgrammSetup::AutoSave, 0},
        {"AutoClose", &ProgrammSetup::AutoClose, 0},
        {"CheckOpenPassport", &ProgrammSetup::CheckOpenPassport, 0},
        {"Disconect2", &ProgrammSetup::Disconect2, 1},
        {"DriftageCompensation", &ProgrammSetup::DriftageCompensation, 0},
        {"NameNumber", &ProgrammSetup::NameNumber, 0},
        {"NameName", &ProgrammSetup::NameName, 1},
        {"NameTime", &ProgrammSetup::NameTime, 0},
        {"NameIndex", &ProgrammSetup::NameIndex, 0},
        {"Direction", &ProgrammSetup::Direction, 1},
        {"NumZnakovC", &ProgrammSetup::NumZnakovC, 3},
        {"NumZnakovH", &ProgrammSetup::NumZnakovH, 3},
        {"NumZnakovS", &ProgrammSetup::NumZnakovS, 3},
        {"NumZnakovT", &ProgrammSetup::NumZnakovT, 3},
        {"FloatType", &ProgrammSetup::FloatType, 0},
        {"Processor", &ProgrammSetup::Processor, 3},
        {"SavePeak", &ProgrammSetup::SavePeak, 1},
        {"PeekWindow", &ProgrammSetup::PeekWindow, 0},
        {"ViewGroup", &ProgrammSetup::ViewGroup, 1},
        {"NoViewGroupCalib", &ProgrammSetup::NoViewGroupCalib, 0},
        {"UseSound", &ProgrammSetup::UseSound, 0},
        {"HideUnrecognized", &ProgrammSetup::HideUnrecognized, 0},
        {"HideRepers", &ProgrammSetup::HideRepers, 0},
        {"SaveFolderType", &ProgrammSetup::SaveFolderType, 0},
        {"MarkPeek", &ProgrammSetup::MarkPeek, 0},
        {"CheckViewNoMethod", &ProgrammSetup::CheckViewNoMethod, 0},
        {"AutoGenerateMethod", &ProgrammSetup::AutoGenerateMethod, 0},
        {"CheckViewReport", &ProgrammSetup::CheckViewReport, 1},
        {"CheckViewAutoMark", &ProgrammSetup::CheckViewAutoMark, 1},
        {"CheckSaveDb", &ProgrammSetup::CheckSaveDb, 0},
        {"CheckSaveCopy", &ProgrammSetup::CheckSaveCopy, 0},
        {"DrawRiscRep", &ProgrammSetup::DrawRiscRep, 1},
        {"LoadDevSettings", &ProgrammSetup::LoadDevSettings, 1},
        {"NormSec", &ProgrammSetup::NormSec, 0},
        {"AccessLevel", &ProgrammSetup::AccessLevel, 1},
        {"SpecialVersion", &ProgrammSetup::SpecialVersion, 0},
    };
    return options;
}

// The verification parameters.
const std::vector<ProgrammSetup::PlainOption<int>>& ProgrammSetup::VerificationInts() {
    static const std::vector<PlainOption<int>> options = {
        {"DetType", &ProgrammSetup::DetType, 0},
        {"DetType2", &ProgrammSetup::DetType2, 0},
        {"UseC0", &ProgrammSetup::UseC0, 0},
        {"UseKK", &ProgrammSetup::UseKK, 0},
    };
    return options;
}

const std::vector<ProgrammSetup::PlainOption<double>>& ProgrammSetup::VerificationDoubles() {
    static const std::vector<PlainOption<double>> options = {
        {"C0", &ProgrammSetup::C0, 1},          {"V", &ProgrammSetup::V, 1},
        {"Qgn", &ProgrammSetup::Qgn, 30},       {"PDoza", &ProgrammSetup::PDoza, 765},
        {"TKrana", &ProgrammSetup::TKrana, 25}, {"KK", &ProgrammSetup::KK, 40},
    };
    return options;
}

ProgrammSetup::ProgrammSetup() : ProgrammSetup(CSettingsStore::User(), CSettingsStore::Machine()) {}

ProgrammSetup::ProgrammSetup(CSettingsStore& user, CSettingsStore& machine) : m_user(user), m_machine(machine) {
    Load();
}

// Writes whatever the members hold at this moment, so an object made with the two-store
// constructor stores its changes without an explicit Save.
ProgrammSetup::~ProgrammSetup() { Save(); }

void ProgrammSetup::Load() {
    CRegKey key;
    // Without the user key nothing below runs, neither the machine values nor the range limits,
    // and the members keep their initial values.
    if (!key.Create(m_user, kTalveroKey)) return;

    // Values travel as unsigned 32-bit numbers and are cast back: -1 is stored as 4294967295 and
    // comes back as -1.
    for (const IntOption& o : IntOptions())
        this->*o.member = static_cast<int>(RegReadDword(key, o.name, static_cast<uint32_t>(o.defaultValue)));
    for (const PlainOption<int>& o : VerificationInts())
        this->*o.member = static_cast<int>(RegReadDword(key, o.name, static_cast<uint32_t>(o.defaultValue)));
    for (const PlainOption<double>& o : VerificationDoubles()) this->*o.member = RegReadDouble(key, o.name, o.defaultValue);
    // The copies folder defaults to the data folder (an empty text).
    RegReadString(PathSaveCopy, key, "PathSaveCopy");

    CRegKey machine;
    const bool installed = machine.Create(m_machine, kTalveroKey);
    if (installed) {
        // These two come from the machine's store alone, and Save does not write them.
        RegReadString(UserFiles, machine, "UserFiles");
        RegReadString(MachineLogServer, machine, "LogServer");
    }

    // The user's folders must be read before the machine block below, which decides by PathSaveDb
    // what to replace.
    RegReadString(PathSaveDb, key, "PathSaveDb");
    RegReadString(MethodPath, key, "MethodPath");
    RegReadString(OpenPath, key, "OpenPath");
    if (installed) {
        // An empty database folder takes the other two folders along from the
        // machine hive; a missing one only itself.
        if (PathSaveDb.empty()) {
            RegReadString(MethodPath, machine, "MethodPath");
            RegReadString(OpenPath, machine, "OpenPath");
        }
        if (!IsFolder(PathSaveDb)) RegReadString(PathSaveDb, machine, "PathSaveDb");
    }

    RegReadString(FilenameTemplate, key, "FilenameTemplate", kDefaultFilenameTemplate);
    RegReadString(LogServer, key, "LogServer");

    // The last argument stands in for a single missing entry: -1 in the order, 0 in the widths.
    ReadList(TableOrder, "TableOrder", -1);
    ReadList(TableWidth, "TableWidth", 0);
    // all_of is also true for an empty list, so no widths at all and nothing but zeros both end as
    // seven columns of 80.
    if (std::all_of(TableWidth.begin(), TableWidth.end(), [](int w) { return w == 0; })) TableWidth.assign(7, 80);
    // Comes after the repair of the widths because it takes its length from them: seven widths
    // give the order 0 to 6.
    if (TableOrder.empty()) {
        TableOrder.resize(TableWidth.size());
        std::iota(TableOrder.begin(), TableOrder.end(), 0);
    }

    // Decimal places build number formats and the processor load sets timer
    // periods: keep both where they work.
    for (std::atomic<int>* places : {&NumZnakovC, &NumZnakovH, &NumZnakovS, &NumZnakovT})
        *places = std::clamp(places->load(), 0, kMaxDecimalPlaces);
    // GetProcessorTimeA and GetProcessorTimeB subtract a multiple of this value, so an unlimited
    // one could make their results negative.
    Processor = std::clamp(Processor.load(), 0, kMaxProcessor);
}

// Writes the defaults out as well, so once a user's options have been saved, a default changed
// later in the tables no longer reaches that user.
void ProgrammSetup::Save() {
    CRegKey key;
    if (!key.Create(m_user, kTalveroKey)) return;

    for (const IntOption& o : IntOptions()) RegWriteDword(key, o.name, static_cast<uint32_t>((this->*o.member).load()));
    for (const PlainOption<int>& o : VerificationInts()) RegWriteDword(key, o.name, static_cast<uint32_t>(this->*o.member));
    for (const PlainOption<double>& o : VerificationDoubles()) RegWriteDouble(key, o.name, this->*o.member);
    RegWriteString(key, "PathSaveCopy", PathSaveCopy);
    // A folder that Load took from the machine's store is written here as the user's own. The next
    // Load then finds it filled and keeps it for as long as the folder exists.
    RegWriteString(key, "PathSaveDb", PathSaveDb);
    RegWriteString(key, "MethodPath", MethodPath);
    RegWriteString(key, "OpenPath", OpenPath);
    RegWriteString(key, "FilenameTemplate", FilenameTemplate);
    RegWriteString(key, "LogServer", LogServer);
    WriteList(TableOrder, "TableOrder");
    WriteList(TableWidth, "TableWidth");
}

void ProgrammSetup::ReadList(std::vector<int>& list, const wxString& subkey, int defaultEntry) {
    CRegKey key;
    if (!key.Create(m_user, wxString(kTalveroKey) + "\\" + subkey)) return;
    // The old entries go only once the key is open. A count of 0 therefore leaves an empty list,
    // which Load then replaces with its own columns.
    list.clear();
    // A damaged count must not make the program read billions of entries.
    const uint32_t count = std::min<uint32_t>(RegReadDword(key, "Count", 0), kMaxListEntries);
    for (uint32_t i = 0; i < count; ++i)
        list.push_back(static_cast<int>(RegReadDword(key, FormatC("Value%u", i), static_cast<uint32_t>(defaultEntry))));
}

void ProgrammSetup::WriteList(const std::vector<int>& list, const wxString& subkey) {
    CRegKey key;
    if (!key.Create(m_user, wxString(kTalveroKey) + "\\" + subkey)) return;
    // The count bounds what ReadList takes: when a list shrinks from 9 entries to 7, Value7 and
    // Value8 are not removed here but are no longer read.
    RegWriteDword(key, "Count", static_cast<uint32_t>(list.size()));
    for (size_t i = 0; i < list.size(); ++i) RegWriteDword(key, FormatC("Value%zu", i), static_cast<uint32_t>(list[i]));
}

// The data folder is put in at each call and not stored in the member, so an empty text keeps its
// meaning of "default" when the options are saved.
wxString ProgrammSetup::FolderOrDataFolder(const wxString& folder) const {
    return folder.empty() ? GetUserDataFolder() : folder;
}

wxString ProgrammSetup::GetLogFolder() const { return FolderOrDataFolder(UserFiles); }
wxString ProgrammSetup::GetPathSaveDb() const { return FolderOrDataFolder(PathSaveDb); }
wxString ProgrammSetup::GetPathSaveCopy() const { return FolderOrDataFolder(PathSaveCopy); }
wxString ProgrammSetup::GetMethodPath() const { return FolderOrDataFolder(MethodPath); }
wxString ProgrammSetup::GetOpenPath() const { return FolderOrDataFolder(OpenPath); }

void ProgrammSetup::SetPathSaveCopy(const wxString& folder) {
    // The folder is tried in its resolved form, but the text is stored as given, so an empty one
    // stays empty. A failure only brings the message; the new path is taken over all the same.
    if (!MakeFolders(FolderOrDataFolder(folder)))
        TalveroMessageBox(wxString::FromUTF8("Директория для сохранения копий хроматограмм не существует!\n"
                                             "Копии сохраняться не будут!"),
                          MB_OK);
    PathSaveCopy = folder;
}

// The load lowers both times: 3 gives 2987 here and 1758 below, 7 gives 303 and 102. From 8 on
// both would be negative.
int ProgrammSetup::GetProcessorTimeA() const { return 5000 - 671 * Processor; }
int ProgrammSetup::GetProcessorTimeB() const { return 3000 - 414 * Processor; }

// Returns how many entries were copied; the rest of order is left untouched. With room for 9 and
// seven stored, the result is 7 and the last two places keep their old content.
int ProgrammSetup::GetColumnOrder(int* order, int count) const {
    if (!order || count < 0) return 0;
    const int n = std::min(count, static_cast<int>(TableOrder.size()));
    std::copy_n(TableOrder.begin(), n, order);
    return n;
}

// A count of 0 with a valid pointer empties the order; saved like that, it is rebuilt as 0, 1, 2
// and so on by the next Load.
void ProgrammSetup::SetColumnOrder(const int* order, int count) {
    if (!order || count < 0) return;
    TableOrder.assign(order, order + count);
}

int ProgrammSetup::GetColumnWidth(int column) const {
    if (column < 0 || column >= static_cast<int>(TableWidth.size())) return 0;
    return TableWidth[static_cast<size_t>(column)];
}

void ProgrammSetup::SetColumnWidth(int column, int width) {
    if (column < 0) return;
    // Columns skipped by the growth get width 0: with seven columns, setting column 9 makes ten,
    // and 7 and 8 read as 0.
    if (column >= static_cast<int>(TableWidth.size())) TableWidth.resize(static_cast<size_t>(column) + 1, 0);
    TableWidth[static_cast<size_t>(column)] = width;
}

ProgrammSetup& GetProgrammSetup() {
    GetLogger();  // made first, so that at exit the options are saved before the log's stop line
    // Never destroyed: code that runs at exit may still read the options.
    static ProgrammSetup* const setup = new ProgrammSetup();
    // Made once, after the options exist, and destroyed at exit, which triggers the last Save.
    // Code that runs later during exit can still read the options, but its changes are no longer
    // stored by this helper.
    static const struct SaveAtExit {
        ProgrammSetup* setup;
        ~SaveAtExit() { setup->Save(); }
    } saver{setup};
    return *setup;
}
