// The text of RTF files as another reader sees them: unrtf's HTML with the
// tags dropped and the entities decoded, as UTF-8.
#pragma once
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <wx/string.h>

#include "helpers/RunProcess.h"
#include "helpers/TempDir.h"

// Turns RTF into plain text by running unrtf from an embedded Python script, which keeps what
// follows the body tag, drops the tags and decodes the entities. The batch form writes its
// documents to numbered files in a temporary folder and converts them in one Python process;
// UnrtfText converts one existing file. The batch script puts a space where a tag stood and
// UnrtfText puts nothing, so their results differ in spacing.
inline std::vector<wxString> TextsByUnrtf(const std::vector<std::string>& files) {
    TempDir dir;
    for (size_t i = 0; i < files.size(); ++i)
        std::ofstream(dir.Path() / (std::to_string(i) + ".rtf"), std::ios::binary) << files[i];
    const char* script =
        "import html,re,subprocess,sys\n"
        "for i in range(int(sys.argv[2])):\n"
        "    out=subprocess.run(['unrtf','--html','%d.rtf'%i],capture_output=True,cwd=sys.argv[1]).stdout\n"
        "    body=out.decode('utf-8','replace').split('<body>',1)[-1]\n"
        "    sys.stdout.write(html.unescape(re.sub(r'<[^>]*>',' ',body)).replace('\\xa0',' ')+'\\0')\n";
    std::string out;
    EXPECT_EQ(RunProcess({TALVERO_PYTHON, "-c", script, dir.Path().string(), std::to_string(files.size())}, &out), 0);
    std::vector<wxString> texts;
    size_t from = 0;
    // The script ends each text with a NUL, so an empty text still gives an entry and the results
    // keep the order of the input files.
    for (size_t nul; (nul = out.find('\0', from)) != std::string::npos; from = nul + 1)
        texts.push_back(wxString::FromUTF8(out.substr(from, nul - from)));
    return texts;
}

inline std::string UnrtfText(const std::string& path) {
    const char* script =
        "import html,re,subprocess,sys\n"
        "out=subprocess.run(['unrtf','--html',sys.argv[1]],capture_output=True).stdout\n"
        "body=out.decode('utf-8','replace').split('<body>',1)[-1]\n"
        "sys.stdout.write(html.unescape(re.sub(r'<[^>]*>','',body)).replace('\\xa0',' '))\n";
    std::string out;
    RunProcess({TALVERO_PYTHON, "-c", script, path}, &out);
    return out;
}
