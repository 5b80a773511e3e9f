// A temporary folder for one test, removed with everything in it afterwards.
#pragma once
#include <filesystem>
#include <string>

#include <wx/string.h>

class TempDir {
public:
    TempDir() {
        std::string templ = (std::filesystem::temp_directory_path() / "talvero-test-XXXXXX").string();
        if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
        m_path = templ;
    }
    ~TempDir() {
        std::error_code ec;
        // Folders made read-only by a test must be writable again to be removed.
        for (auto& e : std::filesystem::recursive_directory_iterator(m_path, ec))
            if (e.is_directory(ec)) std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all, ec);
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    wxString Str() const { return wxString::FromUTF8(m_path.string()); }
    wxString File(const std::string& name) const { return wxString::FromUTF8((m_path / name).string()); }

private:
    std::filesystem::path m_path;
};
