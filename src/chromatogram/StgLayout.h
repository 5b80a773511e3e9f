// The layout of a compound file checked against the file's size before the
// OLE library reads it: a damaged or crafted header (sector counts beyond
// the file, chains that loop, run off the file or share sectors, a directory
// tree that points outside itself) would keep the library busy for seconds or
// more. A sound file passes in one pass over its allocation tables. A file
// that does not pass is refused with what is wrong with it, in words a user
// can act on (for the message that names the file).
#pragma once
#include <wx/string.h>

// What is wrong with a chromatogram file.
enum class StgFault {
    None,
    Unreadable,       // the file cannot be opened or read: the system's reason
    Empty,            // 0 bytes
    NotCompound,      // no compound file at all, so no chromatogram
    CutShort,         // its layout reaches past its end
    CountBeyondFile,  // a count or size written in it is larger than the file
    Damaged,          // chains that loop or share sectors, a broken header or directory
    NotChromatogram,  // a compound file without the streams of a chromatogram
    TooLarge,         // more samples than the program holds, or than the memory takes
    Cancelled,        // the reading was stopped by its owner
};

struct CStgFault {
    StgFault kind = StgFault::None;
    // One or more Russian sentences naming what is wrong; empty for None.
    wxString reason;

    bool IsNone() const { return kind == StgFault::None; }
};

// The file at path checked as a compound file.
CStgFault CheckCompoundFile(const wxString& path);
// True when the file at path has a sound compound-file layout.
inline bool IsSoundCompoundFile(const wxString& path) { return CheckCompoundFile(path).IsNone(); }
