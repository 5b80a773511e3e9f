// Moves the fields of a versioned settings record through an archive. Storing
// writes every field in the newest layout whatever version is given; loading
// reads a field only when the stream's version is at least the version that
// introduced it and otherwise leaves the field as the object held it.
#pragma once
#include <array>
#include <cstddef>

#include "base/Archive.h"

class CVersionedArchive {
public:
    CVersionedArchive(CArchive& ar, int version) : m_ar(ar), m_version(version) {}

    CArchive& Archive() { return m_ar; }
    int Version() const { return m_version; }
    bool IsStoring() const { return m_ar.IsStoring(); }
    bool IsLoading() const { return m_ar.IsLoading(); }
    // Loading a stream whose version is at least since.
    bool Reads(int since) const { return m_ar.IsLoading() && m_version >= since; }
    // Loading a stream whose version lies in first..last.
    bool ReadsOld(int first, int last) const { return m_ar.IsLoading() && m_version >= first && m_version <= last; }

    // One value (int32_t, uint32_t, float, double or wxString).
    template <class T>
    void Field(T& value, int since = 0) {
        if (m_ar.IsStoring())
            m_ar << value;
        else if (m_version >= since)
            m_ar >> value;
    }
    // Elements first..first+count-1 of an array, in order.
    template <class T, size_t N>
    void Fields(std::array<T, N>& values, size_t first, size_t count, int since = 0) {
        for (size_t i = first; i < first + count; ++i) Field(values.at(i), since);
    }
    // A reserved value: written as given, read and dropped.
    template <class T>
    void Reserved(T written, int since = 0) {
        if (m_ar.IsStoring()) {
            m_ar << written;
        } else if (m_version >= since) {
            T dropped;
            m_ar >> dropped;
        }
    }

private:
    CArchive& m_ar;
    int m_version;
};
