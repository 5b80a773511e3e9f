// The journal file "Talvero.db": created from the built-in schema when the
// database folder has none, opened at start-up with the offer of a repair,
// repaired and compacted by the database commands.
#pragma once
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
// none, and checks that it has every table and stored query. Throws
// CDaoException; the database is then closed.
void OpenJournal(CDaoDatabase& db, const wxString& path);

// What a repair did.
struct CRepairReport {
    wxString keptAside;      // where the damaged file was kept; empty when it needed no rebuild
    bool rowsLost = false;   // some rows of the damaged file could not be read
    long rowsCopied = 0;
};

// Start-up: opens the journal; when that fails, shows the error and (unless
// the file cannot be written at all) asks whether to repair it; after a
// successful repair the database is open. False when the program cannot go on.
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
