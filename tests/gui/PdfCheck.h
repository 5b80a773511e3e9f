// What poppler's tools read from a PDF file: its pages, their size and its text.
#pragma once
#include <cstdio>
#include <sstream>
#include <string>

#include "helpers/RunProcess.h"

struct PdfInfo {
    int pages = 0;
    double width = 0, height = 0;  // of the first page, in points
};

inline PdfInfo ReadPdfInfo(const std::string& path) {
    PdfInfo info;
    std::string out;
    if (RunProcess({"pdfinfo", path}, &out) != 0) return info;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("Pages:", 0) == 0) info.pages = std::stoi(line.substr(6));
        if (line.rfind("Page size:", 0) == 0) std::sscanf(line.c_str() + 10, "%lf x %lf", &info.width, &info.height);
    }
    return info;
}

// The text of the PDF in reading order, pages separated by form feeds.
inline std::string PdfText(const std::string& path) {
    std::string out;
    RunProcess({"pdftotext", "-enc", "UTF-8", path, "-"}, &out);
    return out;
}

// The box in points of the first word that is the given one (all 0 when absent).
struct PdfBox {
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};

inline PdfBox PdfWordBox(const std::string& path, const std::string& word) {
    std::string out;
    RunProcess({"pdftotext", "-bbox", "-enc", "UTF-8", path, "-"}, &out);
    const std::string tail = ">" + word + "</word>";
    const size_t at = out.find(tail);
    if (at == std::string::npos) return {};
    const size_t start = out.rfind("<word", at);
    PdfBox box;
    if (std::sscanf(out.c_str() + start, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &box.xMin,
                    &box.yMin, &box.xMax, &box.yMax) != 4)
        return {};
    return box;
}

// The height in points of the first word that is the given one (0 when absent).
inline double PdfWordHeight(const std::string& path, const std::string& word) {
    const PdfBox box = PdfWordBox(path, word);
    return box.yMax - box.yMin;
}
