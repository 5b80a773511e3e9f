// The words a Russian laboratory reads in Latin letters, and the Latin
// words of a text that are none of them: the window tests look at every
// text their windows show, the headless tests at the work-log lines the
// drivers write. Words with a digit (COM3, HT300, dm3) and single letters
// (axes, symbols) pass as names; a single letter right after a number is a
// unit, which Russian writes in Cyrillic ("220 В", not "220 V"). A word that
// mixes Latin and Cyrillic letters ("Tекущие" with a Latin T, "ИMT") is a
// slip of the keyboard layout, unless it is a quantity's symbol with a
// Cyrillic index ("Tкол") or a unit of an element ("гC/с").
#pragma once
#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

namespace latinwords {

// The words a window may show in Latin letters.
inline const std::set<std::string>& Allowed() {
    static const std::set<std::string> words = {
        // Acknowledgement, connections and keys.
        "OK", "COM", "TCP", "IP", "USB", "Ctrl", "Shift", "Alt", "Esc", "Del", "Ins", "Enter", "Tab",
        // Kinds of files and data.
        "PDF", "HTML", "RTF", "CSV", "XML", "XSL", "CRC", "RFID", "PnP",
        // Units.
        "ppm", "ppb", "pH", "mV", "mA", "nA", "pA", "Hz",
        // Instrument and part names as their makers write them.
        "HT", "Valco", "KM", "AGC", "Rhenium", "Tungsten",
        // Symbols of chromatography (the dead time).
        "Tm",
        // The service windows of the gas chromatograph as its makers label
        // them (raw value views, a regulator's mode, board loading steps).
        "ulong", "float", "Const", "CPU", "stack"};
    return words;
}

// Latin names of the gas chromatograph's windows and buttons as their makers
// label them; a sentence names the procedure in Russian and the button by
// its label.
inline const std::vector<std::string>& Labels() {
    static const std::vector<std::string> labels = {"Plug and Play", "Plug & Play"};
    return labels;
}

// Words of both alphabets that are no slip: symbols of quantities with a
// Cyrillic index, and units per element ("гC/с": grams of carbon a second).
inline const std::set<std::string>& MixedAllowed() {
    static const std::set<std::string> words = {"Tкол", "Tдет", "Tмакс", "Tспирали", "Pвх", "Pвых", "Pпрог",
                                                "Qпрог", "Vпрог", "Vкл", "Uнасоса", "гC", "гP", "гN", "гS"};
    return words;
}

// Blanks out the parts of a text that are the user's or a machine's, not
// words: paths and file names ("/tmp/a/x.stg", "lib.so"), fields of a name
// pattern ("{year}"), and the labels above.
inline std::string WithoutNames(std::string text) {
    for (const std::string& label : Labels())
        for (size_t at = text.find(label); at != std::string::npos; at = text.find(label, at))
            text.replace(at, label.size(), std::string(label.size(), ' '));
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find_first_of(" \t\n\"", start);
        if (end == std::string::npos) end = text.size();
        const std::string token = text.substr(start, end - start);
        bool file = token.find('/') != std::string::npos;
        for (size_t dot = token.find('.'); !file && dot != std::string::npos; dot = token.find('.', dot + 1))
            file = dot > 0 && dot + 1 < token.size() && std::isalnum(static_cast<unsigned char>(token[dot - 1])) &&
                   std::isalpha(static_cast<unsigned char>(token[dot + 1]));
        if (file) text.replace(start, token.size(), std::string(token.size(), ' '));
        start = end + 1;
    }
    for (size_t open = text.find('{'); open != std::string::npos; open = text.find('{', open + 1))
        if (const size_t close = text.find('}', open); close != std::string::npos)
            text.replace(open, close - open + 1, " ");
    return text;
}

namespace detail {

// A Cyrillic letter begins at i (UTF-8 of U+0400 to U+04FF): its length, else 0.
inline size_t CyrillicAt(const std::string& text, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    return i + 1 < text.size() && byte(i) >= 0xD0 && byte(i) <= 0xD3 && (byte(i + 1) & 0xC0) == 0x80 ? 2 : 0;
}

// Reports the words that mix Latin and Cyrillic letters and blanks them,
// so that their Latin letters are not looked at again.
inline void TakeMixedWords(std::string& text, const std::string& shown, std::vector<std::string>& found) {
    const auto latin = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    for (size_t i = 0; i < text.size();) {
        size_t end = i;
        bool hasLatin = false, hasCyrillic = false;
        for (;;) {
            if (end < text.size() && latin(text[end])) {
                hasLatin = true;
                ++end;
            } else if (const size_t n = CyrillicAt(text, end)) {
                hasCyrillic = true;
                end += n;
            } else {
                break;
            }
        }
        if (end == i) {
            ++i;
            continue;
        }
        const std::string word = text.substr(i, end - i);
        if (hasLatin && hasCyrillic) {
            if (!MixedAllowed().count(word))
                found.push_back(word + " in \"" + shown + "\" (Latin and Cyrillic letters in one word)");
            text.replace(i, word.size(), std::string(word.size(), ' '));
        }
        i = end;
    }
}

}  // namespace detail

// The Latin words of the text (names already blanked out) that are not
// allowed, and its words that mix the two alphabets, each with the text
// shown: "word in "shown"".
inline void CheckWords(const std::string& original, const std::string& shown, std::vector<std::string>& found,
                       const std::set<std::string>& alsoAllowed = {}) {
    std::string text = original;
    detail::TakeMixedWords(text, shown, found);
    const auto latin = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    const auto number = [](char c) { return c >= '0' && c <= '9'; };
    std::string word;
    bool digit = false;
    size_t start = 0;
    auto flush = [&](size_t end) {
        const bool allowed = Allowed().count(word) || alsoAllowed.count(word);
        if (word.size() > 1 && !digit && !allowed) found.push_back(word + " in \"" + shown + "\"");
        // A lone letter after a number: "220 V", "5A" (not a symbol with
        // its index in Cyrillic, "Uнасоса", nor a sign between numbers, "6 x 8").
        if (word.size() == 1 && !allowed) {
            size_t before = start, after = end;
            if (before > 0 && text[before - 1] == ' ') --before;
            if (after < text.size() && text[after] == ' ') ++after;
            const bool alone = end == text.size() || static_cast<unsigned char>(text[end]) < 0x80;
            const bool between = after < text.size() && number(text[after]);
            if (alone && !between && before > 0 && number(text[before - 1]))
                found.push_back(word + " in \"" + shown + "\" (a unit in Latin letters)");
        }
        word.clear();
        digit = false;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (latin(c) || (number(c) && !word.empty())) {
            if (word.empty()) start = i;
            word += c;
            digit = digit || number(c);
        } else if (!word.empty()) {
            flush(i);
        }
    }
    if (!word.empty()) flush(text.size());
}

}  // namespace latinwords
