// The recovery file of a run: while a channel records, its points go to a
// file of their own in the folder "Recovery" of the per-user data folder, so
// that a crash or a power cut does not lose the run. When the run ends, the
// chromatogram takes the file over and keeps it until it is saved or the user
// gives it up; one left over is opened as a chromatogram at the next start.
//
// The file: the signature "TLVRCV01", the length of the head (32-bit), the
// head (the passport of the run as it was at the start, the method name, the
// time step and origin of the signal in minutes, in the archive encoding) and
// its CRC-32; then blocks of points, each: the tag "PNTS", the index of its
// first point, the number of points, the points (32-bit floats) and the
// CRC-32 of index, number and points. Blocks are only ever appended; the
// reader takes the blocks up to the first one that is cut or damaged, so a
// file cut at any byte keeps every point of its whole blocks.
//
// Whoever has the file (the writer, then the chromatogram) holds it locked
// (base/HeldFile.h): a locked file belongs to a program still running and is
// left alone by every other.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <wx/string.h>

#include "base/HeldFile.h"
#include "chromatogram/Passport.h"

class CRecoveryFile {
public:
    CRecoveryFile() = default;
    CRecoveryFile(const CRecoveryFile&) = delete;
    CRecoveryFile& operator=(const CRecoveryFile&) = delete;

    // Creates a new file in folder (made when missing) and writes its head,
    // handed to the system; the first flush to disk (an Append with sync, or
    // the flush of the finished run's file) takes the head and the folder's
    // entry of the file there too. False and the reason when it cannot be
    // written.
    bool Create(const wxString& folder, const CPassport& passport, const wxString& method, double step, double origin,
                wxString* error = nullptr);
    // Appends one block of points, handed to the system at once (a crash of
    // the program loses nothing of it) and, with sync, flushed to disk (so
    // does a power cut); false and the reason when the write failed (the file
    // then takes no more blocks).
    bool Append(const float* points, int count, bool sync = true, wxString* error = nullptr);
    // Hands the held file over without flushing it to disk (the caller
    // does, CRecoverySink::Finish); this object takes no more blocks.
    CHeldFile Finish();
    // Every block appended reached the file.
    bool IsWhole() const { return !m_bFailed; }
    // Closes and removes the file.
    void Remove();
    bool IsOpen() const { return m_file.IsHeld(); }
    const wxString& GetPath() const { return m_file.GetPath(); }
    // Points written so far.
    int GetPointCount() const { return m_nPoints; }
    // The folder's entry of the file has not been flushed to disk yet.
    bool IsEntryUnsynced() const { return m_bEntryUnsynced; }

private:
    // Flushes the file to disk, and the folder's entry with the first flush.
    bool Flush(wxString* error);

    CHeldFile m_file;
    int m_nPoints = 0;
    bool m_bFailed = false;
    bool m_bUnsynced = false;       // the head or blocks written since the last flush to disk
    bool m_bEntryUnsynced = false;  // the folder's entry of the file not flushed yet
};

// A recovery file fed from a recording: Add buffers a point on any thread
// (the device's thread pays for a short lock and an append), one writer
// thread shared by every sink appends what is buffered as a block every
// kWriteMs and flushes the file to disk at least every kSyncMs, and flushes
// the file of a finished run. The writer holds the sink, so that Remove never
// waits for anything but a block being written, and Finish never waits for
// the disk.
class CRecoverySink {
public:
    static constexpr int kWriteMs = 250;
    static constexpr int kSyncMs = 1000;

    // Creates the file with its head and hands the sink to the writer; null
    // and the reason when the file cannot be written.
    static std::shared_ptr<CRecoverySink> Start(const wxString& folder, const CPassport& passport,
                                                const wxString& method, double step, double origin,
                                                wxString* error = nullptr);
    ~CRecoverySink();
    CRecoverySink(const CRecoverySink&) = delete;
    CRecoverySink& operator=(const CRecoverySink&) = delete;

    // Any thread.
    void Add(float point) {
        std::lock_guard<std::mutex> lock(m_pendingLock);
        m_pending.push_back(point);
    }
    // Writes what is buffered (the writer does it; a test may too).
    void Flush();
    // Leaves the writer and removes the file.
    void Remove();
    // The file of a finished run is on disk (true), or is not whole or
    // could not be flushed, the reason in the work log (false). Called on
    // the writer's thread.
    using Kept = std::function<void(bool onDisk)>;
    // Leaves the writer, writes what is buffered and hands the held file
    // over at once (not held when the file is gone); the writer's thread then
    // flushes the file to disk and calls kept. A save or a removal of the
    // file meanwhile does not wait for that flush.
    CHeldFile Finish(Kept kept = {});
    wxString GetPath() const;

private:
    CRecoverySink() = default;
    // Appends what is buffered; flushed to disk when the last flush is
    // kSyncMs old, unless mayFlush is false. m_fileLock is held.
    void Write(bool mayFlush);

    mutable std::mutex m_fileLock;  // the file; taken before m_pendingLock
    CRecoveryFile m_file;
    bool m_bClosed = false;  // removed or handed over
    bool m_bReported = false;
    std::chrono::steady_clock::time_point m_lastSync;
    std::mutex m_pendingLock;
    std::vector<float> m_pending;
};

// What a recovery file holds.
struct CRecoveredRun {
    wxString path;
    CPassport passport;
    wxString method;
    double step = 0.0;    // min
    double origin = 0.0;  // min
    std::vector<float> points;
};

// What flushes a recovery file to disk (fdatasync; 0 or -1 with errno set),
// told which flush it is: the first one, with the head, on the writer's
// thread; a later one of the points; the last one of a finished run's file,
// on the writer's thread. Tests put a function of their own in its place,
// and an empty one puts fdatasync back.
enum class RecoveryFlush { Head, Points, FinishedRun };
using RecoverySync = std::function<int(int fd, RecoveryFlush what)>;
void SetRecoverySync(RecoverySync sync);

// Reads a recovery file: its head and the points of its whole blocks. False
// when the file cannot be read or its head is cut or damaged.
bool ReadRecoveryFile(const wxString& path, CRecoveredRun& run);

// "<data folder>/Recovery".
wxString RecoveryFolder();
// Takes hold of the recovery files of the folder that no running program
// holds, oldest name first.
std::vector<CHeldFile> TakeLeftOverRecoveryFiles(const wxString& folder);
