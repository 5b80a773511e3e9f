/*
 * Walks the structures of a compound file through a file descriptor and reports the first thing
 * that does not fit. CheckCompoundFile opens the path, takes the size of a regular file and hands
 * both to a CLayoutCheck. Its steps build on one another: the header gives the sector size, the
 * allocation table makes chains readable, the directory gives the streams and the home of the
 * small ones, and the streams are then matched against both tables. The steps share the marks in
 * m_used, so a sector claimed twice is noticed whichever chain comes second. A failing step
 * records its fault and ends the run.
 */
#include "chromatogram/StgLayout.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/ErrnoText.h"
#include "base/FileUtil.h"
#include "base/NumberFormat.h"
#include "base/StringTable.h"

namespace {

constexpr uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
// Lies above kFirstSpecialSector too, so a chain has to be tested for it before its value is taken
// for a sector number.
constexpr uint32_t kEndOfChain = 0xFFFFFFFEu;
constexpr uint32_t kNoStream = 0xFFFFFFFFu;
constexpr uint32_t kFirstSpecialSector = 0xFFFFFFFAu;  // the marks of free, table and end places
constexpr uint32_t kHeaderSize = 512;
// Table sector numbers kept in the header itself: they start at 0x4C, and 76 + 109 * 4 = 512 fills
// it exactly.
constexpr uint32_t kHeaderFatEntries = 109;
constexpr uint32_t kMiniSectorSize = 64;
// A stream of 4095 bytes lies in small sectors, one of 4096 bytes in ordinary ones.
constexpr uint32_t kMiniStreamCutoff = 4096;
constexpr uint32_t kDirEntrySize = 128;

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// Each byte is widened to unsigned before the shift; a top byte of 0x80 or more shifted by 24
// would not fit a signed int.
uint32_t U32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
uint64_t U64(const uint8_t* p) { return U32(p) | static_cast<uint64_t>(U32(p + 4)) << 32; }

// The %llu of the messages needs exactly this type, while uint64_t may be another type of the same
// width.
unsigned long long Ull(uint64_t v) { return static_cast<unsigned long long>(v); }

// The name of a directory entry (UTF-16 of up to 31 characters), as text.
wxString EntryName(const uint8_t* e) {
    // The length at offset 64 counts bytes and comes from the file, so it is capped at the 64
    // bytes of the name field; a broken length cannot lead past it.
    const size_t bytes = std::min<size_t>(U16(e + 64), 64);
    wxString name;
    for (size_t i = 0; i + 1 < bytes; i += 2) {
        const wchar_t c = static_cast<wchar_t>(U16(e + i));
        if (c == 0) break;
        name += c;
    }
    return name;
}

// Checks one file once: the tables are appended to as they are read, so an object is good for a
// single Run. The descriptor stays the caller's, who closes it.
class CLayoutCheck {
public:
    CLayoutCheck(int fd, uint64_t size) : m_fd(fd), m_size(size) {}

    CStgFault Run() {
        Check();
        return m_fault;
    }

private:
    bool Check() {
        if (m_size == 0) return Fail(StgFault::Empty, U("Файл пуст (0 байт)."));
        uint8_t h[kHeaderSize] = {};
        // A file shorter than the header is compared as far as it goes. A short text is thus told
        // as no compound file, while three bytes that match the signature go on to be told as cut
        // short.
        const size_t head = static_cast<size_t>(std::min<uint64_t>(m_size, sizeof h));
        if (!ReadAt(0, h, head)) return false;
        if (std::memcmp(h, kSignature, std::min(head, sizeof kSignature)) != 0)
            return Fail(StgFault::NotCompound,
                        U("Это не хроматограмма: файл не начинается с заголовка составного файла."));
        if (m_size < sizeof h) return CutShort(sizeof h);
        const uint16_t shift = U16(h + 0x1E);
        // A shift of 9 means sectors of 512 bytes and 12 means 4096. The small sector shift must
        // be 6 (64 bytes) and the cutoff 4096, because the later steps use constants for both.
        if (U16(h + 0x1C) != 0xFFFE || (shift != 9 && shift != 12) || U16(h + 0x20) != 6 ||
            U32(h + 0x38) != kMiniStreamCutoff)
            return Damaged(U("заголовок составного файла повреждён"));
        m_sector = 1u << shift;
        // The sectors after the header, the last one possibly short.
        if (m_size <= m_sector) return CutShort(2 * static_cast<uint64_t>(m_sector));
        // Rounds up, with the header's sector left out: a file of 1537 bytes with 512-byte sectors
        // has (1025 + 511) / 512 = 3 of them, the third holding one byte.
        m_sectors = (m_size - m_sector + m_sector - 1) / m_sector;
        const uint64_t perSector = m_sector / 4;
        const uint32_t fatSectors = U32(h + 0x2C), difatSectors = U32(h + 0x48), miniFatSectors = U32(h + 0x40);
        const struct {
            uint32_t count;
            const char* what;
        } counts[] = {{fatSectors, "Число секторов таблицы размещения"},
                      {difatSectors, "Число секторов продолжения таблицы размещения"},
                      {miniFatSectors, "Число секторов таблицы малых секторов"}};
        // Done before anything is allocated or followed, so the counts that size tables and bound
        // loops below are no larger than the file allows.
        for (const auto& c : counts)
            if (c.count > m_sectors)
                return Fail(StgFault::CountBeyondFile,
                            FormatC("%s (%u) больше, чем секторов во всём файле (%llu).", c.what, c.count, Ull(m_sectors)));
        // A continuation sector spends its last place on the link to the next, so at 512 bytes it
        // adds 127 numbers: one of them allows 109 + 127 = 236 table sectors.
        if (fatSectors == 0 || fatSectors > kHeaderFatEntries + difatSectors * (perSector - 1))
            return Damaged(U("заголовок составного файла повреждён"));
        m_used.assign(m_sectors, false);
        // The order matters: ReadDirectory follows chains through m_fat and sets the small
        // streams' size, and CheckEntries needs the directory and both tables.
        return ReadFat(h, fatSectors, difatSectors) && ReadDirectory(U32(h + 0x30)) &&
               ReadMiniFat(U32(h + 0x3C), miniFatSectors) && CheckEntries();
    }

    // Keeps the first fault, which is the nearest to the cause, and answers false so that a check
    // can return it directly.
    bool Fail(StgFault kind, const wxString& reason) {
        if (m_fault.kind == StgFault::None) m_fault = {kind, reason};
        return false;
    }
    bool Unreadable(int err) { return Fail(StgFault::Unreadable, U("Файл не читается: ") + ErrnoText(err) + "."); }
    bool CutShort(uint64_t needed) {
        return Fail(StgFault::CutShort, FormatC("Файл обрезан: в нём %llu байт, а должно быть не меньше %llu.",
                                                Ull(m_size), Ull(needed)));
    }
    bool Damaged(const wxString& what) {
        return Fail(StgFault::Damaged, U("Разметка составного файла повреждена: ") + what + ".");
    }
    // A sector the layout names that lies past the file's end: the file was
    // cut; a mark where a sector should be: the layout is damaged.
    bool SectorMissing(uint64_t index) {
        if (index >= kFirstSpecialSector) return Damaged(U("вместо номера сектора стоит служебная метка"));
        // Sector 0 follows the header's sector, so sector 10 of 512 bytes ends at 12 * 512 = 6144,
        // the size the file would need.
        return CutShort((index + 2) * m_sector);
    }

    // Bytes of the file; false past its end.
    bool ReadAt(uint64_t offset, uint8_t* buf, size_t n) {
        // Compared by subtraction, since offset + n could wrap around; the first test keeps m_size
        // - offset from going below zero.
        if (offset > m_size || n > m_size - offset) return CutShort(offset + n);
        size_t done = 0;
        while (done < n) {
            // pread may deliver less than asked, so the loop goes on from what has arrived; a call
            // interrupted by a signal is repeated.
            const ssize_t got = ::pread(m_fd, buf + done, n - done, static_cast<off_t>(offset + done));
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return Unreadable(errno);
            if (got == 0) return CutShort(offset + n);  // the file shrank meanwhile
            done += static_cast<size_t>(got);
        }
        return true;
    }
    // A whole sector; a short last sector reads as if padded with zeros.
    bool ReadSector(uint64_t index, std::vector<uint8_t>& buf) {
        buf.assign(m_sector, 0);
        if (index >= m_sectors) return SectorMissing(index);
        const uint64_t offset = (index + 1) * m_sector;
        return ReadAt(offset, buf.data(), static_cast<size_t>(std::min<uint64_t>(m_sector, m_size - offset)));
    }

    // Gathers the numbers of the table's sectors, first from the header and then from the linked
    // continuation sectors, and only then reads those sectors in that order into m_fat. An entry's
    // index in m_fat is therefore the sector number it speaks for.
    bool ReadFat(const uint8_t* h, uint32_t fatSectors, uint32_t difatSectors) {
        std::vector<uint32_t> where;
        for (uint32_t i = 0; i < kHeaderFatEntries && where.size() < fatSectors; ++i) where.push_back(U32(h + 0x4C + 4 * i));
        std::vector<uint8_t> buf;
        uint32_t next = U32(h + 0x44);
        std::vector<bool> seen(m_sectors, false);
        for (uint32_t d = 0; where.size() < fatSectors; ++d) {
            if (d >= difatSectors) return Damaged(U("таблица размещения записана не полностью"));
            // The range is tested before seen is indexed; a number out of range is left to
            // ReadSector, which refuses it with the fitting fault.
            if (next < m_sectors && seen[next]) return Damaged(U("продолжение таблицы размещения замкнуто в кольцо"));
            if (!ReadSector(next, buf)) return false;
            seen[next] = true;
            // Stops one place short of the sector's end, where the link read below stands.
            for (uint32_t j = 0; j + 1 < m_sector / 4 && where.size() < fatSectors; ++j) where.push_back(U32(&buf[4 * j]));
            next = U32(&buf[m_sector - 4]);
        }
        m_fat.reserve(static_cast<size_t>(fatSectors) * (m_sector / 4));
        for (uint32_t s : where) {
            if (!ReadSector(s, buf)) return false;
            for (uint32_t j = 0; j < m_sector / 4; ++j) m_fat.push_back(U32(&buf[4 * j]));
        }
        return true;
    }

    // Follows a chain from start through at least count places to its end
    // (any number of places when count is kToEnd), each place used once by all
    // the chains of that table together: the sectors of the file (mini false)
    // or the small sectors of the small streams' home. A chain longer than its
    // stream needs is read as other writers leave it; one that loops, leaves
    // the table or is too short is refused. The places in order, or false.
    static constexpr uint64_t kToEnd = UINT64_MAX;
    bool Chain(uint32_t start, bool mini, std::vector<bool>& used, uint64_t count, std::vector<uint32_t>* out) {
        const std::vector<uint32_t>& table = mini ? m_miniFat : m_fat;
        const uint64_t places = used.size();
        uint32_t at = start;
        for (uint64_t n = 0;; ++n) {
            // n is the number of places passed so far. A stream of 1000 bytes in small sectors
            // needs 16: an end mark at n = 15 is too early, at 16 or later it is accepted. An
            // empty stream may start with the end mark.
            if (at == kEndOfChain) {
                if (count == kToEnd || n >= count) return true;
                return Damaged(U("цепочка секторов короче данных потока"));
            }
            if (at >= places) {
                if (mini) return Damaged(U("цепочка малых секторов выходит за их хранилище"));
                return SectorMissing(at);
            }
            // The number of places and the table's length are independent, so both bounds are
            // needed before used and table are indexed.
            if (at >= table.size()) return Damaged(U("таблица размещения не охватывает всех секторов"));
            if (used[at]) return Damaged(U("цепочки секторов пересекаются или замкнуты в кольцо"));
            // Marked before the step to the next place, so a chain that returns to itself meets
            // its own mark; the loop can run at most once per place.
            used[at] = true;
            if (out) out->push_back(at);
            at = table[at];
        }
    }

    bool ReadDirectory(uint32_t first) {
        std::vector<uint32_t> sectors;
        if (!Chain(first, false, m_used, kToEnd, &sectors)) return false;
        if (sectors.empty()) return Damaged(U("нет каталога потоков"));
        std::vector<uint8_t> buf;
        for (uint32_t s : sectors) {
            if (!ReadSector(s, buf)) return false;
            m_dir.insert(m_dir.end(), buf.begin(), buf.end());
        }
        // A sector holds at least 512 / 128 = 4 entries and there is at least one sector, so
        // Entry(0) exists.
        m_entries = m_dir.size() / kDirEntrySize;
        // The root storage first, its stream the home of the small streams.
        const uint8_t* root = Entry(0);
        if (root[66] != 5) return Damaged(U("каталог не начинается с корневого хранилища"));
        m_miniStreamSize = EntrySize(root);
        if (m_miniStreamSize > m_size)
            return Fail(StgFault::CountBeyondFile,
                        FormatC("Размер хранилища малых потоков (%llu байт) больше всего файла (%llu байт).",
                                Ull(m_miniStreamSize), Ull(m_size)));
        // Claims the sectors of the small streams' home in m_used, so that no large stream can
        // share them. The places themselves are not needed.
        return Chain(U32(root + 116), false, m_used, Sectors(m_miniStreamSize, m_sector), nullptr);
    }

    bool ReadMiniFat(uint32_t first, uint32_t count) {
        // Without a table m_miniFat stays empty, and CheckEntries then refuses any small stream
        // that holds data.
        if (count == 0) return true;
        std::vector<uint32_t> sectors;
        if (!Chain(first, false, m_used, count, &sectors)) return false;
        std::vector<uint8_t> buf;
        for (uint32_t s : sectors) {
            if (!ReadSector(s, buf)) return false;
            for (uint32_t j = 0; j < m_sector / 4; ++j) m_miniFat.push_back(U32(&buf[4 * j]));
        }
        return true;
    }

    // Every stream's chain long enough for its size; the tree of names
    // reaching each entry at most once.
    bool CheckEntries() {
        const uint64_t miniSectors = m_miniStreamSize / kMiniSectorSize;
        std::vector<bool> miniUsed(miniSectors, false);
        for (uint64_t i = 1; i < m_entries; ++i) {
            const uint8_t* e = Entry(i);
            const uint8_t type = e[66];
            // Unused entries and storages have no chain to check. The root was handled by
            // ReadDirectory, so a second entry of its kind counts as unknown here.
            if (type == 0 || type == 1) continue;
            if (type != 2) return Damaged(U("в каталоге запись неизвестного вида"));
            const uint64_t size = EntrySize(e);
            if (size > m_size)
                return Fail(StgFault::CountBeyondFile,
                            FormatC("Размер потока «%s» (%llu байт) больше всего файла (%llu байт).",
                                    EntryName(e).utf8_str().data(), Ull(size), Ull(m_size)));
            // The size picks both the table and the marks: 4095 bytes need 64 small sectors, 4096
            // bytes need 8 sectors of 512.
            const bool ok = size < kMiniStreamCutoff
                                ? Chain(U32(e + 116), true, miniUsed, Sectors(size, kMiniSectorSize), nullptr)
                                : Chain(U32(e + 116), false, m_used, Sectors(size, m_sector), nullptr);
            if (!ok) return false;
        }
        std::vector<bool> reached(m_entries, false);
        // A list of pending entries instead of recursion: names linked in one long row do not
        // deepen the call stack. Each entry carries two sibling links and one to its children.
        std::vector<uint32_t> pending{0};
        reached[0] = true;
        while (!pending.empty()) {
            const uint8_t* e = Entry(pending.back());
            pending.pop_back();
            for (size_t link : {68, 72, 76}) {
                const uint32_t id = U32(e + link);
                if (id == kNoStream) continue;
                if (id >= m_entries || reached[id]) return Damaged(U("дерево имён потоков ссылается мимо каталога"));
                reached[id] = true;
                pending.push_back(id);
            }
        }
        return true;
    }

    // No bounds test here: callers keep i below m_entries. The pointer stays valid because m_dir
    // no longer grows once ReadDirectory has filled it.
    const uint8_t* Entry(uint64_t i) const { return &m_dir[i * kDirEntrySize]; }
    // The size of a stream; a file of 512-byte sectors keeps only 32 bits of it.
    uint64_t EntrySize(const uint8_t* e) const { return m_sector == 512 ? U32(e + 120) : U64(e + 120); }
    static uint64_t Sectors(uint64_t bytes, uint64_t sector) { return (bytes + sector - 1) / sector; }

    int m_fd;
    uint64_t m_size;
    CStgFault m_fault;
    uint32_t m_sector = 512;
    uint64_t m_sectors = 0;
    std::vector<uint32_t> m_fat;
    // One mark per sector after the header, shared by the directory, the small streams' home, the
    // small sector table and the large streams.
    std::vector<bool> m_used;
    std::vector<uint8_t> m_dir;
    uint64_t m_entries = 0;
    uint64_t m_miniStreamSize = 0;
    std::vector<uint32_t> m_miniFat;
};

}  // namespace

CStgFault CheckCompoundFile(const wxString& path) {
    const int fd = ::open(FsPath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {StgFault::Unreadable, U("Файл не открывается: ") + ErrnoText(errno) + "."};
    struct stat st {};
    CStgFault fault;
    // Asked of the open descriptor, so the size belongs to the very file that is then read, even
    // if the path is replaced meanwhile.
    if (::fstat(fd, &st) != 0)
        fault = {StgFault::Unreadable, U("Файл не читается: ") + ErrnoText(errno) + "."};
    else if (!S_ISREG(st.st_mode))
        fault = {StgFault::Unreadable, U("Это не файл, а папка или устройство.")};
    else
        fault = CLayoutCheck(fd, static_cast<uint64_t>(st.st_size)).Run();
    ::close(fd);
    return fault;
}
