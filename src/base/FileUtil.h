// Whole-file reading and writing. Files the program owns are written
// atomically: the bytes go to a temporary file in the same folder, which is
// flushed to disk and renamed over the target, so a failed write never leaves
// a half-written file or destroys the previous one.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include <wx/string.h>

// Temporary files of the atomic writes are named "<prefix>XXXXXX" in the
// target's folder: short names of their own, so that every target name that
// fits the file system can be written. Such a file left behind by a write
// that was killed before its rename is removed by the next write to that
// folder once it has been untouched for an hour.
inline constexpr const char* kTempFilePrefix = ".~tv";

// Reads the whole file; false (and an error text) when it cannot be read.
bool ReadFileBytes(const wxString& path, std::vector<uint8_t>& bytes, wxString* error = nullptr);

// Writes the bytes atomically; false (and an error text) on failure, in which
// case the previous file is untouched and no temporary file is left behind.
bool WriteFileAtomically(const wxString& path, const void* data, size_t size, wxString* error = nullptr);
inline bool WriteFileAtomically(const wxString& path, const std::vector<uint8_t>& bytes, wxString* error = nullptr) {
    return WriteFileAtomically(path, bytes.data(), bytes.size(), error);
}

// A temporary path in the target's folder (kTempFilePrefix and six random
// characters), created empty and exclusively; empty when it cannot be created.
wxString MakeTempFileBeside(const wxString& path);

// Flushes the folder that holds path to disk, so that a file made or
// renamed there is found after a power cut; false when it cannot be flushed.
bool SyncFolderOf(const wxString& path);

// Renames from over to, flushing the folder entry; false and an error text on failure.
bool ReplaceFile(const wxString& from, const wxString& to, wxString* error = nullptr);

// Copies the file from over to atomically (a failed copy leaves to as it
// was), keeping its last write time; false and an error text on failure.
bool CopyFileAtomically(const wxString& from, const wxString& to, wxString* error = nullptr);

// The file system's bytes of a path, as the C library's calls take it.
std::string FsPath(const wxString& path);

// Writes all bytes to the descriptor, resuming after interruptions; false
// (with errno set) when a write fails.
bool WriteAll(int fd, const void* data, size_t size);

// Whether the file or folder exists and may be written. One without any
// write permission counts as read-only even for a user whom the system would
// let write it.
bool IsWritablePath(const wxString& path);

// Whether a new file can be made in the folder: a file of a name of its own is
// created exclusively there and removed again, so no file of the folder is touched.
bool CanCreateFileIn(const wxString& folder);

// The longest file name, in bytes, that the file system of the folder takes
// (255 when it cannot tell).
size_t MaxFileNameBytes(const wxString& folder);
// The name cut on a character boundary so that the name followed by tail
// takes at most maxBytes bytes in UTF-8; tail itself is never cut.
wxString FitFileName(const wxString& name, const wxString& tail, size_t maxBytes);

// A character that no file name may hold: a path separator ("/" or "\\"), a
// control character or one of < > : " | ? *.
bool IsRefusedFileNameChar(wxUniChar c);

// Whether the path names an existing folder.
bool IsFolder(const wxString& path);
// Creates the folder and every missing folder above it; true when the folder
// exists afterwards.
bool MakeFolders(const wxString& dir);
