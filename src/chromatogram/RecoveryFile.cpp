#include "chromatogram/RecoveryFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <thread>

#include "base/Archive.h"
#include "base/Crc32Static.h"
#include "base/ErrnoText.h"
#include "base/FileStamp.h"
#include "base/FileUtil.h"
#include "base/Logger.h"
#include "base/NumberFormat.h"
#include "base/SettingsStore.h"

namespace {

constexpr char kSignature[8] = {'T', 'L', 'V', 'R', 'C', 'V', '0', '1'};
constexpr char kBlockTag[4] = {'P', 'N', 'T', 'S'};
constexpr const char* kExtension = ".rcv";
// A head longer than this is no head of ours (the passport is a few KB).
constexpr uint32_t kMaxHead = 1u << 20;

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t GetU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

std::mutex g_syncLock;
RecoverySync g_sync;  // empty: fdatasync

int SyncToDisk(int fd, RecoveryFlush what) {
    RecoverySync sync;
    {
        std::lock_guard<std::mutex> lock(g_syncLock);
        sync = g_sync;
    }
    return sync ? sync(fd, what) : ::fdatasync(fd);
}

}  // namespace

bool CRecoveryFile::Create(const wxString& folder, const CPassport& passport, const wxString& method, double step,
                           double origin, wxString* error) {
    if (!MakeFolders(folder)) {
        if (error) *error = ErrnoText(errno);
        return false;
    }
    // A name of its own: the time of the start, the process and a counter.
    const wxString path = folder + "/run-" + UniqueFileStamp() + kExtension;
    CHeldFile file;
    if (!file.Create(path, error)) return false;

    CArchive head;
    passport.WriteArchive(head);
    head << method << step << origin;
    std::vector<uint8_t> bytes(kSignature, kSignature + sizeof kSignature);
    PutU32(bytes, static_cast<uint32_t>(head.Bytes().size()));
    bytes.insert(bytes.end(), head.Bytes().begin(), head.Bytes().end());
    PutU32(bytes, CCrc32Static::Crc32OfBytes(head.Bytes().data(), head.Bytes().size()));
    // The head and the folder's entry of the file go to disk with the first
    // flush (Flush), not here: the run's start does not wait for the disk.
    if (!WriteAll(file.Fd(), bytes.data(), bytes.size())) {
        if (error) *error = ErrnoText(errno);
        file.Remove();
        return false;
    }
    m_file = std::move(file);
    m_nPoints = 0;
    m_bFailed = false;
    m_bUnsynced = true;
    m_bEntryUnsynced = true;
    return true;
}

bool CRecoveryFile::Flush(wxString* error) {
    // The first flush takes the folder's entry to disk too, once: a power cut
    // must not lose the file itself.
    const bool first = m_bEntryUnsynced;
    if (SyncToDisk(m_file.Fd(), first ? RecoveryFlush::Head : RecoveryFlush::Points) != 0 ||
        (first && !SyncFolderOf(m_file.GetPath()))) {
        if (error) *error = ErrnoText(errno);
        return false;
    }
    m_bUnsynced = false;
    m_bEntryUnsynced = false;
    return true;
}

bool CRecoveryFile::Append(const float* points, int count, bool sync, wxString* error) {
    const int fd = m_file.Fd();
    if (fd < 0 || m_bFailed) return false;
    if (count <= 0) {
        // The head and the blocks written since the last flush still go to
        // disk.
        return !sync || !m_bUnsynced || Flush(error);
    }
    std::vector<uint8_t> block(kBlockTag, kBlockTag + sizeof kBlockTag);
    block.reserve(16 + static_cast<size_t>(count) * sizeof(float));
    PutU32(block, static_cast<uint32_t>(m_nPoints));
    PutU32(block, static_cast<uint32_t>(count));
    const auto* raw = reinterpret_cast<const uint8_t*>(points);
    block.insert(block.end(), raw, raw + static_cast<size_t>(count) * sizeof(float));
    PutU32(block, CCrc32Static::Crc32OfBytes(block.data() + 4, block.size() - 4));
    bool written = WriteAll(fd, block.data(), block.size());
    if (!written && error) *error = ErrnoText(errno);
    if (written) {
        m_nPoints += count;
        m_bUnsynced = true;
        written = !sync || Flush(error);
    }
    // A block cut by the failure ends what the reader takes; nothing is
    // appended after it.
    if (!written) m_bFailed = true;
    return written;
}

CHeldFile CRecoveryFile::Finish() {
    m_bUnsynced = false;
    m_bFailed = true;  // no more blocks
    return std::move(m_file);
}

void CRecoveryFile::Remove() {
    m_file.Remove();
    m_nPoints = 0;
}

bool ReadRecoveryFile(const wxString& path, CRecoveredRun& run) {
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(path, bytes)) return false;
    const size_t size = bytes.size();
    if (size < sizeof kSignature + 8 || std::memcmp(bytes.data(), kSignature, sizeof kSignature) != 0) return false;
    size_t at = sizeof kSignature;
    const uint32_t headSize = GetU32(&bytes[at]);
    at += 4;
    if (headSize > kMaxHead || size - at < static_cast<size_t>(headSize) + 4) return false;
    if (CCrc32Static::Crc32OfBytes(&bytes[at], headSize) != GetU32(&bytes[at + headSize])) return false;
    CRecoveredRun read;
    try {
        CArchive head(&bytes[at], headSize);
        read.passport.ReadArchive(head);
        head >> read.method >> read.step >> read.origin;
    } catch (const CArchiveException&) {
        return false;
    }
    at += headSize + 4;

    // The blocks, up to the first that is cut, damaged or out of order.
    constexpr size_t kBlockHead = sizeof kBlockTag + 8;
    while (size - at >= kBlockHead && std::memcmp(&bytes[at], kBlockTag, sizeof kBlockTag) == 0) {
        const uint32_t first = GetU32(&bytes[at + 4]);
        const uint32_t count = GetU32(&bytes[at + 8]);
        if (first != read.points.size() || count == 0) break;
        const size_t body = static_cast<size_t>(count) * sizeof(float);
        if ((size - at - kBlockHead) / sizeof(float) < count || size - at - kBlockHead - body < 4) break;
        if (CCrc32Static::Crc32OfBytes(&bytes[at + 4], 8 + body) != GetU32(&bytes[at + kBlockHead + body])) break;
        const size_t old = read.points.size();
        read.points.resize(old + count);
        std::memcpy(read.points.data() + old, &bytes[at + kBlockHead], body);
        at += kBlockHead + body + 4;
    }
    read.path = path;
    run = std::move(read);
    return true;
}

namespace {

void ReportUnflushed(const wxString& path, int err) {
    GetLogger().Printf("! Файл восстановления %s не записан на диск: %s", path.utf8_str().data(),
                       ErrnoText(err).utf8_str().data());
}

// The last flush of a finished run's file.
struct CFinalFlush {
    int fd = -1;        // a descriptor of its own on the file, closed once flushed; -1 when flushed already
    bool whole = true;  // every point reached the file
    bool entry = false; // the folder's entry of the file is not on disk yet
    wxString path;
    CRecoverySink::Kept kept;
};

void RunFinalFlush(CFinalFlush& final) {
    bool onDisk = final.whole;
    if (final.fd >= 0) {
        if (SyncToDisk(final.fd, RecoveryFlush::FinishedRun) != 0 || (final.entry && !SyncFolderOf(final.path))) {
            ReportUnflushed(final.path, errno);
            onDisk = false;
        }
        ::close(final.fd);
    }
    if (final.kept) final.kept(onDisk);
}

// The thread that writes the buffered points of every sink and flushes the
// files of finished runs. It starts with the first sink and ends with the
// program, once the files handed to it are flushed.
class CRecoveryWriter {
public:
    static CRecoveryWriter& Get() {
        static CRecoveryWriter writer;
        return writer;
    }
    ~CRecoveryWriter() {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_bStop = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable()) m_thread.join();
    }
    void Add(std::shared_ptr<CRecoverySink> sink) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_sinks.push_back(std::move(sink));
        if (!m_thread.joinable()) m_thread = std::thread([this] { Run(); });
    }
    void Drop(const CRecoverySink* sink) {
        std::lock_guard<std::mutex> lock(m_lock);
        std::erase_if(m_sinks, [sink](const std::shared_ptr<CRecoverySink>& s) { return s.get() == sink; });
    }
    void FlushFinished(CFinalFlush final) {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_finals.push_back(std::move(final));
            if (!m_thread.joinable()) m_thread = std::thread([this] { Run(); });
        }
        m_wake.notify_all();
    }

private:
    void Run() {
        std::unique_lock<std::mutex> lock(m_lock);
        for (;;) {
            m_wake.wait_for(lock, std::chrono::milliseconds(CRecoverySink::kWriteMs),
                            [this] { return m_bStop || !m_finals.empty(); });
            std::vector<CFinalFlush> finals;
            finals.swap(m_finals);
            if (finals.empty() && m_bStop) break;
            std::vector<std::shared_ptr<CRecoverySink>> sinks = m_sinks;
            lock.unlock();
            for (CFinalFlush& final : finals) RunFinalFlush(final);
            for (const auto& sink : sinks) sink->Flush();
            sinks.clear();  // a sink dropped meanwhile goes here, outside the lock
            lock.lock();
        }
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::vector<std::shared_ptr<CRecoverySink>> m_sinks;
    std::vector<CFinalFlush> m_finals;
    bool m_bStop = false;
    std::thread m_thread;
};

}  // namespace

std::shared_ptr<CRecoverySink> CRecoverySink::Start(const wxString& folder, const CPassport& passport,
                                                    const wxString& method, double step, double origin,
                                                    wxString* error) {
    std::shared_ptr<CRecoverySink> sink(new CRecoverySink);
    if (!sink->m_file.Create(folder, passport, method, step, origin, error)) return nullptr;
    CRecoveryWriter::Get().Add(sink);
    return sink;
}

CRecoverySink::~CRecoverySink() = default;

void CRecoverySink::Flush() {
    std::lock_guard<std::mutex> file(m_fileLock);
    if (!m_bClosed) Write(true);
}

void CRecoverySink::Write(bool mayFlush) {
    std::vector<float> points;
    {
        std::lock_guard<std::mutex> lock(m_pendingLock);
        points.swap(m_pending);
        m_pending.reserve(points.capacity());
    }
    const auto now = std::chrono::steady_clock::now();
    const bool sync = mayFlush && now - m_lastSync >= std::chrono::milliseconds(kSyncMs);
    if (sync) m_lastSync = now;
    wxString error;
    if (!m_file.Append(points.data(), static_cast<int>(points.size()), sync, &error) && !m_bReported && !error.empty()) {
        m_bReported = true;
        GetLogger().Printf("! Файл восстановления %s не дописан: %s", m_file.GetPath().utf8_str().data(),
                           error.utf8_str().data());
    }
}

void CRecoverySink::Remove() {
    CRecoveryWriter::Get().Drop(this);
    std::lock_guard<std::mutex> file(m_fileLock);
    m_bClosed = true;
    m_file.Remove();
}

CHeldFile CRecoverySink::Finish(Kept kept) {
    CRecoveryWriter::Get().Drop(this);
    CFinalFlush final;
    CHeldFile held;
    {
        std::lock_guard<std::mutex> file(m_fileLock);
        if (m_bClosed) return CHeldFile();
        // The last points go to the system now; the disk is the writer's.
        Write(false);
        m_bClosed = true;
        final.whole = m_file.IsWhole();
        final.entry = m_file.IsEntryUnsynced();
        held = m_file.Finish();
    }
    if (!held.IsHeld()) return held;
    final.path = held.GetPath();
    final.kept = std::move(kept);
    // A descriptor of the writer's own: the file's holder may close its
    // own (a save removes the file) while the flush goes on.
    final.fd = ::fcntl(held.Fd(), F_DUPFD_CLOEXEC, 0);
    if (final.fd < 0 && (SyncToDisk(held.Fd(), RecoveryFlush::FinishedRun) != 0 ||
                         (final.entry && !SyncFolderOf(final.path)))) {
        // No descriptor to spare: flushed here, at once.
        ReportUnflushed(final.path, errno);
        final.whole = false;
    }
    CRecoveryWriter::Get().FlushFinished(std::move(final));
    return held;
}

void SetRecoverySync(RecoverySync sync) {
    std::lock_guard<std::mutex> lock(g_syncLock);
    g_sync = std::move(sync);
}

wxString CRecoverySink::GetPath() const {
    std::lock_guard<std::mutex> file(m_fileLock);
    return m_file.GetPath();
}

wxString RecoveryFolder() { return GetUserDataFolder(true) + "/Recovery"; }

std::vector<CHeldFile> TakeLeftOverRecoveryFiles(const wxString& folder) {
    std::vector<wxString> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(FsPath(folder), ec))
        if (entry.is_regular_file(ec) && entry.path().extension() == kExtension)
            names.push_back(wxString(entry.path().c_str(), *wxConvFileName));
    std::sort(names.begin(), names.end());
    std::vector<CHeldFile> files;
    for (const wxString& name : names) {
        // A file held is the run of a program recording now, or one whose
        // chromatogram is open there.
        CHeldFile file;
        if (file.Take(name)) files.push_back(std::move(file));
    }
    return files;
}
