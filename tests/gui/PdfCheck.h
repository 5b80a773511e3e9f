// What poppler's tools read from a PDF file: its pages, their size, its
// text, its pictures and its pages as pictures.
#pragma once
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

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

// The text of the PDF in reading order (with layout: line by line as the
// page shows it), pages separated by form feeds.
inline std::string PdfText(const std::string& path, bool layout = false) {
    std::string out;
    if (layout)
        RunProcess({"pdftotext", "-layout", "-enc", "UTF-8", path, "-"}, &out);
    else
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

// The pictures of the PDF: the page each stands on and the size it is drawn
// at, in points (from its pixels and its pixels per inch); soft masks left out.
struct PdfImage {
    int page = 0;
    double width = 0, height = 0;
};

inline std::vector<PdfImage> PdfImages(const std::string& path) {
    std::vector<PdfImage> images;
    std::string out;
    if (RunProcess({"pdfimages", "-list", path}, &out) != 0) return images;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        // page num type width height color comp bpc enc interp object ID x-ppi y-ppi size ratio
        std::istringstream fields(line);
        PdfImage image;
        int num = 0, pixelsX = 0, pixelsY = 0;
        std::string type, skip;
        double ppiX = 0, ppiY = 0;
        if (!(fields >> image.page >> num >> type >> pixelsX >> pixelsY)) continue;  // the heading lines
        for (int i = 0; i < 7; ++i) fields >> skip;
        if (!(fields >> ppiX >> ppiY) || type == "smask" || ppiX <= 0 || ppiY <= 0) continue;
        image.width = pixelsX / ppiX * 72.0;
        image.height = pixelsY / ppiY * 72.0;
        images.push_back(image);
    }
    return images;
}

// A page of the PDF drawn in grey at a resolution, without smoothing (text
// and lines come out black, fills in their own grey).
struct PdfGreyPage {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;

    // The share of the pixels of the rectangle (in inches from the top left
    // corner of the page) whose grey is from lo to hi.
    double Share(double left, double top, double right, double bottom, int dpi, int lo, int hi) const {
        long inside = 0, matching = 0;
        for (int y = static_cast<int>(top * dpi); y < static_cast<int>(bottom * dpi) && y < height; ++y)
            for (int x = static_cast<int>(left * dpi); x < static_cast<int>(right * dpi) && x < width; ++x) {
                const uint8_t v = pixels[static_cast<size_t>(y) * width + x];
                ++inside;
                if (v >= lo && v <= hi) ++matching;
            }
        return inside ? double(matching) / inside : 0;
    }
};

inline PdfGreyPage RenderPdfPage(const std::string& path, int page, int dpi, const std::string& folder) {
    PdfGreyPage out;
    const std::string root = folder + "/page";
    const std::string p = std::to_string(page);
    if (RunProcess({"pdftoppm", "-gray", "-aa", "no", "-aaVector", "no", "-r", std::to_string(dpi), "-f", p, "-l", p,
                    "-singlefile", path, root},
                   nullptr) != 0)
        return out;
    std::ifstream file(root + ".pgm", std::ios::binary);
    std::string magic;
    int maxValue = 0;
    file >> magic >> out.width >> out.height >> maxValue;
    file.get();
    if (magic != "P5" || maxValue != 255 || out.width <= 0 || out.height <= 0) return {};
    out.pixels.resize(static_cast<size_t>(out.width) * out.height);
    file.read(reinterpret_cast<char*>(out.pixels.data()), static_cast<std::streamsize>(out.pixels.size()));
    if (!file) return {};
    return out;
}
