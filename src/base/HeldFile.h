// A file that this program holds: open and locked (flock, exclusive) for as
// long as it is held. Another copy of the program, or another holder in this
// one, cannot take it meanwhile, and sees that it is in use; a program that
// ends, however it ends, lets go of it. Letting go keeps the file; Remove
// deletes it.
#pragma once
#include <wx/string.h>

class CHeldFile {
public:
    CHeldFile() = default;
    ~CHeldFile() { Release(); }
    CHeldFile(const CHeldFile&) = delete;
    CHeldFile& operator=(const CHeldFile&) = delete;
    CHeldFile(CHeldFile&& other) noexcept;
    CHeldFile& operator=(CHeldFile&& other) noexcept;

    // Creates a new file (none of that name may exist, mode 0600), held and
    // open for writing; false and the reason when it cannot be made.
    bool Create(const wxString& path, wxString* error = nullptr);
    // Holds an existing file; false when it is gone or held already.
    bool Take(const wxString& path);
    // Gives the held file another name in the same file system (replacing
    // a file of that name); false and the reason when it cannot be renamed.
    bool Rename(const wxString& to, wxString* error = nullptr);
    // Lets go of the file, which stays.
    void Release();
    // Deletes the file and lets go of it.
    void Remove();

    bool IsHeld() const { return m_fd >= 0; }
    // The open descriptor while held (read and write), else -1.
    int Fd() const { return m_fd; }
    const wxString& GetPath() const { return m_strPath; }

private:
    int m_fd = -1;
    wxString m_strPath;
};
