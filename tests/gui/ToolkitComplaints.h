// What the toolkit says on the standard error while a test runs a window:
// every warning of GTK and GLib, critical or not (a call with a window that
// is not there, or not there yet; a part drawn before it was given its
// size) and pixman's complaints (a rectangle of negative size).
// The standard error goes to a file while the object lives and is written
// back to the real one when it ends, so that the test's log keeps it.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

class CToolkitComplaints {
public:
    CToolkitComplaints() {
        std::fflush(stderr);
        m_saved = dup(2);
        m_file = std::tmpfile();
        if (m_file) {
            // (Written at its end whatever reads it meanwhile.)
            fcntl(fileno(m_file), F_SETFL, O_APPEND);
            dup2(fileno(m_file), 2);
        }
    }
    ~CToolkitComplaints() {
        std::fflush(stderr);
        if (m_saved >= 0) {
            dup2(m_saved, 2);
            close(m_saved);
        }
        if (m_file) {
            const std::string text = Text();
            if (!text.empty()) (void)!write(2, text.data(), text.size());
            std::fclose(m_file);
        }
    }
    CToolkitComplaints(const CToolkitComplaints&) = delete;
    CToolkitComplaints& operator=(const CToolkitComplaints&) = delete;

    // The complaints so far, one line each.
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        const std::string text = Text();
        for (size_t start = 0; start < text.size();) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            const std::string line = text.substr(start, end - start);
            if (line.find("CRITICAL **") != std::string::npos || line.find("WARNING **") != std::string::npos ||
                line.find("pixman") != std::string::npos ||
                line.find("negative dimensions") != std::string::npos)
                lines.push_back(line);
            start = end + 1;
        }
        return lines;
    }

private:
    std::string Text() const {
        std::fflush(stderr);
        std::string text;
        if (!m_file) return text;
        std::rewind(m_file);
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, m_file)) > 0;) text.append(buffer, n);
        return text;
    }

    int m_saved = -1;
    std::FILE* m_file = nullptr;
};
