// Every decision about a file a user or a peer names is taken by the one resolver
// (platform/user_file.cpp) and the atomic writer built on it. No other product source looks at or
// opens a file or folder by its path, unless the table below says which call, where and why: the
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

// One exemption from the scan. A row applies when file, call and place all fit a call that was
// found, so the same call elsewhere in that file is still refused. One row may cover several calls
// at its place. A row that covers nothing fails the scan as well, so it has to go together with
// the call it was written for.
struct Allowed {
    const char* file;  // below the source folder
    const char* call;  // as RawCalls names it
    const char* place; // "Name()": the function the call is in; otherwise a text of the call's line
    const char* reason;
};

// clang-format off
const Allowed kAllowed[] = {
    {"automation/editor/main_frame.cpp", "QFileInfo", "OpenScenarioFile()", "path text only: a scenario path made absolute"},
    {"automation/editor/qt_file_chooser.cpp", "QFileInfo", "const QFileInfo proposed(", "path text only: where the file dialog opens"},
    {"automation/editor/qt_file_chooser.cpp", "QDir", "request.startFolder", "the file dialog's start folder; the file chosen is opened by the resolver"},
    {"automation/engine/main_program_finder.cpp", "stat", "IsRegularFile()", "the main program's executable, to start it"},
    {"automation/engine/main_program_finder.cpp", "realpath", "FullPath()", "the main program's executable, to start it"},
    {"automation/engine/main_program_finder.cpp", "getxattr", "MainProgramHasRawSockets()", "the main program's executable: whether it may open raw sockets"},
    {"common/executable_beside.cpp", "stat", "ExecutableBeside()", "an executable beside the running one, to start it"},
    {"common/process_find.cpp", "std::ifstream", "ProcFile()", "/proc"},
    {"common/process_find.cpp", "readlink", "ExecutableNameOf()", "/proc"},
    {"common/process_find.cpp", "opendir", "::opendir(\"/proc\")", "/proc"},
    {"main_program/app/automation_tool_commands.cpp", "stat", "OnOpenAutomationTool()", "the Automation executable, to start it"},
    {"main_program/app/automation_tool_commands.cpp", "realpath", "OnOpenAutomationTool()", "the Automation executable, to start it"},
    {"main_program/app/start_folder.cpp", "access", "EnterStartFolder()", "the working folder: whether its user may enter it"},
    {"main_program/controls/picture_static.cpp", "QFile", "QFile file(ResourcePath(id))", "the program's own pictures in its resources"},
    {"main_program/controls/picture_static.cpp", "QImageReader", "QImageReader reader(&buffer", "reads from a buffer"},
    {"main_program/core/interface_list.cpp", "std::ifstream", "\"/sys/class/net/\"", "/sys/class/net"},
    {"main_program/help/help_index.cpp", "QFile", "FileFingerprint()", "the user guide installed beside the program"},
    {"main_program/help/help_index.cpp", "QFileInfo", "FileFingerprint()", "the user guide installed beside the program"},
    {"main_program/help/help_index.cpp", "QFileInfo", "CheckHelpReady()", "the user guide installed beside the program"},
    {"main_program/help/help_index.cpp", "QFile", "GetHelpPage()", "the user guide's index installed beside the program"},
    {"main_program/help/help_index.cpp", "QFileInfo", "GetHelpPage()", "the user guide and its index installed beside the program"},
    {"main_program/help/help_viewer.cpp", "QPdfDocument", "HelpViewer()", "the viewer's document of the user guide"},
    {"main_program/help/help_viewer.cpp", "QPdfDocument", "HelpViewer::Open()", "the user guide installed beside the program"},
    {"main_program/help/help_viewer.cpp", "QPdfDocument", "HelpViewer::PageCount()", "the document open in the viewer"},
    {"main_program/help/help_viewer.h", "QPdfDocument", "class QPdfDocument;", "a declaration"},
    {"main_program/help/help_viewer.h", "QPdfDocument", "QPdfDocument* ", "the viewer's document of the user guide"},
    {"main_program/main_window/info_window.cpp", "QFile", "InfoWindow::Load()", "the info page installed beside the program"},
    {"main_program/main_window/info_window.cpp", "QUrl::fromLocalFile", "InfoWindow::Load()", "the info page installed beside the program"},
    {"main_program/main_window/tcpip_stack_store.cpp", "stat", "SysctlDropInStore::OpenForWriting()", "the program's own sysctl.d folder; its file goes through the resolver"},
    {"main_program/main_window/tcpip_stack_store.cpp", "access", "SysctlDropInStore::OpenForWriting()", "the program's own sysctl.d folder; its file goes through the resolver"},
    {"main_program/parameters/unitary_dialog.cpp", "QFileInfo", ".fileName().isEmpty() ||", "path text only: whether a file name is given"},
    {"main_program/remote/file_transfer_dialog_state.cpp", "std::filesystem::current_path", "FileTransferDialogState::ServedFilesText()", "path text only: the working folder a relative file name is shown in"},
    {"main_program/remote/served_folders.cpp", "open", "::open(\"/\",", "the root folder"},
    {"main_program/remote/served_folders.cpp", "openat", "::openat(current.Get(), \"..\",", "the walk up by \"..\" from a folder the resolver opened"},
    {"platform/event_log.cpp", "stat", "stat(_PATH_LOG,", "/dev/log"},
    {"platform/instance_socket.cpp", "mkdir", "PrivateFolderRefusal()", "the instance socket's private folder"},
    {"platform/instance_socket.cpp", "lstat", "PrivateFolderRefusal()", "the instance socket's private folder"},
    {"platform/instance_socket.cpp", "lstat", "UsersRuntimeFolder()", "the user's login runtime folder /run/user/<uid>"},
    {"platform/instance_socket.cpp", "lstat", "ConnectTo()", "the instance socket in its private folder"},
    {"platform/instance_socket.cpp", "open", "InstanceSocket::ClaimMarker()", "the instance socket's lock in its private folder"},
    {"platform/instance_socket.cpp", "lstat", "InstanceSocket::ClaimMarker()", "the instance socket in its private folder"},
    {"platform/instance_socket.cpp", "unlink", "InstanceSocket::ClaimMarker()", "the instance socket in its private folder"},
    {"platform/instance_socket.cpp", "chmod", "InstanceSocket::ClaimMarker()", "the instance socket in its private folder"},
    {"platform/instance_socket.cpp", "lstat", "InstanceSocket::~InstanceSocket()", "the instance socket in its private folder"},
    {"platform/instance_socket.cpp", "unlink", "InstanceSocket::~InstanceSocket()", "the instance socket in its private folder"},
    {"platform/socket_owner.cpp", "opendir", "HoldsSocket()", "/proc"},
    {"platform/socket_owner.cpp", "readlinkat", "HoldsSocket()", "/proc"},
    {"platform/socket_owner.cpp", "opendir", "::opendir(\"/proc\")", "/proc"},
    {"platform/socket_owner.cpp", "open", "ProcessStartTime()", "/proc"},
    {"platform/user_identity.cpp", "opendir", "OnlyThread()", "/proc"},
    {"platform/user_identity.cpp", "stat", "TakeUsersEnvironment()", "HOME's owner only: whether the launcher's home is the user's"},
    {"platform/standard_streams.h", "open", "OpenClosedStandardStreams()", "/dev/null, on a standard stream closed at a program's start"},
    {"platform/program_path.cpp", "readlink", "\"/proc/self/exe\"", "/proc/self/exe"},
    {"platform/rights_helper.cpp", "open", "OpenHelperProgram()", "/proc/self/exe: the owner of the program, to start the rights helper beside it"},
    {"platform/trusted_program.cpp", "open", "OpenTrustedProgram()", "the folder of a program to start with rights (the rights helper, the main program through pkexec)"},
    {"platform/trusted_program.cpp", "openat", "OpenTrustedProgram()", "a program to start with rights, in the folder opened before"},
    {"platform/trusted_program.cpp", "open", "PlaceRefusal()", "the root folder, where the folders above a program to start with rights are walked from"},
    {"platform/trusted_program.cpp", "openat", "PlaceRefusal()", "each folder above a program to start with rights, in the one opened before"},
    {"platform/program_start.cpp", "stat", "Executable()", "a program to start, found in PATH (a launch command's among them)"},
    {"platform/program_start.cpp", "access", "Executable()", "a program to start, found in PATH (a launch command's among them)"},
    {"platform/program_start.cpp", "open", "CloseListedFrom()", "/proc/self/fd"},
    {"platform/settings_store.cpp", "QSettings", "EnterSection()", "a settings file opened below"},
    {"platform/settings_store.cpp", "QSettings", "FindKey()", "a settings file opened below"},
    {"platform/settings_store.cpp", "QSettings", "ReadValue()", "the user's own profile ($XDG_CONFIG_HOME) and the machine's (read only), each checked by the resolver first"},
    {"platform/settings_store.cpp", "QSettings", "ReadValues()", "the user's own profile ($XDG_CONFIG_HOME) and the machine's (read only), each checked by the resolver first"},
    {"platform/settings_store.cpp", "QSettings", "OpenForWrite()", "the user's own profile, checked by the resolver first, its folder made through it"},
    {"platform/settings_store.cpp", "QSettings", "SettingsStore::WriteString()", "the user's own profile, opened by OpenForWrite"},
    {"platform/settings_store.cpp", "QSettings", "SettingsStore::Remove()", "the user's own profile, opened by OpenForWrite"},
};
// clang-format on

// The product's sources: the resolver itself and the help generator (a build tool) aside.
const char* const kProductFolders[] = {
    "automation", "automation_interface", "common", "main_program", "launcher", "platform"};
// Each entry is compared with the beginning of a path below the source folder. The one that ends
// in '/' therefore leaves out everything beneath that folder, while "platform/user_file.cpp" does
// not leave out the header platform/user_file.h.
const char* const kNotScanned[] = {"platform/user_file.cpp", "platform/atomic_file.cpp",
                                   "main_program/help/generator/"};

// Comments, the contents of string and character literals and preprocessor lines become blanks;
// line breaks stay, so line numbers hold.
std::string CodeOnly(const std::string& text) {
    // The copy keeps its length and is only overwritten in place. RawCalls relies on that: it
    // reads the blanked text and the source line by line in step, and shows the line of the one
    // for a match in the other.
    std::string out = text;
    // One state holds at a time and changes in the order of the text, so a "//" inside a string
    // opens no comment and a quote inside a comment opens no string.
    enum class In { kCode, kLineComment, kBlockComment, kString, kChar, kRawString, kDirective };
    In in = In::kCode;
    // The closing sequence of the raw string being read; set when one opens and used only in
    // kRawString.
    std::string rawEnd;
    // Holds until the first character of a line that is neither a blank nor a tab, so an indented
    // '#' still opens a directive and one in the middle of a line does not.
    bool lineStart = true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        // Line breaks survive even inside block comments and raw strings; without that, every line
        // after them would be numbered too low.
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
                // The star is consumed here as well; otherwise, with a slash right after it, it
                // would close the comment it has just opened.
                blank(++i);
            } else if (c == '#' && lineStart) {
                in = In::kDirective;
                blank(i);
            } else if (c == 'R' && next == '"' &&
                       (i == 0 ||
                        !(std::isalnum(static_cast<unsigned char>(text[i - 1])) || text[i - 1] == '_') ||
                        text[i - 1] == '8' || text[i - 1] == 'u' || text[i - 1] == 'U' ||
                        text[i - 1] == 'L')) {
                // An R that ends a longer name starts no raw string, but one after an encoding
                // prefix such as u8 or L does. What stands between the quote and the '(' is the
                // delimiter: with R"sql(a)sql" at i = 0, open is 5, the delimiter is the 3
                // characters from 2 on, and rawEnd becomes )sql" here.
                const std::size_t open = text.find('(', i + 2);
                rawEnd = ")" + text.substr(i + 2, open - i - 2) + "\"";
                in = In::kRawString;
                // The loop goes on with the character after the '(', so the contents are tested
                // for rawEnd from the very start, which an empty raw string needs. The R, the
                // quote and the delimiter stay in the result.
                i = open;
            } else if (c == '"') {
                in = In::kString;
            } else if (c == '\'' && !(i > 0 && std::isxdigit(static_cast<unsigned char>(text[i - 1])))) {
                in = In::kChar; // not a digit separator
            }
            break;
        case In::kLineComment:
        case In::kDirective:
            // A directive goes on over a line break that follows a backslash, as a macro of
            // several lines does; a line comment ends at the line break. There is a character
            // before i, since a directive has at least its '#' behind it.
            if (c == '\n' && (in == In::kLineComment || text[i - 1] != '\\')) {
                in = In::kCode;
            } else {
                blank(i);
            }
            break;
        case In::kBlockComment:
            blank(i);
            if (c == '*' && next == '/') {
                // The slash goes with the star. Left to the next round it would be read as code,
                // and with another slash after it would open a line comment.
                blank(++i);
                in = In::kCode;
            }
            break;
        case In::kString:
        case In::kChar:
            if (c == '\\') {
                // The escaped character is blanked together with its backslash and never tested,
                // so an escaped quote does not end the literal, and neither half of a double
                // backslash can escape the quote that follows.
                blank(i);
                blank(++i);
            } else if (c == (in == In::kString ? '"' : '\'')) {
                in = In::kCode;
            } else {
                // The quotes themselves stay; only what is between them goes. Braces, semicolons
                // and commas in a literal are then out of the way of FunctionOfEachLine and of the
                // std::remove pattern, which go by such characters.
                blank(i);
            }
            break;
        case In::kRawString:
            // Only the whole closing sequence ends the literal. With the end )sql" a text such as
            // f("x") is still contents.
            if (text.compare(i, rawEnd.size(), rawEnd) == 0) {
                // Leaves i on the closing quote, which the loop then steps over.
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
    // Put before the name found, whatever the source writes there: fs::exists(p) is reported as
    // std::filesystem::exists, and that is the form kAllowed has to use.
    std::string prefix;
    // Neither this nor `after` may hold a capturing group before the name, because RawCalls takes
    // the first group as the name; hence the (?:...) in the patterns.
    std::string before;
    // Joined into the pattern as they stand, so a name must hold no character with a meaning of
    // its own in a regular expression. The ':' of a qualified name has none there.
    std::vector<std::string> names;
    std::string after;
};

// The patterns decide how much of a mention counts. In the first family the name needs a '(' after
// it and must not follow a word character, '.', '>' or a qualified name's "::", so fstat(fd, &st),
// file.open(mode) and struct stat st {} are passed over. The stream, std::filesystem and Qt
// families want the name as a whole word only, so a mere declaration counts too and needs its row
// in kAllowed. PatternOf and MayHoldACall both work from this table, so a name added here reaches
// both.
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
      "inotify_add_watch",
      "getxattr",
      "lgetxattr",
      "setxattr",
      "lsetxattr",
      "listxattr",
      "llistxattr",
      "removexattr",
      "lremovexattr"},
     R"(\s*\()"},
    {"std::",
     R"(\bstd::)",
     {"fopen", "freopen", "rename", "tmpfile", "ifstream", "ofstream", "fstream", "basic_ifstream",
      "basic_ofstream", "basic_fstream", "filebuf"},
     R"(\b)"},
    // std::remove of <cstdio>, a path; not the algorithm, whose arguments are a range and a value.
    // A call whose arguments go on to the next line is taken for the path's.
    {"std::", R"(\bstd::)", {"remove"}, R"(\s*\((?!(?:[^(),]|\([^()]*\))*,))"},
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
    // The names become the alternatives of one group, as in (open|open64|openat). Their order does
    // not matter where one begins like another: on "openat(" the alternative open fails, because
    // `after` meets an 'a' there, and the matching goes on to openat.
    std::string names;
    for (const std::string& name : family.names) {
        names += (names.empty() ? "" : "|") + name;
    }
    return std::regex(family.before + "(" + names + ")" + family.after);
}

// The last identifier of every name: a line without any of them holds no call, and is not
// matched (the patterns are slow, the more so in a sanitizer's build).
bool MayHoldACall(const std::string& line) {
    // Built once, at the first call, from the same table as the patterns, so the filter cannot
    // fall behind a name added there.
    static const std::unordered_set<std::string> triggers = [] {
        std::unordered_set<std::string> all;
        for (const Family& family : kFamilies) {
            for (const std::string& name : family.names) {
                // QUrl::fromLocalFile goes in as fromLocalFile: the loop below splits a line at
                // ':' and would never meet the qualified name as one word.
                const std::size_t colon = name.rfind(':');
                all.insert(colon == std::string::npos ? name : name.substr(colon + 1));
            }
        }
        return all;
    }();
    const auto isWord = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    // Compares whole words only, so "reopen" is not taken for "open". Nothing the patterns would
    // find is lost, since each of them wants the last part of the name as a whole word. A hit
    // decides nothing yet: file.open(mode) passes here and is turned down by the pattern.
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

// The name of the function each line of `code` (CodeOnly's) lies in, as its definition writes it
// ("Class::Member" outside its class), or "" outside any. A brace opens a function where the text
// before it, back to the last ';' or brace, holds a '(' and no function is open yet; one after
// "namespace" or "extern" opens nothing that counts; any other is a class's, a block's or a list's.
std::vector<std::string> FunctionOfEachLine(const std::string& code) {
    enum class Scope { kNamespace, kFunction, kOther };
    // The kind of every brace still open, those that name nothing included, so that each '}'
    // closes the one it belongs to.
    std::vector<Scope> scopes;
    std::string function;
    // The text since the last brace or ';', across line breaks, so a signature spread over several
    // lines is seen whole when its '{' comes.
    std::string head;
    // Begins with one line and gains one at each line break. There is thus an entry for every line
    // std::getline yields, and the index RawCalls uses stays in range.
    std::vector<std::string> lines(1);
    const std::regex namespaceHead(R"((?:^|\W)(?:namespace|extern)\b)");
    // A statement's parentheses: a lambda's body at namespace level holds them.
    static const std::set<std::string> kStatements = {"if", "for", "while", "switch", "catch"};
    for (const char c : code) {
        if (c == '{') {
            Scope scope = Scope::kOther;
            // Inside a function no name is looked for: the braces of its blocks, lambdas and local
            // classes are kOther, and a call in a lambda belongs to the function around it.
            if (std::find(scopes.begin(), scopes.end(), Scope::kFunction) == scopes.end()) {
                // The first '(' is the one after the name, even where a constructor's initialisers
                // bring more: in Folder::Folder(const std::string& path) : m_path(path) the name
                // read backwards from it is Folder::Folder.
                const std::size_t paren = head.find('(');
                if (std::regex_search(head, namespaceHead)) {
                    scope = Scope::kNamespace;
                } else if (paren != std::string::npos) {
                    // Skips a gap between the name and its '('. A '(' at position 0 is handled
                    // apart, as paren - 1 would wrap round.
                    const std::size_t end =
                        paren == 0 ? std::string::npos : head.find_last_not_of(" \t\n", paren - 1);
                    std::size_t begin = end == std::string::npos ? 0 : end + 1;
                    // Goes back over ':' and '~' too, so that a definition outside its class comes
                    // out whole, as in InstanceSocket::~InstanceSocket.
                    while (begin > 0 &&
                           (std::isalnum(static_cast<unsigned char>(head[begin - 1])) ||
                            head[begin - 1] == '_' || head[begin - 1] == ':' || head[begin - 1] == '~')) {
                        --begin;
                    }
                    // Also empty when no name character stands before the '(', as with the ']' of
                    // [](int n) { at namespace level. Such a body still counts as a function, but
                    // its lines keep "", so only a text of the line can place a call in it.
                    const std::string name =
                        end == std::string::npos ? "" : head.substr(begin, end + 1 - begin);
                    // A lambda written [] { at namespace level opens kOther, as its head has no
                    // '('. A for (...) { inside it would then pass for a function called "for";
                    // turned down here, it is one more kOther.
                    if (kStatements.count(name) == 0) {
                        scope = Scope::kFunction;
                        function = name;
                    }
                }
            }
            scopes.push_back(scope);
            head.clear();
        } else if (c == '}' || c == ';') {
            // A '}' with no brace open is passed over, since an empty vector must not be popped.
            if (c == '}' && !scopes.empty()) {
                // Only the brace that opened the function ends it; those of its inner blocks leave
                // the name in force.
                if (scopes.back() == Scope::kFunction) {
                    function.clear();
                }
                scopes.pop_back();
            }
            head.clear();
        } else {
            head += c;
        }
        // Comes after the brace is handled and keeps the first name a line gets: bool Has() const
        // { return true; } is given Has although the function is closed again before the line
        // ends. Lines of a signature above the one with its '{' stay "".
        if (lines.back().empty() && !function.empty()) {
            lines.back() = function; // a line that opens or holds a function's body
        }
        if (c == '\n') {
            // The new line starts with the function still open, so the line of its closing '}'
            // belongs to it as well.
            lines.emplace_back(function);
        }
    }
    return lines;
}

// One find of RawCalls. The text is not blanked, so a row of kAllowed can pick out its place by a
// string or a comment on that line.
struct RawCall {
    // Counted from 1, as editors do.
    int line;
    std::string call;
    std::string function; // the function it is in, "" outside any
    std::string text;     // its line as written
};

std::vector<RawCall> RawCalls(const std::string& source) {
    // Compiled once for all sources, in the order of the table: patterns[f] belongs to
    // kFamilies[f].
    static const std::vector<std::regex> patterns = [] {
        std::vector<std::regex> all;
        for (const Family& family : kFamilies) {
            all.push_back(PatternOf(family));
        }
        return all;
    }();
    // The functions are looked for in the blanked code too, where a brace or a '(' in a literal or
    // a comment cannot upset the count.
    const std::string code = CodeOnly(source);
    const std::vector<std::string> functions = FunctionOfEachLine(code);
    std::vector<RawCall> calls;
    std::istringstream lines(code);
    std::istringstream texts(source);
    int number = 0;
    std::string text;
    // Both texts have the same line breaks, so line and text are the same line, once blanked and
    // once as written.
    for (std::string line; std::getline(lines, line) && std::getline(texts, text);) {
        // Counted before the filter may skip the line; otherwise the numbers and the look-up in
        // functions would drift.
        ++number;
        if (!MayHoldACall(line)) {
            continue;
        }
        for (std::size_t f = 0; f < kFamilies.size(); ++f) {
            // A line may hold several calls. They come out family by family and, within a family,
            // from left to right; the lists the tests expect follow that order.
            for (auto m = std::sregex_iterator(line.begin(), line.end(), patterns[f]);
                 m != std::sregex_iterator(); ++m) {
                calls.push_back({number, kFamilies[f].prefix + (*m)[1].str(),
                                 functions[static_cast<std::size_t>(number - 1)], text});
            }
        }
    }
    return calls;
}

// Whether `allowed` names the place of `call`: "Name()" the function it is in (its whole name, or
// the last part of a qualified one), any other text a part of its line.
bool IsAt(const Allowed& allowed, const RawCall& call) {
    const std::string place = allowed.place;
    // The size test keeps a bare "()" from standing for an empty function name, which calls
    // outside any function would fit.
    if (place.size() > 2 && place.compare(place.size() - 2, 2, "()") == 0) {
        const std::string name = place.substr(0, place.size() - 2);
        const std::string& in = call.function;
        // Fits the whole name, or its end right after a "::". For Gone() and the function
        // Folder::Gone the sizes are 4 and 12: the last 4 characters are Gone and the 2 before
        // them "::". For older::Gone() the size test fails, as 12 is not above 11 + 2. That test
        // also keeps the subtractions from wrapping round.
        return in == name ||
               (in.size() > name.size() + 2 && in.compare(in.size() - name.size(), name.size(), name) == 0 &&
                in.compare(in.size() - name.size() - 2, 2, "::") == 0);
    }
    // An empty text is found in every line and would allow the calls wherever they are, so it fits
    // none.
    return !place.empty() && call.text.find(place) != std::string::npos;
}

// Drops the places and keeps the names in RawCalls' order, duplicates included.
std::vector<std::string> CallsIn(const std::string& source) {
    std::vector<std::string> names;
    for (const RawCall& call : RawCalls(source)) {
        names.push_back(call.call);
    }
    return names;
}

TEST(RawFileAccess, EveryFamilyOfCallsIsFoundButNotInCommentsOrTexts) {
    // Each row runs through the blanking, the word filter and the patterns together. An empty list
    // marks a text close to a call that has to be passed over. QSettings is expected twice in its
    // row because a Qt class counts at each mention, also as the scope of a constant.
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
        {"const ssize_t size = ::getxattr(path.c_str(), name, data, sizeof data);", {"getxattr"}},
        {"if (lsetxattr(p, n, v, s, 0) != 0 || removexattr(p, n) != 0) {", {"lsetxattr", "removexattr"}},
        {"return listxattr(p, list, size) + llistxattr(p, list, size) + lgetxattr(p, n, v, s);",
         {"listxattr", "llistxattr", "lgetxattr"}},
        {"setxattr(p, n, v, s, 0); lremovexattr(p, n);", {"setxattr", "lremovexattr"}},
        {"if (std::remove(path.c_str()) != 0) {", {"std::remove"}},
        {"std::remove(Name(folder, file).c_str());", {"std::remove"}},
        {"const int removed = std::remove(", {"std::remove"}}, // its argument on the next line
        {"if (std::filesystem::remove(p) || fs::remove_all(p)) {",
         {"std::filesystem::remove", "std::filesystem::remove_all"}},
        // Not a call by path, or not code.
        {"// stat(path) is left to the resolver", {}},
        {"/* QFile file(path);\n   open(path, O_RDONLY); */", {}},
        {"Trace(kTraceGeneral, \"open(%s) failed\", path);", {}},
        {"const char* raw = R\"(QFile f; stat(p))\";", {}},
        {"#include <QFile>", {}},
        {"if (::fstat(fd, &st) != 0 || !file.open(QIODevice::ReadOnly)) {", {}},
        {"struct stat st {};", {}},
        {"text.erase(std::remove(text.begin(), text.end(), '\"'), text.end());", {}},
        {"m_paths.erase(std::remove(m_paths.begin(), m_paths.end(), path), m_paths.end());", {}},
        {"names.erase(std::remove_if(names.begin(), names.end(), Hidden), names.end());", {}},
        {"if (fgetxattr(fd, name, data, sizeof data) < 0 || fsetxattr(fd, n, v, s, 0) != 0) {", {}},
        {"return QDir::toNativeSeparators(chosen).toStdString();", {}},
        {"const UniqueFd fd(platform::OpenUserFile(path, O_RDONLY));", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CallsIn(c.source), c.calls) << c.source;
    }
}

// An allowance covers the calls at the place it names, and no other call of the same file.
TEST(RawFileAccess, AnAllowanceCoversOnlyThePlaceItNames) {
    const std::string source = R"(namespace ondara {
namespace {
bool IsProgram(const std::string& path) {
    struct stat st {};
    if (path.empty()) {
        return false;
    }
    return ::stat(path.c_str(), &st) == 0;
}
} // namespace

struct Finder {
    bool Has(const std::string& p) const { return ::stat(p.c_str(), nullptr) == 0; }
};

Folder::Folder(const std::string& path) : m_path(path) {
    const auto check = [&](const char* name) { return stat(name, nullptr) == 0; };
    check("/proc/self/exe");
}

bool Folder::Gone() const
{
    return ::stat(m_path.c_str(), nullptr) != 0; // the folder's own path
}

const bool kEarly = ::stat("/etc/early", nullptr) == 0;
} // namespace ondara
)";
    // Finder() allows nothing because a class's brace names no function, and older::Gone() because
    // it begins in the middle of a word. "/etc/early" is found although CodeOnly blanks it, since
    // a text is looked for in the line as written.
    const struct {
        const char* place;
        std::vector<int> lines; // of the calls it allows
    } cases[] = {
        {"IsProgram()", {8}},
        {"Has()", {13}},
        {"Folder::Folder()", {17}},
        {"Folder()", {17}},
        {"Gone()", {23}},
        {"Folder::Gone()", {23}},
        {"Finder()", {}},
        {"older::Gone()", {}},
        {"// the folder's own path", {23}},
        {"\"/etc/early\"", {26}},
        {"stat", {8, 13, 17, 23, 26}},
        {"Missing()", {}},
    };
    const std::vector<RawCall> calls = RawCalls(source);
    ASSERT_EQ(calls.size(), 5u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.place);
        // Only the place matters to IsAt; the scan below compares file and call itself before
        // asking it.
        const Allowed allowed{"file.cpp", "stat", c.place, "a test"};
        std::vector<int> lines;
        for (const RawCall& call : calls) {
            if (IsAt(allowed, call)) {
                lines.push_back(call.line);
            }
        }
        EXPECT_EQ(lines, c.lines);
    }
}

// With position 0, rfind can find an entry only at the very start of the path, so this asks
// whether the path begins with it.
bool Scanned(const std::string& relative) {
    return std::none_of(std::begin(kNotScanned), std::end(kNotScanned),
                        [&](const char* skipped) { return relative.rfind(skipped, 0) == 0; });
}

// Fails both ways: for a call that no row of kAllowed covers, and for a row that covers no call.
TEST(RawFileAccess, NoProductSourceReachesAFileByPathOutsideTheResolver) {
    const std::filesystem::path root(ONDARA_SOURCE_DIR);
    // Kept by index, since rows may differ in their place alone.
    std::set<std::size_t> used; // kAllowed's rows that allowed a call
    std::vector<std::string> refused;
    int scanned = 0;
    for (const char* folder : kProductFolders) {
        // A product folder that is not there makes the iterator throw, so the test cannot pass by
        // leaving it out.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root / folder)) {
            const std::string extension = entry.path().extension().string();
            // Taken from the source folder and written with '/', the form kAllowed and kNotScanned
            // give their paths in.
            const std::string relative = entry.path().lexically_relative(root).generic_string();
            if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h") ||
                !Scanned(relative)) {
                continue;
            }
            ++scanned;
            std::ifstream in(entry.path());
            const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            for (const RawCall& call : RawCalls(source)) {
                // Takes the first row that fits. A second row for just the same calls is never
                // marked as used and is reported below as no longer needed.
                const auto allowed =
                    std::find_if(std::begin(kAllowed), std::end(kAllowed), [&](const Allowed& a) {
                        return relative == a.file && call.call == a.call && IsAt(a, call);
                    });
                if (allowed == std::end(kAllowed)) {
                    // Gathered rather than failed on at once, so that one run lists every call
                    // that needs a decision.
                    refused.push_back(relative + ":" + std::to_string(call.line) + ": " + call.call + " in " +
                                      (call.function.empty() ? "no function" : call.function + "()"));
                } else {
                    used.insert(static_cast<std::size_t>(allowed - std::begin(kAllowed)));
                }
            }
        }
    }
    // A scan that met hardly any sources would refuse nothing and look like a success; the count
    // of files read rules that out.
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
    // Keeps the table from outliving the code: a row left behind when its call goes or moves would
    // silently allow a later call at that place.
    for (std::size_t i = 0; i < std::size(kAllowed); ++i) {
        const Allowed& a = kAllowed[i];
        EXPECT_TRUE(used.count(i) != 0)
            << "no longer needed: " << a.file << " " << a.call << " at " << a.place;
    }
}

} // namespace
} // namespace ondara
