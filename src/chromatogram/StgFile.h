// Compound files (the structured-storage format of *.stg chromatogram files):
// a root storage of named streams. Reading opens a file and reads streams by
// name; writing builds a whole new file, which replaces the target only when
// it is complete, so a failed write keeps the previous file.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <wx/string.h>

#include "chromatogram/Lattice.h"
#include "chromatogram/StgLayout.h"

struct _GsfInfile;

// One stream (or, with children, a storage) of a compound file.
struct CStgStream {
    std::string name;
    std::vector<uint8_t> bytes;
    bool storage = false;
    std::vector<CStgStream> children;  // of a storage
    // Written in place of bytes when set: the caller's own data, which stays
    // as it is until the file is written (a large stream is not copied).
    const void* data = nullptr;
    size_t size = 0;
};

class CStgReader {
public:
    CStgReader() = default;
    ~CStgReader();
    CStgReader(const CStgReader&) = delete;
    CStgReader& operator=(const CStgReader&) = delete;

    // False when the file cannot be opened, is not a compound file or its
    // layout does not fit its size (CheckCompoundFile); GetFault tells why.
    bool Open(const wxString& path);
    void Close();
    bool IsOpen() const { return m_infile != nullptr; }

    bool HasStream(const char* name) const;
    // Reads the whole stream; false when it is missing, is a storage, claims
    // more bytes than the file holds or cannot be read.
    bool ReadStream(const char* name, std::vector<uint8_t>& bytes) const;
    // Told how many bytes of how many a long read has read; false stops it.
    using ReadStep = std::function<bool(uint64_t done, uint64_t total)>;
    // Reads a stream of little-endian float32 values straight into values
    // (1 to 3 bytes after the last whole value are read but not kept), in
    // pieces, each told to step when given; false as ReadStream, for more
    // than maxValues values, when the memory does not take them or when step
    // stopped it, and values then empty.
    bool ReadFloats(const char* name, SampleVector& values, size_t maxValues = SIZE_MAX,
                    const ReadStep& step = nullptr) const;
    // Every child of the root storage with its contents, in the file's order.
    bool ReadAll(std::vector<CStgStream>& streams) const;

    // Why the last Open or read of a stream failed; kind None after a success.
    const CStgFault& GetFault() const { return m_fault; }

private:
    // Remembers why, and answers false.
    bool Fail(StgFault kind, const wxString& reason) const;

    _GsfInfile* m_infile = nullptr;
    uint64_t m_fileSize = 0;
    mutable CStgFault m_fault;
};

// Writes a new compound file with the given streams in that order; false and
// the reason when the file could not be written (the previous file stays).
bool WriteStgFile(const wxString& path, const std::vector<CStgStream>& streams, wxString* error = nullptr);
