// The Latin words of the work-log lines the program writes: every entry of
// a log's text, its time stamp left off, word by word against the words a
// Russian laboratory reads in Latin letters (helpers/LatinText.h), with
// what is not the program's own words blanked out first: the bytes an
// instrument sent or was sent (JSON objects, quoted replies, hex words),
// the system's texts of its errors, the names of users, groups and
// commands in «», paths and file names.
#pragma once
#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "helpers/LatinText.h"

namespace latinwords {

// Words of the log that are names or numbers, not words of a language: a
// program a message names, the fields of the gas chromatograph's raw
// exchange and plug-and-play lines and the valve controller's commands as
// their makers write them, and the texts printf gives numbers that are none.
inline const std::set<std::string>& LogNames() {
    static const std::set<std::string> words = {
        "ModemManager",
        "Addr", "NParam", "Value", "addr", "nparam", "value", "serial", "bits", "ErrByte",
        "CW", "CC", "CP",
        "nan", "inf"};
    return words;
}

namespace detail {

inline void Blank(std::string& text, size_t from, size_t to) {
    for (size_t i = from; i < to && i < text.size(); ++i) text[i] = ' ';
}

// Blanks every JSON object (its braces balanced, or up to the end of the
// line when it never closes) and every text in single quotes or in «».
inline void BlankPeerText(std::string& text) {
    for (size_t open = text.find('{'); open != std::string::npos; open = text.find('{', open)) {
        int depth = 0;
        size_t i = open;
        for (; i < text.size(); ++i) {
            if (text[i] == '{') ++depth;
            if (text[i] == '}' && --depth == 0) break;
        }
        Blank(text, open, i + 1);
    }
    for (size_t open = text.find('\''); open != std::string::npos; open = text.find('\'', open + 1)) {
        const size_t close = text.find('\'', open + 1);
        if (close == std::string::npos) break;
        Blank(text, open, close + 1);
        open = close;
    }
    // A command the user is told to type: "(sudo adduser user group)".
    for (size_t open = text.find("(sudo "); open != std::string::npos; open = text.find("(sudo ", open + 1)) {
        const size_t close = text.find(')', open);
        Blank(text, open, close == std::string::npos ? text.size() : close + 1);
    }
    const std::string left = "«", right = "»";
    for (size_t open = text.find(left); open != std::string::npos; open = text.find(left, open + 1)) {
        const size_t close = text.find(right, open);
        if (close == std::string::npos) break;
        Blank(text, open, close + right.size());
    }
}

// Blanks hex numbers as the drivers print them: "0x1f", "ffff", "2ffh",
// and the hex words of the instruments' frames ("060000280000100D").
inline void BlankHex(std::string& text) {
    const auto alnum = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    };
    for (size_t start = 0; start < text.size();) {
        if (!alnum(text[start])) {
            ++start;
            continue;
        }
        size_t end = start;
        while (end < text.size() && alnum(text[end])) ++end;
        std::string token = text.substr(start, end - start);
        if (token.size() > 2 && token[0] == '0' && token[1] == 'x') token = token.substr(2);
        if (!token.empty() && token.back() == 'h') token.pop_back();
        bool lower = !token.empty() && token.size() <= 10, frame = token.size() >= 4, digit = false;
        for (char c : token) {
            const bool number = c >= '0' && c <= '9';
            digit = digit || number;
            lower = lower && (number || (c >= 'a' && c <= 'f'));
            frame = frame && (number || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'));
        }
        if (lower || (frame && digit)) Blank(text, start, end);
        start = end;
    }
}

// Blanks the system's texts of its errors ("Input/output error").
inline void BlankSystemErrors(std::string& text) {
    static const std::vector<std::string> errors = [] {
        std::vector<std::string> all;
        for (int e = 1; e < 134; ++e) all.emplace_back(std::strerror(e));
        return all;
    }();
    for (const std::string& error : errors)
        for (size_t at = text.find(error); at != std::string::npos; at = text.find(error, at))
            Blank(text, at, at + error.size());
}

}  // namespace detail

// The Latin words of the log's entries, each with its line.
inline std::vector<std::string> LatinWordsOfLog(const std::string& utf8) {
    std::vector<std::string> found;
    size_t at = 0;
    while (at < utf8.size()) {
        size_t end = utf8.find("\r\n", at);
        if (end == std::string::npos) end = utf8.size();
        std::string line = utf8.substr(at, end - at);
        at = end + 2;
        // "05/03/2024 14:07:09 " before the text.
        if (line.size() >= 20 && line[2] == '/' && line[5] == '/' && line[13] == ':') line = line.substr(20);
        if (line.empty()) continue;
        std::string text = line;
        detail::BlankPeerText(text);
        detail::BlankSystemErrors(text);
        // Before the hex words: a Latin "a" in a Russian word is no hex digit.
        detail::TakeMixedWords(text, line, found);
        detail::BlankHex(text);
        CheckWords(WithoutNames(text), line, found, LogNames());
    }
    return found;
}

}  // namespace latinwords
