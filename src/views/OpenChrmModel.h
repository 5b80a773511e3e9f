// What the chromatogram open dialog works on, without its window: the
// chromatograms (*.stg, the extension in any case) of a folder with the date,
// sample, method, sampling point and spot of each file's passport; the kind
// filter, the date order and the three filter lists; the joint selection of
// chromatograms recorded together; the order of the chosen files; copying,
// moving, deleting, creating and renaming folders with their checks and
// texts; storing the results of chosen files in the journal; and the dialog's
// values in the user settings. Questions and messages go through the prompt
// service.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include <wx/string.h>

class CChromatogram;

// One chromatogram file of the folder.
struct COpenChrmEntry {
    wxString name;      // the file's name without its extension
    wxString fileName;  // the file's name with its extension, as it is on disk
    wxString sample;    // "????" when the passport cannot be read
    wxString method;    // empty when the passport cannot be read
    wxString point;     // sampling point ("Пункт отбора")
    wxString spot;      // sampling spot ("Точка отбора")
    int64_t time = 0;   // analysis time, or the file's write time when the passport cannot be read
    bool calibration = false;
    bool readable = false;      // the passport was read
    bool oldestFirst = false;   // the date order when the folder was scanned
};

// What storing in the journal needs of the program's chromatogram documents.
class IChromatogramDocuments {
public:
    virtual ~IChromatogramDocuments() = default;
    // The open document whose file is path (compared without case); null for none.
    virtual CChromatogram* FindOpen(const wxString& path) = 0;
    // The document's own save to path; false when it failed.
    virtual bool Save(CChromatogram& doc, const wxString& path) = 0;
    // A new empty document of the chromatogram template; null when none can be made.
    virtual std::unique_ptr<CChromatogram> CreateNew() = 0;
    // The document's own open of path; false when it failed.
    virtual bool Open(CChromatogram& doc, const wxString& path) = 0;
};

// The document to read the file path from: the open one, after its own save
// to path, or else a new empty one that created owns (not opened yet). Null
// when the save fails or no document can be made (string 61700 shown). An
// open document whose name differs from path in letter case only belongs to
// another file here and is not saved over this one.
CChromatogram* DocumentForFile(const wxString& path, IChromatogramDocuments& docs,
                               std::unique_ptr<CChromatogram>& created);

class COpenChrmModel {
public:
    // The kinds of the kind filter.
    enum Kind : int { KindAny = 0, KindCalibration = 1, KindAnalysis = 2 };
    // Chromatograms less than this apart are chosen together, s.
    static constexpr int64_t kJointSeconds = 10;
    // The sample shown for a file whose passport cannot be read.
    static constexpr const char* kUnreadable = "????";

    // The no-filter texts from the string table (118, 120, 119).
    COpenChrmModel();

    // ---- Settings ------------------------------------------------------------------
    // "OpenDirType", "LastOpenPath1" and "LastOpenPath2" from the user
    // settings; both paths default to the chromatogram folder of the options.
    void LoadSettings();
    // Writes those three and "MultiSelectMode" (the joint selection); false
    // when the settings could not be written.
    bool SaveSettings() const;
    // The folder that opens first: the last path of the active mode.
    wxString StartFolder() const { return m_bWholeFileSystem ? m_strLastPath1 : m_strLastPath2; }
    // The last path of the active mode := folder.
    void SetLastPath(const wxString& folder);

    // ---- The folder ----------------------------------------------------------------
    // Reads the chromatograms of m_strFolder, keeps those of the kind filter
    // and orders them by time (newest first, or oldest first).
    void Scan();
    const std::vector<COpenChrmEntry>& Entries() const { return m_entries; }
    // The full path of an entry.
    wxString PathOf(const COpenChrmEntry& entry) const;
    wxString PathOf(int index) const { return PathOf(m_entries.at(static_cast<size_t>(index))); }

    // The three filter lists: each value once (exact comparison) and the
    // no-filter text; the methods sorted without case, the points and spots
    // in the order of the entries with the no-filter text last.
    struct CFilterLists {
        std::vector<wxString> methods, points, spots;
    };
    CFilterLists FilterLists() const;
    // The indices of the entries that pass the three filters (a no-filter text
    // or an empty text passes all; otherwise compared without case), in order.
    std::vector<int> Filter(const wxString& method, const wxString& point, const wxString& spot) const;
    // The date column: "%d.%m.%y" in local time.
    static wxString DateText(int64_t time);

    // The preview of a file: the summary of its passport, or "Ошибка чтения !!!"
    // when it cannot be read (false then).
    static bool Preview(const wxString& path, wxString& text);

    // ---- Selection ---------------------------------------------------------------------
    // The rows besides the clicked one that the joint selection adds: those
    // whose entry's time lies less than kJointSeconds from the clicked one's.
    // rows: the entry index of every row of the list.
    std::vector<int> JointRows(const std::vector<int>& rows, int clickedRow) const;
    // The chosen rows in their order: the focused row first (when there is
    // one), then every other selected row in list order.
    static std::vector<int> SelectionOrder(int focusedRow, const std::vector<int>& selectedRows);

    // ---- Files -------------------------------------------------------------------------
    // Copies (or moves) the files into folder. Refused without a word when
    // folder is the current one. A same-named file in the target is replaced
    // only when the user says so; a move deletes a source only after its copy
    // succeeded. Files that failed are named in one message and in the work
    // log. True when the files were handled (whatever their single outcome).
    bool TransferFiles(const std::vector<wxString>& paths, const wxString& folder, bool move);
    // The question before deleting: one file by its name (string 193),
    // several by their count (string 194); true for Yes.
    bool ConfirmDelete(const std::vector<wxString>& paths) const;
    // Moves the files into the trash; the number moved.
    int DeleteFiles(const std::vector<wxString>& paths) const;

    // Whether a folder may be created here; the refusal is shown.
    bool MayCreateFolder() const;
    // Creates the folder name in the current folder; the refusal or the
    // failure is shown ("Невозможно создать папку!"). On success the last
    // path of the chromatogram folder becomes the new folder.
    bool CreateFolder(const wxString& name);
    // Whether the current folder may be renamed; name := its last component.
    // A folder without a parent is refused silently, the others with a message.
    bool MayRenameFolder(wxString& name) const;
    // Renames the current folder to name; the refusal or the failure is shown
    // ("Невозможно переименовать папку!"). On success the last path of the
    // chromatogram folder becomes the renamed folder.
    bool RenameFolder(const wxString& name);
    // Whether name may name a folder: not empty, "." or "..", and without
    // path separators, control characters or characters refused in file names.
    static bool IsValidFolderName(const wxString& name);

    // ---- The journal -------------------------------------------------------------------
    // Stores the results of each file in turn: an open document of the file is
    // saved first and used, else a new document is made (failure: string
    // 61700); the file is opened into it and its results stored. Stops at the
    // first failure; false then.
    static bool StoreInDatabase(const std::vector<wxString>& paths, IChromatogramDocuments& docs);

    // ---- State -------------------------------------------------------------------------
    wxString m_strFolder;        // the folder whose files are listed
    wxString m_strLastPath1;     // last folder chosen with the whole file system shown
    wxString m_strLastPath2;     // last folder chosen within the chromatogram folder
    wxString m_strAllMethods;    // the no-filter items
    wxString m_strAllPoints;
    wxString m_strAllSpots;
    bool m_bWholeFileSystem = false;
    bool m_bJoint = false;       // joint selection
    int m_nKind = KindAny;
    bool m_bOldestFirst = false;

private:
    // Whether the current folder lies within the chromatogram folder of the options.
    bool InChromatogramFolder() const;

    std::vector<COpenChrmEntry> m_entries;
};
