// A rich-text report file as the report window opens it (any RTF, or plain
// text). Whatever was read writes as RTF that reads back to the same model,
// and that RTF writes again byte for byte the same.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "FuzzSupport.h"
#include "reports/richtext/RtfDocument.h"

namespace {

// Where two models part, for the report of a finding.
void PrintFirstDifference(const CRtfDocument& a, const CRtfDocument& b) {
    std::fprintf(stderr, "lengths %ld and %ld\n", a.GetLength(), b.GetLength());
    const wxString ta = a.GetText(), tb = b.GetText();
    for (long i = 0; i < std::min(a.GetLength(), b.GetLength()); ++i) {
        const CRtfElement& x = a.At(i);
        const CRtfElement& y = b.At(i);
        if (ta[i] != tb[i] || x.kind != y.kind || !(a.CharFormat(x.cf) == b.CharFormat(y.cf)) ||
            !(a.ParaFormat(x.pf) == b.ParaFormat(y.pf))) {
            std::fprintf(stderr, "position %ld: U+%04X kind %d and U+%04X kind %d\n", i,
                         static_cast<unsigned>(ta[i].GetValue()), static_cast<int>(x.kind),
                         static_cast<unsigned>(tb[i].GetValue()), static_cast<int>(y.kind));
            for (const auto& [doc, e] : {std::pair(&a, &x), std::pair(&b, &y)}) {
                const CRtfCharFormat& cf = doc->CharFormat(e->cf);
                const CRtfParaFormat& pf = doc->ParaFormat(e->pf);
                std::fprintf(stderr, "  font '%s' %d%s%s%s colour %d; align %d indents %d %d %d space %d %d tabs %zu%s\n",
                             cf.font.utf8_string().c_str(), cf.halfPoints, cf.bold ? " bold" : "",
                             cf.italic ? " italic" : "", cf.underline ? " underline" : "", cf.color,
                             static_cast<int>(pf.align), pf.leftIndent, pf.rightIndent, pf.firstIndent, pf.spaceBefore,
                             pf.spaceAfter, pf.tabs.size(), pf.inTable ? " table" : "");
            }
            return;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSetUp();
    CRtfDocument doc;
    doc.Read(std::string(reinterpret_cast<const char*>(data), size));
    const std::string written = doc.Write();
    CRtfDocument again;
    again.Read(written);
    if (!again.SameAs(doc)) PrintFirstDifference(doc, again);
    FUZZ_CHECK(again.SameAs(doc));
    FUZZ_CHECK(again.Write() == written);
    return 0;
}
