// A Qt plugin whose load leaves a marker beside its file (its name and ".loaded"), so a test sees
// whether a program loaded it from a folder the program's environment named. Built twice: as the
// generic plugin "ondaraprobe", and with ONDARA_PROBE_THEME as a platform theme named "offscreen"
// (Qt's own folders hold none of that name) that Qt loads, finds to be no theme and passes over.

#include <QGenericPlugin>
#include <QObject>

#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

void LeaveMarker() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&LeaveMarker), &info) == 0 || info.dli_fname == nullptr) {
        return;
    }
    const std::string marker = std::string(info.dli_fname) + ".loaded";
    const int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd >= 0) {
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
