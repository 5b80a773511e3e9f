// One program per user: an advisory lock on a file of the user's data
// folder, held while the program runs. The system lets the lock go when the
// process ends, however it ends, so a crash leaves no stale lock behind; the
// programs the program starts (viewers, plug-ins) do not inherit it.
#pragma once
#include <wx/string.h>

class CInstanceLock {
public:
    CInstanceLock() = default;
    ~CInstanceLock() { Release(); }
    CInstanceLock(const CInstanceLock&) = delete;
    CInstanceLock& operator=(const CInstanceLock&) = delete;

    enum class Result { Taken, HeldByAnother, Unusable };
    // Takes the lock on the file, made when missing. Unusable (with the
    // system's reason) when the file cannot be opened.
    Result Acquire(const wxString& path, wxString* error = nullptr);
    void Release();
    bool IsHeld() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};
