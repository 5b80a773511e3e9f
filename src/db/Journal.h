// The journal file "Talvero.db": created from the built-in schema when the
// database folder has none, opened at start-up with the offer of a repair,
// repaired and compacted by the database commands.
#pragma once
#include <vector>

#include <wx/string.h>

#include "db/DaoDatabase.h"

inline constexpr const char* kJournalFileName = "Talvero.db";

// The journal file: a path ending in ".db" names the file itself, any other
// path is the database folder.
wxString JournalPath(const wxString& folderOrFile);

// Creates an empty journal (tables, indexes, stored queries) at path, which
// must not exist yet; the file appears complete or not at all. Throws
// CDaoException.
void CreateJournal(const wxString& path);

// The first table or stored query the program needs that the open database
// lacks; empty when it has them all.
wxString FindMissingJournalObject(CDaoDatabase& db);

// Opens the journal at path, creating it (and its folder) first when there is
// none, and checks that it has every table and stored query and that the
// engine's quick check finds every page sound. Throws CDaoException; the
// database is then closed.
void OpenJournal(CDaoDatabase& db, const wxString& path);

// The journal finds the analyses of a station through the folded key column
// StationKey, which every SQLite client can read. Journals of earlier versions
// lack it: OpenJournal adds it when the file may be written.
bool HasStationKeys(CDaoDatabase& db);
// Gives every analysis without a key its station's folded name (rows added
// or renamed by other tools or earlier versions, and after the program's own
// writes). Throws CDaoException.
void FillStationKeys(CDaoDatabase& db);
// The same where the journal has keys; a key that cannot be written now (a
// journal that may not be written, or busy) is logged and left for later.
void FillStationKeysIfAny(CDaoDatabase& db);

// What a repair did.
struct CRepairReport {
    // One table of a rebuilt journal.
    struct Table {
        wxString name;
        long copied = 0;  // rows carried over
        long lost = 0;    // rows of the damaged file not carried over; -1 when unknown
    };
    wxString keptAside;      // where the damaged file was kept; empty when it needed no rebuild
    bool rowsLost = false;   // some rows of the damaged file could not be read
    long rowsCopied = 0;
    std::vector<Table> tables;  // every table, in schema order, after a rebuild
    long orphanResults = 0;  // results kept whose analysis row is not in the rebuilt journal
};

// Start-up: opens the journal; when that fails, shows the error and asks
// whether to repair it; after a successful repair the database is open. A
// journal held by another program is not damaged: the user may try again,
// no repair is offered. Neither is one for a file that cannot be written or
// a journal that could not be created. False when the program cannot go on.
bool OpenDatabase(CDaoDatabase& db, const wxString& folderOrFile);

// Repairs the journal last opened by db (GetName) and opens it again. A sound
// file is compacted in place; a damaged one is rebuilt from what can be read
// into a new file, which replaces it only when complete, and the damaged file
// is kept beside it. Errors are reported; false when the database could not
// be repaired or opened again (it is then closed).
bool RepairDatabase(CDaoDatabase& db, CRepairReport* report = nullptr);

// The database commands: repair (with the message of its success) and
// compaction (VACUUM in place; a closed database is opened first). Errors
// are reported. The caller shows the wait cursor.
void OnRepairDatabase(CDaoDatabase& db);
void OnCompactDatabase(CDaoDatabase& db);
