// The two-channel ADC boxes' frames. The stream goes through the frame
// assembler and the probe's pattern (one byte at a time, so the pieces it
// comes in cannot matter): every frame the assembler completes begins with
// both sync bytes and holds every check; the assembler drops a broken frame
// at the byte that breaks it and never completes one without 18 bytes since
// it began; the pattern matches only 0x37 0x37, 16 bytes, 0x37 0x37.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "devices/adc4/Adc4Frame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSetUp();
    adc4::CFrameAssembler assembler;
    adc4::CProbePattern pattern;
    size_t inFrame = 0;    // bytes of the frame being assembled
    size_t matching = 0;   // bytes since the pattern last started over
    for (size_t i = 0; i < size; ++i) {
        const uint8_t b = data[i];
        switch (assembler.Feed(b)) {
        case adc4::CFrameAssembler::Complete: {
            FUZZ_CHECK(inFrame == adc4::kFrameSize - 1);
            const adc4::Frame& f = assembler.Get();
            FUZZ_CHECK(f[0] == adc4::kSync && f[1] == adc4::kSync);
            for (const int p : {5, 9, 13, 17}) FUZZ_CHECK((f[p] & 0x7F) == adc4::CheckOf(f[p - 3], f[p - 2], f[p - 1]));
            for (int k = 0; k < 2; ++k) FUZZ_CHECK(adc4::Reading(f, k) <= 0xFFFFFF);
            inFrame = 0;
            break;
        }
        case adc4::CFrameAssembler::BadSync:
            FUZZ_CHECK(inFrame == 1 && b != adc4::kSync);
            inFrame = 0;
            break;
        case adc4::CFrameAssembler::BadCheck:
            FUZZ_CHECK(inFrame == 5 || inFrame == 9 || inFrame == 13 || inFrame == 17);
            inFrame = 0;
            break;
        case adc4::CFrameAssembler::More:
            if (inFrame > 0 || b == adc4::kSync) ++inFrame;
            FUZZ_CHECK(inFrame < adc4::kFrameSize);
            break;
        }

        const bool started = matching >= 2 && matching <= 17;
        const bool fits = started || b == adc4::kSync;
        if (pattern.Feed(b)) {
            FUZZ_CHECK(matching == 19 && b == adc4::kSync);
            matching = 0;
        } else {
            matching = fits ? matching + 1 : 0;
        }
    }
    return 0;
}
