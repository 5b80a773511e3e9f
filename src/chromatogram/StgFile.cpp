#include "chromatogram/StgFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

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
#include "chromatogram/StgLayout.h"

namespace {

void DropMessage(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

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

bool IsStorage(GsfInput* child) { return GSF_IS_INFILE(child) && gsf_infile_num_children(GSF_INFILE(child)) >= 0; }

bool ReadBytes(GsfInput* input, uint64_t limit, std::vector<uint8_t>& bytes) {
    const gsf_off_t size = gsf_input_size(input);
    if (size < 0 || static_cast<uint64_t>(size) > limit) return false;
    bytes.resize(static_cast<size_t>(size));
    return size == 0 || gsf_input_read(input, static_cast<size_t>(size), bytes.data()) != nullptr;
}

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
        const auto* data = s.data ? static_cast<const guint8*>(s.data) : s.bytes.data();
        const size_t size = s.data ? s.size : s.bytes.size();
        bool ok = s.storage ? WriteChildren(GSF_OUTFILE(child), s.children) : size == 0 || gsf_output_write(child, size, data);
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

bool CStgReader::Open(const wxString& path) {
    Close();
    // A damaged layout is refused before the library spends its time on it.
    if (!IsSoundCompoundFile(path)) return false;
    InitGsf();
    GError* err = nullptr;
    GsfInput* input = gsf_input_stdio_new(path.fn_str(), &err);
    if (!input) {
        if (err) g_error_free(err);
        return false;
    }
    const gsf_off_t size = gsf_input_size(input);
    m_infile = gsf_infile_msole_new(input, &err);
    g_object_unref(input);
    if (err) g_error_free(err);
    if (!m_infile) return false;
    m_fileSize = size > 0 ? static_cast<uint64_t>(size) : 0;
    return true;
}

bool CStgReader::HasStream(const char* name) const {
    if (!m_infile) return false;
    GsfInput* child = gsf_infile_child_by_name(m_infile, name);
    if (!child) return false;
    const bool stream = !IsStorage(child);
    g_object_unref(child);
    return stream;
}

bool CStgReader::ReadStream(const char* name, std::vector<uint8_t>& bytes) const {
    bytes.clear();
    if (!m_infile) return false;
    GsfInput* child = gsf_infile_child_by_name(m_infile, name);
    if (!child) return false;
    // A stream never holds more bytes than its file.
    const bool ok = !IsStorage(child) && ReadBytes(child, m_fileSize, bytes);
    g_object_unref(child);
    if (!ok) bytes.clear();
    return ok;
}

bool CStgReader::ReadFloats(const char* name, SampleVector& values) const {
    values = SampleVector();
    if (!m_infile) return false;
    GsfInput* child = gsf_infile_child_by_name(m_infile, name);
    if (!child) return false;
    const gsf_off_t size = gsf_input_size(child);
    // A stream never holds more bytes than its file.
    bool ok = !IsStorage(child) && size >= 0 && static_cast<uint64_t>(size) <= m_fileSize;
    if (ok) {
        const size_t bytes = static_cast<size_t>(size), whole = bytes / sizeof(float) * sizeof(float);
        values.resize(bytes / sizeof(float));
        guint8 rest[sizeof(float)];
        ok = (whole == 0 || gsf_input_read(child, whole, reinterpret_cast<guint8*>(values.data())) != nullptr) &&
             (bytes == whole || gsf_input_read(child, bytes - whole, rest) != nullptr);
    }
    g_object_unref(child);
    if (!ok) values = SampleVector();
    return ok;
}

bool CStgReader::ReadAll(std::vector<CStgStream>& streams) const {
    streams.clear();
    return m_infile && ReadChildren(m_infile, m_fileSize, streams);
}

bool WriteStgFile(const wxString& path, const std::vector<CStgStream>& streams, wxString* error) {
    InitGsf();
    const wxString temp = MakeTempFileBeside(path);
    if (temp.empty()) {
        if (error) *error = ErrnoText(errno);
        return false;
    }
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

    GsfOutput* sink = gsf_output_stdio_new_FILE(temp.fn_str(), file, TRUE);
    bool ok = sink != nullptr;
    wxString why;  // the system's reason of a failed write, as the library saw it
    if (ok) {
        GsfOutfile* ole = gsf_outfile_msole_new(sink);
        ok = ole != nullptr;
        if (ole) {
            ok = WriteChildren(ole, streams);
            ok = gsf_output_close(GSF_OUTPUT(ole)) && ok;
            g_object_unref(ole);
        }
        if (!gsf_output_is_closed(sink)) ok = gsf_output_close(sink) && ok;
        const GError* gsfError = gsf_output_error(sink);
        if (!ok && gsfError && gsfError->message) why = wxString::FromUTF8(gsfError->message);
        g_object_unref(sink);
    }
    int err = ok ? 0 : EIO;
    if (ok && (std::fflush(file) != 0 || ::fsync(fileno(file)) != 0)) {
        ok = false;
        err = errno;
    }
    if (std::fclose(file) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) return fail(why.empty() ? ErrnoText(err) : why);
    if (!ReplaceFile(temp, path, &why)) return fail(why);
    return true;
}
