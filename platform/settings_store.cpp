/*
 * Reads and writes INI values by section and name, with a new QSettings object for each operation.
 * A call takes the store's lock, checks that the file may be opened at all, enters the section,
 * looks the key up without regard to case and converts the value. Writing adds a second, stricter
 * check of the file's text, because QSettings replaces the whole file. The checks must come before
 * the value is touched, since QSettings opens the path on its own and applies none of them.
 */
#include "platform/settings_store.h"

#include "platform/text_trim.h"
#include "platform/unique_fd.h"
#include "platform/user_file.h"

#include <QSettings>
#include <QStringDecoder>
#include <QStringList>
#include <QVariant>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ondara::platform {
namespace {

// The largest size still below 1 MB: 1048575 bytes pass, 1048576 do not. OpenForWrite applies the
// same limit to the bytes it reads.
constexpr off_t kLargestSettingsFile = 1024 * 1024 - 1;

// A missing file is fine (it holds nothing yet); an existing one must be a regular file on a real
// file system below 1 MB.
bool SettingsFileUsable(const std::string& path) {
    // An empty path stands for a scope without a file. It counts as usable here, and the readers
    // and writers handle it themselves.
    if (path.empty()) {
        return true;
    }
    const UniqueFd fd(OpenUserFile(path, O_RDONLY));
    if (!fd.Valid()) {
        // Other errors, such as a denied permission, mean that something is there which cannot be
        // read, so they count as a refusal.
        return errno == ENOENT || errno == ENOTDIR;
    }
    struct stat st {};
    return ::fstat(fd.Get(), &st) == 0 && st.st_size <= kLargestSettingsFile;
}

QString ToQ(const std::string& text) {
    return QString::fromStdString(text);
}

// Text of a stored value. An unquoted value with commas comes back from QSettings as a list.
std::string TextOf(const QVariant& value) {
    // For `k=a,b` QSettings gives the list {a, b}, which is joined back to "a,b".
    if (value.typeId() == QMetaType::QStringList) {
        return value.toStringList().join(QLatin1Char(',')).toStdString();
    }
    if (value.typeId() == QMetaType::QByteArray) {
        return value.toByteArray().toStdString();
    }
    return value.toString().toStdString();
}

// A DWORD as the registry holds it: 0..4294967295, decimal or "0x" hex. The profile read's
// default marker -1 (0xFFFFFFFF) means missing.
std::optional<std::uint32_t> ParseDword(const QVariant& value) {
    // A list such as "1,2" or a byte array is no number, so anything but a plain string counts as
    // missing.
    if (value.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    const std::string text = value.toString().trimmed().toStdString();
    int base = 10;
    std::string_view digits = text;
    // A bare "0x" is too short for the prefix rule; it is parsed as decimal and fails at the "x".
    // "0x10" gives 16.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.remove_prefix(2);
    }
    if (digits.empty() || digits.front() == '-' || digits.front() == '+') {
        return std::nullopt;
    }
    std::uint64_t parsed = 0;
    const char* end = digits.data() + digits.size();
    const auto [ptr, ec] = std::from_chars(digits.data(), end, parsed, base);
    // Parsing into 64 bits lets 4294967296 be seen as too large instead of wrapping to 0. The
    // comparison also drops the marker 4294967295 itself, so 4294967294 is the largest value
    // accepted.
    if (ec != std::errc() || ptr != end || parsed >= 0xFFFFFFFFu) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(parsed);
}

// Enters the section whose name matches without case; "" is the profile key itself.
bool EnterSection(QSettings& settings, const std::string& section, bool create) {
    // The group is not left again: each caller uses its own QSettings object for one operation and
    // then drops it.
    if (section.empty()) {
        return true;
    }
    const QString wanted = ToQ(section);
    const QStringList groups = settings.childGroups();
    for (const QString& group : groups) {
        // The stored spelling is entered, not the wanted one, so a write for "settings" lands in
        // an existing [Settings]. If two groups differ only in case, the first one listed wins.
        if (group.compare(wanted, Qt::CaseInsensitive) == 0) {
            settings.beginGroup(group);
            return true;
        }
    }
    if (!create) {
        return false;
    }
    settings.beginGroup(wanted);
    return true;
}

// Searches the group the settings object is in at the moment, so EnterSection has to come first.
std::optional<QString> FindKey(const QSettings& settings, const std::string& name) {
    const QString wanted = ToQ(name);
    const QStringList keys = settings.childKeys();
    for (const QString& key : keys) {
        if (key.compare(wanted, Qt::CaseInsensitive) == 0) {
            return key;
        }
    }
    return std::nullopt;
}

// Hands back the raw QVariant because ParseDword and TextOf both depend on its type. Callers must
// have passed the file through Usable.
std::optional<QVariant> ReadValue(const std::string& file, const std::string& section,
                                  const std::string& name) {
    if (file.empty()) {
        return std::nullopt;
    }
    QSettings settings(ToQ(file), QSettings::IniFormat);
    if (!EnterSection(settings, section, false)) {
        return std::nullopt;
    }
    const std::optional<QString> key = FindKey(settings, name);
    if (!key) {
        return std::nullopt;
    }
    return settings.value(*key);
}

std::vector<SettingsStore::NamedValue> ReadValues(const std::string& file, const std::string& section) {
    std::vector<SettingsStore::NamedValue> values;
    if (file.empty()) {
        return values;
    }
    QSettings settings(ToQ(file), QSettings::IniFormat);
    if (!EnterSection(settings, section, false)) {
        return values;
    }
    const QStringList keys = settings.childKeys();
    for (const QString& key : keys) {
        values.push_back({key.toStdString(), TextOf(settings.value(key))});
    }
    return values;
}

// QSettings rewrites the whole file on every write and silently drops or mangles what it could
// not parse (a line without "=", "#" lines, bytes that are not UTF-8, text after "]"); after one
// such parse it may even write the file back empty. So a write needs text made only of blank
// lines, ";" comments, "[name]", "key=value" and continuations of a value ending in "\".
bool IniTextIsClean(const QByteArray& bytes) {
    if (bytes.contains('\0') || bytes.startsWith("\xef\xbb\xbf")) {
        return false;
    }
    // decode() returns a proxy that does its work when converted to a QString; without that
    // conversion hasError() would have nothing to report.
    QStringDecoder utf8(QStringDecoder::Utf8);
    (void)QString(utf8.decode(bytes));
    if (utf8.hasError()) {
        return false;
    }
    std::string_view rest(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    bool continued = false;
    while (!rest.empty()) {
        const std::size_t end = rest.find_first_of("\r\n");
        std::string_view line = rest.substr(0, end);
        if (end == std::string_view::npos) {
            rest = {};
        } else {
            // "\r\n" has to count as one line end. Taken as two, the empty piece between them
            // would use up the continuation, and the real continuation line would then be refused
            // for lacking "=".
            rest.remove_prefix(rest.compare(end, 2, "\r\n") == 0 ? end + 2 : end + 1);
        }
        const bool isContinuation = continued;
        // Taken before the blanks are trimmed: the backslash must be the very last character, and
        // a blank after it ends the value.
        continued = !line.empty() && line.back() == '\\';
        line = TrimBlanks(line);
        if (isContinuation || line.empty() || line.front() == ';') {
            continue;
        }
        if (line.front() == '[') {
            const std::size_t close = line.find(']');
            // "[a]" passes with `close` at 2 and a size of 3; "[]" and "[a] x" are refused.
            if (close == std::string_view::npos || close == 1 || close + 1 != line.size()) {
                return false;
            }
            continue;
        }
        const std::size_t equals = line.find('=');
        // "k=" is accepted as an empty value, while "=x" has no key and is refused.
        if (equals == std::string_view::npos || TrimBlanks(line.substr(0, equals)).empty()) {
            return false;
        }
    }
    return true;
}

// A file that cannot be read, or that QSettings would not write back whole, is left alone.
// allKeys() parses every section so that the first parse's status covers the whole file.
bool OpenForWrite(QSettings& settings, const std::string& path) {
    // A missing file passes, as the write will create it.
    const UniqueFd fd(OpenUserFile(path, O_RDONLY));
    if (!fd.Valid() && errno != ENOENT) {
        return false;
    }
    if (fd.Valid()) {
        QByteArray bytes;
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            // Counted while reading, so a file that grew after Usable measured it is still held to
            // the limit.
            if (n < 0 || bytes.size() + n > kLargestSettingsFile) {
                return false;
            }
            if (n == 0) {
                break;
            }
            bytes.append(buffer, n);
        }
        if (!IniTextIsClean(bytes)) {
            return false;
        }
    }
    (void)settings.allKeys();
    return settings.status() == QSettings::NoError;
}

// The folder the user file is made in, as QSettings would make it, but through the resolver.
bool MakeFolderOf(const std::string& path) {
    // A path without a slash, or directly under "/", needs no folder made. For "/a/b/c.ini" the
    // folder is "/a/b".
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 || MakeUserFolder(path.substr(0, slash)) == 0;
}

// An unset or empty HOME falls back to the password entry of the effective user, and then to "/".
std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') {
        return home;
    }
    const passwd* entry = getpwuid(::geteuid());
    return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "/";
}

// XDG base directories: relative entries are ignored, as the XDG base directory rules require.
std::string UserConfigFolder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/') {
        return config;
    }
    return HomeFolder() + "/.config";
}

std::string MachineConfigFolder() {
    const char* dirs = std::getenv("XDG_CONFIG_DIRS");
    std::string_view rest = dirs != nullptr ? dirs : "";
    while (!rest.empty()) {
        // For "etc:/opt/xdg:/etc/xdg" the relative first entry is skipped and "/opt/xdg" is
        // returned; later entries are not consulted, even if the file is absent there.
        const std::size_t colon = rest.find(':');
        const std::string_view entry = rest.substr(0, colon);
        if (!entry.empty() && entry.front() == '/') {
            return std::string(entry);
        }
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
    return "/etc/xdg";
}

} // namespace

SettingsStore::SettingsStore(std::string userFile, std::string machineFile)
    : m_userFile(std::move(userFile)), m_machineFile(std::move(machineFile)) {}

SettingsStore::~SettingsStore() = default;

std::unique_ptr<SettingsStore> SettingsStore::ForProfile(const std::string& vendor,
                                                         const std::string& profile) {
    const std::string relative = "/" + vendor + "/" + profile + ".ini";
    return std::make_unique<SettingsStore>(UserConfigFolder() + relative, MachineConfigFolder() + relative);
}

std::optional<std::uint32_t> SettingsStore::ReadDword(const std::string& section, const std::string& name) {
    std::lock_guard lock(m_lock);
    if (!Usable(m_userFile)) {
        return std::nullopt;
    }
    const std::optional<QVariant> value = ReadValue(m_userFile, section, name);
    return value ? ParseDword(*value) : std::nullopt;
}

std::optional<std::string> SettingsStore::ReadString(const std::string& section, const std::string& name) {
    std::lock_guard lock(m_lock);
    if (!Usable(m_userFile)) {
        return std::nullopt;
    }
    const std::optional<QVariant> value = ReadValue(m_userFile, section, name);
    if (!value) {
        return std::nullopt;
    }
    return TextOf(*value);
}

// Takes no lock of its own, because WriteString locks the same non-recursive mutex. A value of
// 4294967295 is stored but reads back as missing.
bool SettingsStore::WriteDword(const std::string& section, const std::string& name, std::uint32_t value) {
    return WriteString(section, name, std::to_string(value));
}

bool SettingsStore::WriteString(const std::string& section, const std::string& name,
                                const std::string& value) {
    std::lock_guard lock(m_lock);
    if (m_userFile.empty() || !Usable(m_userFile)) {
        return false;
    }
    if (!MakeFolderOf(m_userFile)) {
        return false;
    }
    QSettings settings(ToQ(m_userFile), QSettings::IniFormat);
    // Must run before EnterSection: inside a group allKeys() lists only that group, and the parse
    // check would miss the other sections.
    if (!OpenForWrite(settings, m_userFile)) {
        return false;
    }
    EnterSection(settings, section, true);
    // With "Volume" stored, a write to "volume" replaces that value instead of adding a second
    // key.
    settings.setValue(FindKey(settings, name).value_or(ToQ(name)), ToQ(value));
    // Pushes the change to disk now, so that the status below covers the write as well.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

bool SettingsStore::Remove(const std::string& section, const std::string& name) {
    std::lock_guard lock(m_lock);
    if (m_userFile.empty()) {
        return true;
    }
    if (!Usable(m_userFile)) {
        return false;
    }
    QSettings settings(ToQ(m_userFile), QSettings::IniFormat);
    // The answer is kept, not acted on yet: when the section or name is absent there is nothing to
    // rewrite, and the call succeeds even for a file that must be left alone.
    const bool writable = OpenForWrite(settings, m_userFile);
    if (!EnterSection(settings, section, false)) {
        return true;
    }
    const std::optional<QString> key = FindKey(settings, name);
    if (!key) {
        return true;
    }
    if (!writable) {
        return false;
    }
    settings.remove(*key);
    settings.sync();
    return settings.status() == QSettings::NoError;
}

std::vector<std::string> SettingsStore::ValueNames(const std::string& section) {
    std::vector<std::string> names;
    // Values takes the lock, so this method must not hold it.
    for (NamedValue& value : Values(section)) {
        names.push_back(std::move(value.name));
    }
    return names;
}

std::vector<SettingsStore::NamedValue> SettingsStore::Values(const std::string& section) {
    std::lock_guard lock(m_lock);
    // A refused file gives an empty list, just as a missing one does; TakeUserFileRefusal tells
    // them apart.
    if (!Usable(m_userFile)) {
        return {};
    }
    return ReadValues(m_userFile, section);
}

std::optional<std::string> SettingsStore::ReadMachineString(const std::string& section,
                                                            const std::string& name) {
    std::lock_guard lock(m_lock);
    if (!Usable(m_machineFile)) {
        return std::nullopt;
    }
    const std::optional<QVariant> value = ReadValue(m_machineFile, section, name);
    if (!value) {
        return std::nullopt;
    }
    return TextOf(*value);
}

std::vector<SettingsStore::NamedValue> SettingsStore::MachineValues(const std::string& section) {
    std::lock_guard lock(m_lock);
    if (!Usable(m_machineFile)) {
        return {};
    }
    return ReadValues(m_machineFile, section);
}

void SettingsStore::Sync() {}

// Sets a shared flag, so the caller must hold m_lock.
bool SettingsStore::Usable(const std::string& file) {
    if (SettingsFileUsable(file)) {
        return true;
    }
    // Compares addresses, not text: callers must pass the member itself, since a copy of the path
    // would go unnoted. A refused machine file is not recorded.
    if (&file == &m_userFile) {
        m_userFileRefused = true;
    }
    return false;
}

bool SettingsStore::TakeUserFileRefusal() {
    std::lock_guard lock(m_lock);
    // Neither flag is reset, so a later refusal, even after the file was usable again, is not
    // reported a second time.
    if (!m_userFileRefused || m_refusalTaken) {
        return false;
    }
    m_refusalTaken = true;
    return true;
}

} // namespace ondara::platform
