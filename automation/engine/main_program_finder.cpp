/*
 * Settles which main program file to use, tells whether a copy already runs, and starts it on
 * request. The path comes from the settings or, failing those, from the tool's own directory, and
 * has to name a regular file before anything else happens. The instance marker decides next, and
 * an answer ends the call without a start. For a launch at OS level 6 or 7, the raw socket check
 * and the question callback decide whether the launcher takes the program's place.
 */
#include "automation/engine/main_program_finder.h"

#include "automation/engine/automation_strings.h"
#include "automation/engine/tool_settings.h"
#include "common/executable_beside.h"
#include "common/program_names.h"
#include "common/trace.h"
#include "platform/instance_socket.h"
#include "platform/program_start.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <strings.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace ondara {
namespace {

// Bit number of CAP_NET_RAW in Linux's capability numbering.
constexpr int kCapNetRaw = 13;

// Matches the name without regard to case and passes over blank values, so an entry left empty
// does not hide a later one or the next source.
std::string FindPathValue(const std::vector<platform::SettingsStore::NamedValue>& values) {
    for (const platform::SettingsStore::NamedValue& value : values) {
        if (::strcasecmp(value.name.c_str(), "ODV2Path") == 0 && !value.text.empty()) {
            return value.text;
        }
    }
    return {};
}

bool IsRegularFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string FullPath(const std::string& path) {
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

} // namespace

int SpawnProcessStarter::Start(const std::vector<std::string>& argv) {
    if (argv.empty()) {
        return ENOENT;
    }
    const std::vector<std::string> arguments(argv.begin() + 1, argv.end());
    if (platform::StartDetachedProgram(argv[0], arguments) > 0) {
        return 0;
    }
    // A failure that left errno at 0 becomes ECHILD, because 0 would tell the caller that the
    // program started.
    return errno != 0 ? errno : ECHILD;
}

std::string MainProgramPath(platform::SettingsStore& store, const std::string& executablePath) {
    std::string path = FindPathValue(store.Values(kToolSettingsSection));
    if (path.empty()) {
        path = FindPathValue(store.MachineValues(""));
    }
    // No installer wrote the value and the main program has not yet run: it is looked for where
    // the build puts it.
    return path.empty() ? ExecutableBeside(executablePath, kMainProgramExecutable) : path;
}

bool MainProgramHasRawSockets(const std::string& executable) {
    if (::geteuid() == 0) {
        return true;
    }
    // struct vfs_cap_data: magic_etc, then {permitted, inheritable} for capabilities 0-31.
    std::uint32_t data[6] = {};
    const ssize_t size = ::getxattr(executable.c_str(), "security.capability", data, sizeof data);
    // getxattr gives -1 when the attribute is absent. The signed cast keeps that below 12, whereas
    // an unsigned comparison would turn it into a huge size and pass. Twelve bytes are enough to
    // cover data[1].
    if (size < static_cast<ssize_t>(3 * sizeof(std::uint32_t))) {
        return false;
    }
    // Word 1 holds the permitted bits for capabilities 0 to 31, so bit 13 is tested with the mask
    // 0x2000.
    return (data[1] & (1u << kCapNetRaw)) != 0;
}

std::string ElevationQuestion(int osLevel) {
    if (osLevel == 6) {
        return "To be able to use the DSCP field with system, you should run Ondara V2 \"as "
               "administrator\". Click Yes if you want to use the DSCP field and have the administrator "
               "rights. "
               "If not, click No to use Ondara V2 without the DSCP field.";
    }
    if (osLevel == 7) {
        return "To be able to use the DSCP field or ICMP with system, you should run Ondara "
               "V2 \"as administrator\". Click Yes if you want to use the DSCP field or ICMP and have the "
               "administrator rights. If not, click No to use Ondara V2 without the DSCP field or ICMP.";
    }
    return {};
}

bool AskElevation(int osLevel, bool display, Prompt& prompt) {
    if (!display) {
        Trace(kTraceGeneral, "No display for the elevation question: Ondara V2 starts without elevation");
        return false;
    }
    return prompt.Show({AutomationString(kStrToolTitle), ElevationQuestion(osLevel), PromptIcon::Information,
                        PromptButtons::YesNo}) == PromptAnswer::Yes;
}

MainProgramFinder::MainProgramFinder(platform::SettingsStore& store, ProcessStarter& starter,
                                     std::function<bool(int)> ask,
                                     std::function<bool(const std::string&)> hasRawSockets,
                                     std::string executablePath)
    : m_store(store), m_starter(starter), m_ask(std::move(ask)), m_hasRawSockets(std::move(hasRawSockets)),
      m_executablePath(std::move(executablePath)) {}

// The flags narrow the work: installedOnly stops after the file check, and without launch the
// result tells whether the marker answers. After a start, true means that the process was started,
// not that it answers yet.
bool MainProgramFinder::FindOrLaunchMainProgram(const ToolState& state, bool launch, bool installedOnly) {
    const std::string stored = MainProgramPath(m_store, m_executablePath);
    if (stored.empty() || !IsRegularFile(stored)) {
        return false;
    }
    if (installedOnly) {
        return true;
    }
    // Resolved before the launcher is chosen, so that the launcher is taken from beside the real
    // file and not from beside a link to it.
    std::string program = FullPath(stored);
    using State = platform::InstanceSocket::Probe::State;
    const platform::InstanceSocket::Probe marker =
        platform::InstanceSocket::ProbeMarker(kMainProgramInstanceName);
    if (marker.state == State::kAnswers) {
        return true;
    }
    // A marker this user cannot use keeps a second main program from starting as well: none is
    // started, and a launch says why (the watch asks every 500 ms, and starts nothing).
    if (marker.state == State::kRefused && launch) {
        Trace(kTraceGeneral | kTraceAlways, "Ondara V2 is not started: %s", marker.why.c_str());
    }
    if (!launch || marker.state == State::kRefused) {
        return false;
    }
    const int osLevel = state.osLevel.load();
    // An absent raw socket check counts as lacking the capability, and an absent question callback
    // as No. The tests run left to right, so the user is asked last, once the others leave a need
    // for it.
    if ((osLevel == 6 || osLevel == 7) && !(m_hasRawSockets && m_hasRawSockets(program)) && m_ask &&
        m_ask(osLevel)) {
        // The launcher lives beside the main program; another file name starts itself.
        const std::size_t slash = program.rfind('/');
        const std::size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
        if (program.compare(nameAt, std::string::npos, kMainProgramExecutable) == 0) {
            program = program.substr(0, nameAt) + kLauncherExecutable;
        }
    }
    m_command = {program, kFromAutomationSwitch};
    // Joined for the trace only; the starter gets m_command, where a path with spaces stays one
    // argument.
    const std::string line = program + " " + kFromAutomationSwitch;
    Trace(kTraceGeneral, "AutoODV2 is going to start '%s'", line.c_str());
    if (const int error = m_starter.Start(m_command); error != 0) {
        Trace(kTraceGeneral, "CreateProcess failed cause %d", error);
        return false;
    }
    return true;
}

} // namespace ondara
