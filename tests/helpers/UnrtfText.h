// The text of an RTF file as another reader sees it: unrtf's HTML with the
// tags dropped and the entities decoded, as UTF-8.
#pragma once
#include <string>

#include "helpers/RunProcess.h"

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
