// A chromatogram file read before its window is made. The read, and the
// measuring of its peaks on the signal read, run on a thread of its own
// while the window thread goes on (CBackgroundWait: the
// windows stay painted and usable, and a read that takes a while shows its
// progress with a Cancel); the document then made for the file takes what
// was read (CTalveroDoc::OnOpenDocument), so its window shows the whole
// chromatogram at once. A file that cannot be read is told here, with what
// is wrong with it, and no window is made.
#pragma once
#include <wx/string.h>

#include "chromatogram/Chromatogram.h"

class CChromatogramOpening {
public:
    enum class State {
        Ready,      // read; the document made for the path takes it
        Failed,     // told to the user
        Cancelled,  // the user (or the program's end) stopped the read
        Busy,       // another opening reads the same file just now
    };

    // Reads the chromatogram file at path.
    explicit CChromatogramOpening(const wxString& path);
    ~CChromatogramOpening();
    CChromatogramOpening(const CChromatogramOpening&) = delete;
    CChromatogramOpening& operator=(const CChromatogramOpening&) = delete;

    State GetState() const { return m_state; }

    // Whether the file's name is a chromatogram file's (*.stg, in any case).
    static bool IsChromatogramFile(const wxString& path);
    // What a Ready opening read of that file, for the document that opens
    // it; null when there is none.
    static CStgContent* Find(const wxString& path);

private:
    wxString m_path;
    State m_state = State::Busy;
    bool m_bReading = false;
    CStgContent m_content;
};
