// Every decision about a file a user or a peer names is taken by the one resolver
// (platform/user_file.cpp) and the atomic writer built on it. No other product source looks at or
// opens a file or folder by its path, unless the table below says which call and why: the
// program's own fixed files, a program to start, or a path's text alone.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace ondara {
namespace {

struct Allowed {
    const char* file; // below the source folder
    const char* call; // as RawCalls names it
    const char* reason;
};

// clang-format off
const Allowed kAllowed[] = {
    {"automation/editor/main_frame.cpp", "QFileInfo", "path text only: a scenario path made absolute"},
    {"automation/editor/qt_file_chooser.cpp", "QFileInfo", "path text only: where the file dialog opens"},
    {"automation/editor/qt_file_chooser.cpp", "QDir", "the file dialog's start folder; the file chosen is opened by the resolver"},
    {"automation/engine/main_program_finder.cpp", "stat", "the main program's executable, to start it"},
    {"automation/engine/main_program_finder.cpp", "realpath", "the main program's executable, to start it"},
    {"common/executable_beside.cpp", "stat", "an executable beside the running one, to start it"},
    {"common/process_find.cpp", "std::ifstream", "/proc"},
    {"common/process_find.cpp", "readlink", "/proc"},
    {"common/process_find.cpp", "opendir", "/proc"},
    {"main_program/app/automation_tool_commands.cpp", "stat", "the Automation executable, to start it"},
    {"main_program/app/automation_tool_commands.cpp", "realpath", "the Automation executable, to start it"},
    {"main_program/controls/picture_static.cpp", "QFile", "the program's own pictures in its resources"},
    {"main_program/controls/picture_static.cpp", "QImageReader", "reads from a buffer"},
    {"main_program/core/interface_list.cpp", "std::ifstream", "/sys/class/net"},
    {"main_program/help/help_index.cpp", "QFile", "the user guide and its index installed beside the program"},
    {"main_program/help/help_index.cpp", "QFileInfo", "the user guide and its index installed beside the program"},
    {"main_program/help/help_viewer.cpp", "QPdfDocument", "the user guide installed beside the program"},
    {"main_program/help/help_viewer.h", "QPdfDocument", "the user guide installed beside the program"},
    {"main_program/main_window/info_window.cpp", "QFile", "the info page installed beside the program"},
    {"main_program/main_window/info_window.cpp", "QUrl::fromLocalFile", "the info page installed beside the program"},
    {"main_program/main_window/tcpip_stack_store.cpp", "stat", "the program's own sysctl.d folder; its file goes through the resolver"},
    {"main_program/main_window/tcpip_stack_store.cpp", "access", "the program's own sysctl.d folder; its file goes through the resolver"},
    {"main_program/parameters/unitary_dialog.cpp", "QFileInfo", "path text only: whether a file name is given"},
    {"main_program/remote/served_folders.cpp", "open", "the root folder"},
    {"main_program/remote/served_folders.cpp", "openat", "the walk up by \"..\" from a folder the resolver opened"},
    {"platform/event_log.cpp", "stat", "/dev/log"},
    {"platform/instance_socket.cpp", "mkdir", "the instance socket's private folder"},
    {"platform/instance_socket.cpp", "lstat", "the instance socket's private folder"},
    {"platform/instance_socket.cpp", "open", "the instance socket's private folder"},
    {"platform/instance_socket.cpp", "unlink", "the instance socket's private folder"},
    {"platform/instance_socket.cpp", "chmod", "the instance socket's private folder"},
    {"platform/file_identity.cpp", "opendir", "/proc"},
    {"platform/program_path.cpp", "readlink", "/proc/self/exe"},
    {"platform/program_start.cpp", "stat", "a program to start, found in PATH (a launch command's among them)"},
    {"platform/program_start.cpp", "access", "a program to start, found in PATH (a launch command's among them)"},
    {"platform/settings_store.cpp", "QSettings", "the user's own profile ($XDG_CONFIG_HOME) and the machine's (read only), each checked by the resolver first, its folder made through it"},
};
// clang-format on

// The product's sources: the resolver itself and the help generator (a build tool) aside.
const char* const kProductFolders[] = {
    "automation", "automation_interface", "common", "main_program", "launcher", "platform"};
const char* const kNotScanned[] = {"platform/user_file.cpp", "platform/atomic_file.cpp",
                                   "main_program/help/generator/"};

// Comments, the contents of string and character literals and preprocessor lines become blanks;
// line breaks stay, so line numbers hold.
std::string CodeOnly(const std::string& text) {
    std::string out = text;
    enum class In { kCode, kLineComment, kBlockComment, kString, kChar, kRawString, kDirective };
    In in = In::kCode;
    std::string rawEnd;
    bool lineStart = true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        const auto blank = [&](std::size_t at) {
            if (out[at] != '\n') {
                out[at] = ' ';
            }
        };
        switch (in) {
        case In::kCode:
            if (c == '/' && next == '/') {
                in = In::kLineComment;
                blank(i);
            } else if (c == '/' && next == '*') {
                in = In::kBlockComment;
                blank(i);
                blank(++i);
            } else if (c == '#' && lineStart) {
                in = In::kDirective;
                blank(i);
            } else if (c == 'R' && next == '"' &&
                       (i == 0 ||
                        !(std::isalnum(static_cast<unsigned char>(text[i - 1])) || text[i - 1] == '_') ||
                        text[i - 1] == '8' || text[i - 1] == 'u' || text[i - 1] == 'U' ||
                        text[i - 1] == 'L')) {
                const std::size_t open = text.find('(', i + 2);
                rawEnd = ")" + text.substr(i + 2, open - i - 2) + "\"";
                in = In::kRawString;
                i = open;
            } else if (c == '"') {
                in = In::kString;
            } else if (c == '\'' && !(i > 0 && std::isxdigit(static_cast<unsigned char>(text[i - 1])))) {
                in = In::kChar; // not a digit separator
            }
            break;
        case In::kLineComment:
        case In::kDirective:
            if (c == '\n' && (in == In::kLineComment || text[i - 1] != '\\')) {
                in = In::kCode;
            } else {
                blank(i);
            }
            break;
        case In::kBlockComment:
            blank(i);
            if (c == '*' && next == '/') {
                blank(++i);
                in = In::kCode;
            }
            break;
        case In::kString:
        case In::kChar:
            if (c == '\\') {
                blank(i);
                blank(++i);
            } else if (c == (in == In::kString ? '"' : '\'')) {
                in = In::kCode;
            } else {
                blank(i);
            }
            break;
        case In::kRawString:
            if (text.compare(i, rawEnd.size(), rawEnd) == 0) {
                i += rawEnd.size() - 1;
                in = In::kCode;
            } else {
                blank(i);
            }
            break;
        }
        if (c == '\n') {
            lineStart = true;
        } else if (c != ' ' && c != '\t') {
            lineStart = false;
        }
    }
    return out;
}

// Calls that reach a file or folder by its path, by family: a call is one of `names` between the
// `before` and `after` patterns, named `prefix` + its name.
struct Family {
    std::string prefix;
    std::string before;
    std::vector<std::string> names;
    std::string after;
};

const std::vector<Family> kFamilies = {
    // System calls and C library functions, called plainly or as ::name (not as a member, nor as
    // std::name, which the next family takes).
    {"",
     R"((?:^|[^\w.>:])(?:::)?)",
     {"open",
      "open64",
      "openat",
      "openat2",
      "creat",
      "fopen",
      "freopen",
      "opendir",
      "scandir",
      "stat",
      "stat64",
      "lstat",
      "lstat64",
      "fstatat",
      "newfstatat",
      "statx",
      "statfs",
      "statvfs",
      "access",
      "faccessat",
      "eaccess",
      "euidaccess",
      "realpath",
      "canonicalize_file_name",
      "readlink",
      "readlinkat",
      "unlink",
      "unlinkat",
      "remove",
      "rename",
      "renameat",
      "renameat2",
      "mkdir",
      "mkdirat",
      "mkfifo",
      "mkfifoat",
      "mknod",
      "rmdir",
      "truncate",
      "chmod",
      "fchmodat",
      "chown",
      "lchown",
      "fchownat",
      "utime",
      "utimes",
      "utimensat",
      "lutimes",
      "symlink",
      "symlinkat",
      "link",
      "linkat",
      "nftw",
      "ftw",
      "glob",
      "dlopen",
      "mkstemp",
      "mkdtemp",
      "name_to_handle_at",
      "inotify_add_watch"},
     R"(\s*\()"},
    {"std::",
     R"(\bstd::)",
     {"fopen", "freopen", "rename", "tmpfile", "ifstream", "ofstream", "fstream", "basic_ifstream",
      "basic_ofstream", "basic_fstream", "filebuf"},
     R"(\b)"},
    {"std::filesystem::",
     R"(\b(?:std::filesystem|fs)::)",
     {"exists",
      "status",
      "symlink_status",
      "is_regular_file",
      "is_directory",
      "is_symlink",
      "is_empty",
      "is_fifo",
      "is_other",
      "file_size",
      "canonical",
      "weakly_canonical",
      "relative",
      "proximate",
      "create_directory",
      "create_directories",
      "create_symlink",
      "create_directory_symlink",
      "create_hard_link",
      "remove",
      "remove_all",
      "rename",
      "copy",
      "copy_file",
      "copy_symlink",
      "directory_iterator",
      "recursive_directory_iterator",
      "read_symlink",
      "last_write_time",
      "permissions",
      "resize_file",
      "space",
      "equivalent",
      "hard_link_count",
      "current_path",
      "temp_directory_path"},
     R"(\b)"},
    {"",
     R"(\b)",
     {"QFile", "QSaveFile", "QFileInfo", "QDirIterator", "QSettings", "QLockFile", "QTemporaryFile",
      "QTemporaryDir", "QStorageInfo", "QFileSystemWatcher", "QFileSystemModel", "QPdfDocument",
      "QImageReader", "QImageWriter", "QLibrary", "QPluginLoader", "QUrl::fromLocalFile"},
     R"(\b)"},
    // QDir, but for its functions of a path's text alone.
    {"",
     R"(\b)",
     {"QDir"},
     R"(\b(?!::(?:toNativeSeparators|fromNativeSeparators|cleanPath|separator|listSeparator|)"
     R"(isAbsolutePath|isRelativePath)\b))"},
};

// A family's pattern; its first group is the name.
std::regex PatternOf(const Family& family) {
    std::string names;
    for (const std::string& name : family.names) {
        names += (names.empty() ? "" : "|") + name;
    }
    return std::regex(family.before + "(" + names + ")" + family.after);
}

// The last identifier of every name: a line without any of them holds no call, and is not
// matched (the patterns are slow, the more so in a sanitizer's build).
bool MayHoldACall(const std::string& line) {
    static const std::unordered_set<std::string> triggers = [] {
        std::unordered_set<std::string> all;
        for (const Family& family : kFamilies) {
            for (const std::string& name : family.names) {
                const std::size_t colon = name.rfind(':');
                all.insert(colon == std::string::npos ? name : name.substr(colon + 1));
            }
        }
        return all;
    }();
    const auto isWord = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    for (std::size_t i = 0; i < line.size();) {
        if (!isWord(line[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < line.size() && isWord(line[end])) {
            ++end;
        }
        if (triggers.count(line.substr(i, end - i)) != 0) {
            return true;
        }
        i = end;
    }
    return false;
}

struct RawCall {
    int line;
    std::string call;
};

std::vector<RawCall> RawCalls(const std::string& source) {
    static const std::vector<std::regex> patterns = [] {
        std::vector<std::regex> all;
        for (const Family& family : kFamilies) {
            all.push_back(PatternOf(family));
        }
        return all;
    }();
    std::vector<RawCall> calls;
    std::istringstream lines(CodeOnly(source));
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        ++number;
        if (!MayHoldACall(line)) {
            continue;
        }
        for (std::size_t f = 0; f < kFamilies.size(); ++f) {
            for (auto m = std::sregex_iterator(line.begin(), line.end(), patterns[f]);
                 m != std::sregex_iterator(); ++m) {
                calls.push_back({number, kFamilies[f].prefix + (*m)[1].str()});
            }
        }
    }
    return calls;
}

std::vector<std::string> CallsIn(const std::string& source) {
    std::vector<std::string> names;
    for (const RawCall& call : RawCalls(source)) {
        names.push_back(call.call);
    }
    return names;
}

TEST(RawFileAccess, EveryFamilyOfCallsIsFoundButNotInCommentsOrTexts) {
    const struct {
        const char* source;
        std::vector<std::string> calls;
    } cases[] = {
        {"const int fd = ::open(path.c_str(), O_RDONLY);", {"open"}},
        {"if (stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {", {"stat"}},
        {"return ::access(p, X_OK) == 0 || ::realpath(p, full);", {"access", "realpath"}},
        {"FILE* f = fopen(name, \"w\");", {"fopen"}},
        {"std::ifstream in(path);", {"std::ifstream"}},
        {"std::ofstream(path) << text;", {"std::ofstream"}},
        {"if (std::filesystem::exists(p) || fs::is_regular_file(p)) {",
         {"std::filesystem::exists", "std::filesystem::is_regular_file"}},
        {"QFile file(QString::fromStdString(path));", {"QFile"}},
        {"return QFileInfo(name).isFile();", {"QFileInfo"}},
        {"QSaveFile out(name);", {"QSaveFile"}},
        {"if (QDir(folder).exists()) {", {"QDir"}},
        {"m_view->setSource(QUrl::fromLocalFile(page));", {"QUrl::fromLocalFile"}},
        {"QSettings settings(file, QSettings::IniFormat);", {"QSettings", "QSettings"}},
        // Not a call by path, or not code.
        {"// stat(path) is left to the resolver", {}},
        {"/* QFile file(path);\n   open(path, O_RDONLY); */", {}},
        {"Trace(kTraceGeneral, \"open(%s) failed\", path);", {}},
        {"const char* raw = R\"(QFile f; stat(p))\";", {}},
        {"#include <QFile>", {}},
        {"if (::fstat(fd, &st) != 0 || !file.open(QIODevice::ReadOnly)) {", {}},
        {"struct stat st {};", {}},
        {"text.erase(std::remove(text.begin(), text.end(), '\"'), text.end());", {}},
        {"return QDir::toNativeSeparators(chosen).toStdString();", {}},
        {"const UniqueFd fd(platform::OpenUserFile(path, O_RDONLY));", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CallsIn(c.source), c.calls) << c.source;
    }
}

bool Scanned(const std::string& relative) {
    return std::none_of(std::begin(kNotScanned), std::end(kNotScanned),
                        [&](const char* skipped) { return relative.rfind(skipped, 0) == 0; });
}

TEST(RawFileAccess, NoProductSourceReachesAFileByPathOutsideTheResolver) {
    const std::filesystem::path root(ONDARA_SOURCE_DIR);
    std::set<std::pair<std::string, std::string>> used;
    std::vector<std::string> refused;
    int scanned = 0;
    for (const char* folder : kProductFolders) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root / folder)) {
            const std::string extension = entry.path().extension().string();
            const std::string relative = entry.path().lexically_relative(root).generic_string();
            if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h") ||
                !Scanned(relative)) {
                continue;
            }
            ++scanned;
            std::ifstream in(entry.path());
            const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            for (const RawCall& call : RawCalls(source)) {
                const auto allowed =
                    std::find_if(std::begin(kAllowed), std::end(kAllowed),
                                 [&](const Allowed& a) { return relative == a.file && call.call == a.call; });
                if (allowed == std::end(kAllowed)) {
                    refused.push_back(relative + ":" + std::to_string(call.line) + ": " + call.call);
                } else {
                    used.insert({allowed->file, allowed->call});
                }
            }
        }
    }
    EXPECT_GT(scanned, 100);
    std::string listed;
    for (const std::string& r : refused) {
        listed += "  " + r + "\n";
    }
    EXPECT_TRUE(refused.empty())
        << "a file reached by its path outside platform/user_file.cpp: open it with "
           "OpenUserFile, OpenUserFolder or the atomic writer, or say here why it may "
           "be reached otherwise:\n"
        << listed;
    for (const Allowed& a : kAllowed) {
        EXPECT_TRUE(used.count({a.file, a.call}) != 0) << "no longer needed: " << a.file << " " << a.call;
    }
}

} // namespace
} // namespace ondara
