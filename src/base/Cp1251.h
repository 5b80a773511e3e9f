// Code page 1251 at the boundary of files, archives and the work log, and the
// case rules of Russian text that every name lookup and sort uses.
#pragma once
#include <string>
#include <wx/string.h>

namespace cp1251 {

// Unicode code point of a CP1251 byte. 0x98, which CP1251 leaves unassigned,
// maps to U+0098 so that every byte survives a round trip.
wchar_t ToUnicode(unsigned char byte);

// CP1251 byte of a code point; false when the code point has none.
bool FromUnicode(wchar_t ch, unsigned char& byte);

// wxString -> CP1251 bytes. Characters without a CP1251 byte become '?'.
std::string Encode(const wxString& text);
// wxString -> CP1251 bytes into out; false, with out unfinished, at the first
// character that has no CP1251 byte.
bool EncodeExact(const wxString& text, std::string& out);

// The bytes of a text file the program writes for people and other programs:
// code page 1251 when every character has a byte there (the file stays as it
// always was), else UTF-8 after its byte-order mark, so that no character is
// lost and the file says what it is.
std::string EncodeTextFile(const wxString& text);
// The text of such a file: UTF-8 after a byte-order mark, else code page 1251.
wxString DecodeTextFile(const char* bytes, size_t length);

// CP1251 bytes -> wxString (exact for all 256 codes).
wxString Decode(const std::string& bytes);
wxString Decode(const char* bytes, size_t length);

// Lower case of one character by the Russian rules of the original program
// (Latin, Cyrillic of CP1251 including Ё/ё, Ґ, Є, І, Ї, Ў, Ј, Ѕ and the Serbian
// letters); other characters are returned unchanged.
wchar_t FoldChar(wchar_t ch);
wxString FoldCase(const wxString& text);
wxString UpperCase(const wxString& text);

// The place of a character in the case-insensitive order: its folded CP1251
// byte, or 256 + its code point for a character outside CP1251.
unsigned long OrderKey(unsigned long ch);

// Case-insensitive comparison in the order of the folded CP1251 bytes
// (characters outside CP1251 sort after every CP1251 character).
int CompareNoCase(const wxString& a, const wxString& b);
inline bool EqualsNoCase(const wxString& a, const wxString& b) { return CompareNoCase(a, b) == 0; }

}  // namespace cp1251
