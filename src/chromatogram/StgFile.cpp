/*
 * Reads compound files (OLE2 storages and streams) through libgsf and writes them back from a tree
 * of CStgStream. Open has the layout checked, then keeps the library's root storage and the file's
 * size; the read methods find top-level streams by name in that root and use the size as the upper
 * bound for a stream. Failures of Open, ReadStream and ReadFloats are left in m_fault, which each
 * of them starts afresh. WriteStgFile is independent of the reader: it builds the whole file under
 * a temporary name and then puts it in place of the target.
 */
#include "chromatogram/StgFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-input.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-output.h>
#include <gsf/gsf-utils.h>

#include "base/ErrnoText.h"
#include "base/FileUtil.h"
#include "base/NumberFormat.h"
#include "chromatogram/StgLayout.h"

namespace {

void DropMessage(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

// Called ahead of the libgsf work in both Open and WriteStgFile; call_once lets these run on
// several threads while the setup is done a single time.
void InitGsf() {
    static std::once_flag once;
    std::call_once(once, [] {
        gsf_init();
        // The library's complaints about damaged files go nowhere: such a
        // file is refused, and the caller reports that.
        const auto levels = static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING);
        for (const char* domain : {"libgsf", "libgsf:msole"}) g_log_set_handler(domain, levels, DropMessage, nullptr);
    });
}

// A stream of a compound file is a GsfInfile too, so the type alone does not tell. The library
// gives a negative number of children for a stream, and zero for an empty storage, which therefore
// still counts as a storage.
bool IsStorage(GsfInput* child) { return GSF_IS_INFILE(child) && gsf_infile_num_children(GSF_INFILE(child)) >= 0; }

// The size is checked before the resize, so a damaged length cannot ask for more memory than
// limit. An empty stream succeeds without a read.
bool ReadBytes(GsfInput* input, uint64_t limit, std::vector<uint8_t>& bytes) {
    const gsf_off_t size = gsf_input_size(input);
    if (size < 0 || static_cast<uint64_t>(size) > limit) return false;
    bytes.resize(static_cast<size_t>(size));
    return size == 0 || gsf_input_read(input, static_cast<size_t>(size), bytes.data()) != nullptr;
}

// Depth first, in the library's order. The limit applies to each stream by itself, not to their
// sum. On failure, out keeps the children read before the bad one.
bool ReadChildren(GsfInfile* storage, uint64_t limit, std::vector<CStgStream>& out) {
    const int n = gsf_infile_num_children(storage);
    for (int i = 0; i < n; ++i) {
        const char* name = gsf_infile_name_by_index(storage, i);
        GsfInput* child = gsf_infile_child_by_index(storage, i);
        if (!name || !child) {
            if (child) g_object_unref(child);
            return false;
        }
        CStgStream s;
        s.name = name;
        bool ok;
        if (IsStorage(child)) {
            s.storage = true;
            ok = ReadChildren(GSF_INFILE(child), limit, s.children);
        } else {
            ok = ReadBytes(child, limit, s.bytes);
        }
        // Released before ok is looked at, so the early return leaks nothing.
        g_object_unref(child);
        if (!ok) return false;
        out.push_back(std::move(s));
    }
    return true;
}

bool WriteChildren(GsfOutfile* storage, const std::vector<CStgStream>& streams) {
    for (const CStgStream& s : streams) {
        GsfOutput* child = gsf_outfile_new_child(storage, s.name.c_str(), s.storage ? TRUE : FALSE);
        if (!child) return false;
        // A set data pointer takes precedence over bytes. That memory is the caller's and must
        // stay valid until the write is done.
        const auto* data = s.data ? static_cast<const guint8*>(s.data) : s.bytes.data();
        const size_t size = s.data ? s.size : s.bytes.size();
        bool ok = s.storage ? WriteChildren(GSF_OUTFILE(child), s.children) : size == 0 || gsf_output_write(child, size, data);
        // The close stands first in the expression so that it runs even after a failed write.
        ok = gsf_output_close(child) && ok;
        g_object_unref(child);
        if (!ok) return false;
    }
    return true;
}

}  // namespace

CStgReader::~CStgReader() { Close(); }

void CStgReader::Close() {
    if (m_infile) g_object_unref(m_infile);
    m_infile = nullptr;
    m_fileSize = 0;
}

// Returns false in every case, so a caller can record the fault and fail in one statement. Being
// const, it serves the const read methods as well.
bool CStgReader::Fail(StgFault kind, const wxString& reason) const {
    m_fault = {kind, reason};
    return false;
}

bool CStgReader::Open(const wxString& path) {
    Close();
    // A damaged layout is refused before the library spends its time on it.
    m_fault = CheckCompoundFile(path);
    if (!m_fault.IsNone()) return false;
    InitGsf();
    GError* err = nullptr;
    GsfInput* input = gsf_input_stdio_new(path.fn_str(), &err);
    if (!input) {
        const wxString why = err && err->message ? wxString::FromUTF8(err->message) : wxString();
        if (err) g_error_free(err);
        return Fail(StgFault::Unreadable, wxString::FromUTF8("Файл не открывается: ") + why + ".");
    }
    const gsf_off_t size = gsf_input_size(input);
    m_infile = gsf_infile_msole_new(input, &err);
    // The infile holds its own reference to the input, so ours goes now, whether or not the infile
    // was made.
    g_object_unref(input);
    if (err) g_error_free(err);
    if (!m_infile) return Fail(StgFault::Damaged, wxString::FromUTF8("Разметка составного файла повреждена."));
    m_fileSize = size > 0 ? static_cast<uint64_t>(size) : 0;
    return true;
}

// True for a top-level stream, false for a storage of that name or with no file open. The last
// fault stays as it was.
bool CStgReader::HasStream(const char* name) const {
    if (!m_infile) return false;
    GsfInput* child = gsf_infile_child_by_name(m_infile, name);
    if (!child) return false;
    const bool stream = !IsStorage(child);
    g_object_unref(child);
    return stream;
}

namespace {

// The stream of that name, or null and why not (a stream never holds more
// bytes than its file).
GsfInput* OpenChild(GsfInfile* infile, const char* name, uint64_t fileSize, CStgFault& fault) {
    // The child returned belongs to the caller, who must unref it; a refused one is released here.
    // With no file open the stream is reported as not found.
    GsfInput* child = infile ? gsf_infile_child_by_name(infile, name) : nullptr;
    if (!child) {
        fault = {StgFault::NotChromatogram, FormatC("Это не хроматограмма: в файле нет потока «%s».", name)};
        return nullptr;
    }
    const gsf_off_t size = gsf_input_size(child);
    if (IsStorage(child)) {
        fault = {StgFault::NotChromatogram, FormatC("Это не хроматограмма: «%s» в файле — не поток.", name)};
    } else if (size < 0 || static_cast<uint64_t>(size) > fileSize) {
        fault = {StgFault::CountBeyondFile,
                 FormatC("Размер потока «%s» больше всего файла (%llu байт).", name,
                         static_cast<unsigned long long>(fileSize))};
    } else {
        return child;
    }
    g_object_unref(child);
    return nullptr;
}

}  // namespace

bool CStgReader::ReadStream(const char* name, std::vector<uint8_t>& bytes) const {
    bytes.clear();
    m_fault = CStgFault();
    GsfInput* child = OpenChild(m_infile, name, m_fileSize, m_fault);
    if (!child) return false;
    const bool ok = ReadBytes(child, m_fileSize, bytes);
    g_object_unref(child);
    if (ok) return true;
    bytes.clear();
    return Fail(StgFault::Unreadable, FormatC("Поток «%s» не читается.", name));
}

// Takes the stream's bytes as floats just as they lie, in the machine's byte order. On any
// failure, a cancel included, values ends up empty rather than partly filled.
bool CStgReader::ReadFloats(const char* name, SampleVector& values, size_t maxValues, const ReadStep& step) const {
    values = SampleVector();
    m_fault = CStgFault();
    GsfInput* child = OpenChild(m_infile, name, m_fileSize, m_fault);
    if (!child) return false;
    const uint64_t bytes = static_cast<uint64_t>(gsf_input_size(child));
    // Bytes that do not fill a last float are left out of the values: a stream of 10 bytes gives
    // count 2 and whole 8, with 2 bytes over.
    const uint64_t count = bytes / sizeof(float), whole = count * sizeof(float);
    // Pieces of whole sectors, so that each goes straight into the values.
    constexpr uint64_t kPiece = uint64_t{4} << 20;
    bool ok = false;
    // Checked before the resize, so a count over the caller's limit allocates nothing.
    if (count > maxValues) {
        Fail(StgFault::TooLarge, FormatC("В потоке «%s» %llu точек, больше, чем программа может показать (%llu).", name,
                                         static_cast<unsigned long long>(count),
                                         static_cast<unsigned long long>(maxValues)));
    } else {
        try {
            values.resize(static_cast<size_t>(count));
            ok = true;
        } catch (const std::bad_alloc&) {
            Fail(StgFault::TooLarge, FormatC("Не хватает памяти для %llu точек сигнала.",
                                             static_cast<unsigned long long>(count)));
        }
    }
    auto* data = reinterpret_cast<guint8*>(values.data());
    // Each read goes on where the last one stopped. With 9 MiB the pieces are 4, 4 and 1 MiB, and
    // step is told 0, 4 and 8 MiB before them, then 9 of 9 at the end.
    for (uint64_t done = 0; ok && done < whole;) {
        if (step && !step(done, bytes)) {
            ok = Fail(StgFault::Cancelled, wxString::FromUTF8("Чтение остановлено."));
            break;
        }
        const uint64_t piece = std::min(kPiece, whole - done);
        ok = gsf_input_read(child, static_cast<size_t>(piece), data + done) != nullptr;
        done += piece;
        if (!ok) Fail(StgFault::Unreadable, FormatC("Поток «%s» не читается.", name));
    }
    // The one to three bytes left over are read and dropped, so that an unreadable end still fails
    // the call.
    guint8 rest[sizeof(float)];
    if (ok && bytes > whole && !gsf_input_read(child, static_cast<size_t>(bytes - whole), rest))
        ok = Fail(StgFault::Unreadable, FormatC("Поток «%s» не читается.", name));
    // The closing report of progress; its answer is ignored, since nothing is left to cancel. An
    // empty stream gets just this one, with 0 of 0.
    if (ok && step) step(bytes, bytes);
    g_object_unref(child);
    if (!ok) values = SampleVector();
    return ok;
}

// False when no file is open or a child cannot be read; m_fault is not set here, and streams may
// hold a part of the tree.
bool CStgReader::ReadAll(std::vector<CStgStream>& streams) const {
    streams.clear();
    return m_infile && ReadChildren(m_infile, m_fileSize, streams);
}

// The target is not touched until ReplaceFile, after the new content has been flushed to disk and
// closed, so an earlier failure leaves the old file as it was.
bool WriteStgFile(const wxString& path, const std::vector<CStgStream>& streams, wxString* error) {
    InitGsf();
    const wxString temp = MakeTempFileBeside(path);
    if (temp.empty()) {
        if (error) *error = ErrnoText(errno);
        return false;
    }
    // The reason arrives as finished text, made before unlink can change errno.
    const auto fail = [&](const wxString& why) {
        ::unlink(temp.fn_str());
        if (error) *error = why;
        return false;
    };

    FILE* file = std::fopen(temp.fn_str(), "wb");
    if (!file) return fail(ErrnoText(errno));
    // Keep the permissions of the file being replaced, else the usual 0644.
    struct stat st {};
    ::fchmod(fileno(file), ::stat(path.fn_str(), &st) == 0 ? (st.st_mode & 07777) : 0644);

    // TRUE keeps the FILE open when the sink is closed, as it is still needed for fflush and fsync
    // below.
    GsfOutput* sink = gsf_output_stdio_new_FILE(temp.fn_str(), file, TRUE);
    bool ok = sink != nullptr;
    wxString why;  // the system's reason of a failed write, as the library saw it
    if (ok) {
        GsfOutfile* ole = gsf_outfile_msole_new(sink);
        ok = ole != nullptr;
        if (ole) {
            ok = WriteChildren(ole, streams);
            // Closing the outfile writes the directory and allocation tables, so it must come
            // before the sink is closed, and its result counts as much as that of the data.
            ok = gsf_output_close(GSF_OUTPUT(ole)) && ok;
            g_object_unref(ole);
        }
        if (!gsf_output_is_closed(sink)) ok = gsf_output_close(sink) && ok;
        // The message belongs to the sink and is copied before the unref.
        const GError* gsfError = gsf_output_error(sink);
        if (!ok && gsfError && gsfError->message) why = wxString::FromUTF8(gsfError->message);
        g_object_unref(sink);
    }
    // EIO stands for a library failure that left no message; a failed flush or close puts its
    // errno here instead.
    int err = ok ? 0 : EIO;
    if (ok && (std::fflush(file) != 0 || ::fsync(fileno(file)) != 0)) {
        ok = false;
        err = errno;
    }
    // The file is closed in either case, but a close error counts only when nothing failed before,
    // so the first reason is the one reported.
    if (std::fclose(file) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) return fail(why.empty() ? ErrnoText(err) : why);
    if (!ReplaceFile(temp, path, &why)) return fail(why);
    return true;
}
