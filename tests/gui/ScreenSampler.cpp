/*
 * The constructor starts a thread that opens its own display connection and reads rows of pixels
 * until Stop sets m_stop and joins it. The results are atomic counters, so another thread can read
 * them while sampling runs.
 */
#include "gui/ScreenSampler.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>

// m_thread is declared last in the class, so the flags and counters that Run uses are initialised
// before the thread starts.
CScreenSampler::CScreenSampler() : m_thread([this] { Run(); }) {}

CScreenSampler::~CScreenSampler() { Stop(); }

void CScreenSampler::Stop() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
}

void CScreenSampler::Run() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        m_failed = true;
        return;
    }
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    const int w = DisplayWidth(display, screen), h = DisplayHeight(display, screen);
    while (!m_stop) {
        const bool during = opening;
        bool black = true, taken = true;
        // On a 1920 by 1080 screen the rows lie at y = 135, 270 and so on to 945, each 1440 pixels
        // wide from x = 240.
        for (int k = 1; k <= 7; ++k) {
            XImage* line = XGetImage(display, root, w / 8, h * k / 8, static_cast<unsigned>(w * 3 / 4), 1, AllPlanes,
                                     ZPixmap);
            if (!line) {
                taken = false;
                continue;
            }
            for (int x = 0; x < w * 3 / 4 && black; ++x) black = (XGetPixel(line, x, 0) & 0xFFFFFF) == 0;
            XDestroyImage(line);
        }
        if (taken && during && opening) {
            ++whileOpening;
            if (black) ++blackWhileOpening;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the rate of sampling
    }
    XCloseDisplay(display);
}
