/*
 * Works out the path of the information page from the program's path, and the HTML shown when that
 * page cannot be read.
 */
#include "main_program/main_window/info_window_rules.h"

namespace ondara {

std::string InfoPagePath(const std::string& executablePath) {
    const auto slash = executablePath.rfind('/');
    if (slash == std::string::npos) {
        return kInfoPageFile;
    }
    // The slash itself is kept: /opt/tool/run gives /opt/tool/ and then the file name.
    return executablePath.substr(0, slash + 1) + kInfoPageFile;
}

std::string MissingInfoPageText(const std::string& path) {
    std::string escaped;
    // The path is shown as text inside HTML, so characters that HTML would read as markup are
    // replaced.
    for (char c : path) {
        switch (c) {
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '&':
            escaped += "&amp;";
            break;
        default:
            escaped += c;
        }
    }
    return "<h3>This page cannot be displayed</h3><p>The file <tt>" + escaped +
           "</tt> was not found or cannot be read.</p>";
}

} // namespace ondara
