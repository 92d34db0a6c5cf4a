// A Qt plugin whose load leaves a marker beside its file (its name and ".loaded"), so a test sees
// whether a program loaded it from a folder the program's environment named, and what it could do
// there: the marker holds the errno of a packet socket and of a raw ICMP socket (0: opened). Built twice: as
// the generic plugin "ondaraprobe", and with ONDARA_PROBE_THEME as a platform theme named "offscreen" (Qt's
// own folders hold none of that name) that Qt loads, finds to be no theme and passes over.

#include <QGenericPlugin>
#include <QObject>

#include <cerrno>
#include <dlfcn.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

void LeaveMarker() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&LeaveMarker), &info) == 0 || info.dli_fname == nullptr) {
        return;
    }
    const std::string marker = std::string(info.dli_fname) + ".loaded";
    const auto refusal = [](int family, int type, int protocol) {
        const int fd = ::socket(family, type | SOCK_CLOEXEC, protocol);
        const int error = fd < 0 ? errno : 0;
        if (fd >= 0) {
            ::close(fd);
        }
        return error;
    };
    const std::string seen = "packet=" + std::to_string(refusal(AF_PACKET, SOCK_RAW, 0)) +
                             " raw=" + std::to_string(refusal(AF_INET, SOCK_RAW, IPPROTO_ICMP)) + "\n";
    const int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(fd, seen.data(), seen.size());
        ::close(fd);
    }
}

// At load, before Qt asks the plugin for anything.
[[maybe_unused]] const bool g_marked = (LeaveMarker(), true);

} // namespace

#ifdef ONDARA_PROBE_THEME
class ProbePlugin final : public QObject {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QPA.QPlatformThemeFactoryInterface.5.1" FILE
                          "probe_theme_plugin.json")
};
#else
class ProbePlugin final : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "probe_generic_plugin.json")
public:
    QObject* create(const QString&, const QString&) override { return nullptr; }
};
#endif

#include "probe_plugin.moc"
