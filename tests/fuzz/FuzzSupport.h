// What the fuzz targets share: a home folder of their own for the process
// (settings and data never touch the user's), no message boxes, and a check
// that stops the run when a property of the readers does not hold.
#pragma once
#include <cstdio>
#include <cstdlib>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>

#include "base/Prompt.h"
#include "helpers/TempDir.h"
#include "helpers/TestHome.h"

// Answers every message box as a cautious user would, without a word.
class CQuietPrompt : public IPromptService {
public:
    int Show(const wxString&, unsigned style, const wxString&) override { return DefaultAnswer(style); }
};

// Call at the start of every input; sets the process up once.
inline void FuzzSetUp() {
    static const CTestHome home;
    static CQuietPrompt prompt;
    SetPromptService(&prompt);
}

// The input as a file of that name in a folder of the process; its path.
inline wxString InputFile(const char* name, const uint8_t* data, size_t size) {
    static const TempDir folder;
    const wxString path = folder.File(name);
    std::ofstream out(path.utf8_string(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out.good()) std::abort();
    return path;
}

// The size of the pieces a stream is handed over in, 1 to 80 bytes, chosen
// by a byte of the input: the same stream in pieces of another size must
// give the same result.
inline size_t ChunkSize(uint8_t choice) { return 1 + choice % 80; }

// Hands the bytes to feed in pieces of chunk bytes.
template <class Feed>
void InChunks(const uint8_t* data, size_t size, size_t chunk, Feed feed) {
    for (size_t at = 0; at < size; at += chunk) feed(data + at, std::min(chunk, size - at));
}

// A property that must hold for every input; a failure is a finding.
#define FUZZ_CHECK(condition)                                                      \
    do {                                                                           \
        if (!(condition)) {                                                        \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                          \
        }                                                                          \
    } while (0)
