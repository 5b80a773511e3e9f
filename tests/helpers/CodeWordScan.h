// Looks for the built-in code words of the access levels written in clear.
// The words themselves are known here only by their digests: every run of
// letters of a text, and every part of such a run up to eight letters long,
// is digested and compared with the built-in list.
#pragma once
#include <string>
#include <unordered_set>
#include <vector>

#include "app/AccessLevel.h"
#include "base/Cp1251.h"
#include "base/FileUtil.h"

inline bool IsCodeWordLetter(wxUniChar c) {
    const auto v = c.GetValue();
    return (v >= 'A' && v <= 'Z') || (v >= 'a' && v <= 'z') || (v >= 0x400 && v <= 0x4FF);
}

// The pieces of letters of the text that may be a word.
inline void CollectLetterPieces(const wxString& text, std::unordered_set<std::wstring>& pieces) {
    constexpr size_t kLongest = 8;
    const std::wstring wide = text.ToStdWstring();
    size_t start = 0;
    while (start < wide.size()) {
        while (start < wide.size() && !IsCodeWordLetter(wide[start])) ++start;
        size_t end = start;
        while (end < wide.size() && IsCodeWordLetter(wide[end])) ++end;
        for (size_t from = start; from < end; ++from)
            for (size_t length = 1; length <= kLongest && from + length <= end; ++length)
                pieces.insert(wide.substr(from, length));
        start = end;
    }
}

// The text of a file: UTF-8, else code page 1251.
inline wxString ReadAnyText(const wxString& path) {
    std::vector<uint8_t> bytes;
    ReadFileBytes(path, bytes);
    const std::string raw(bytes.begin(), bytes.end());
    const wxString utf8 = wxString::FromUTF8(raw.data(), raw.size());
    return utf8.empty() && !raw.empty() ? cp1251::Decode(raw) : utf8;
}

// The levels whose built-in words occur in the pieces (empty when none does).
inline std::vector<int> BuiltinWordsAmong(const std::unordered_set<std::wstring>& pieces) {
    const CAccessWords builtin = CAccessWords::Builtin();
    std::vector<int> levels;
    for (const std::wstring& piece : pieces)
        for (int level = 3; level <= 5; ++level)
            if (builtin.Accepts(level, wxString(piece))) levels.push_back(level);
    return levels;
}
