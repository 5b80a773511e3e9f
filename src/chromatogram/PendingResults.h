// Chromatogram files whose results may be missing from the journal. Before a
// save writes a chromatogram file whose results go to the journal, a record
// naming the file is made in the folder "pending" of the per-user state
// folder, out of the user's data folder (flushed to disk with the folder's
// entry of it) and held while the save goes on; it is removed once the
// journal has the results and the file its key. A record left over names a file that was being saved when the program
// ended, or whose results the journal refused: the next start stores its
// results or names it in the work log, and opening the file stores them too.
//
// A record holds the file's path in UTF-8 and a line end; one without the
// line end was cut before the file was written and names nothing.
#pragma once
#include <vector>

#include <wx/string.h>

#include "base/HeldFile.h"

struct CPendingLeftOver;

class CPendingResults {
public:
    CPendingResults() = default;
    // Let go of without Clear: the record stays.
    ~CPendingResults() = default;
    CPendingResults(CPendingResults&&) = default;
    CPendingResults& operator=(CPendingResults&&) = default;

    // Holds a record of the file: one left over for it when there is one,
    // else a new one written to disk; false and the reason when none can be
    // made.
    bool Mark(const wxString& file, wxString* error = nullptr);
    // Whether the record was there before Mark: an earlier save of the file
    // did not finish.
    bool WasLeftOver() const { return m_bLeftOver; }
    bool IsHeld() const { return m_record.IsHeld(); }
    // The results are in the journal: the record goes.
    void Clear() { m_record.Remove(); }
    // The record stays for the next start or the next opening of the file.
    void Keep() { m_record.Release(); }

    // "<state folder>/pending".
    static wxString Folder();
    // "<data folder>/Pending", where earlier versions kept the records: its
    // records are read as well, and move to Folder() when taken; the folder
    // goes once it is empty.
    static wxString OldFolder();
    // Takes hold of the records that no running program holds, with the
    // files they name, oldest first; records that name nothing are removed.
    static std::vector<CPendingLeftOver> TakeLeftOver();
    // Takes hold of a left-over record of the file; false when there is none
    // (or another program holds it).
    bool TakeLeftOverOf(const wxString& file);

private:
    CHeldFile m_record;
    bool m_bLeftOver = false;
};

// A record taken over from a program that ended, and the file it names.
struct CPendingLeftOver {
    wxString file;
    CPendingResults record;
};
