/*
 * Keeps an XDG autostart entry in step with the start-up setting. setup must come first: every
 * public method goes through requireSetup, directly or via entryPath, which throws
 * StartupRegistrationError until a setup with a usable application id is stored. enable writes the
 * text from entryContents through QSaveFile. isEnabled reads the file back with readEntry and
 * compares its Exec command to the configured executable and arguments. disable removes the file.
 */
#include "infrastructure/platform/xdg_autostart.h"

#include "infrastructure/platform/desktop_entry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

namespace tarnu {

namespace {

// An unset exec means no Exec line was in the main group, which isEnabled treats as not enabled.
struct EntryKeys
{
    std::optional<QString> exec;
    bool hidden = false;
    bool gnomeDisabled = false;
};

// Reads the keys of the [Desktop Entry] group that decide whether the entry runs.
EntryKeys readEntry(const QByteArray &contents)
{
    EntryKeys keys;
    // Only lines under a [Desktop Entry] header count. Any other header switches reading off until
    // [Desktop Entry] appears again, so an Exec under [Desktop Action x] is skipped.
    bool inMainGroup = false;
    for (const QByteArray &rawLine : contents.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith(u'#')) {
            continue;
        }
        if (line.startsWith(u'[')) {
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMainGroup) {
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0) {
            continue;
        }
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        // A repeated key overwrites the earlier value, so the last one wins.
        if (key == QLatin1String("Exec")) {
            keys.exec = value;
        } else if (key == QLatin1String("Hidden")) {
            // Only the exact text true hides the entry; True or 1 leave it shown.
            keys.hidden = value == QLatin1String("true");
        } else if (key == QLatin1String("X-GNOME-Autostart-enabled")) {
            // Likewise, only the exact text false switches the entry off.
            keys.gnomeDisabled = value == QLatin1String("false");
        }
    }
    return keys;
}

} // namespace

XdgAutostart::XdgAutostart(std::optional<QString> configHome)
    : m_configHome(std::move(configHome))
{}

QString XdgAutostart::configHome()
{
    // A relative XDG_CONFIG_HOME is invalid and must be ignored.
    const QString fromEnvironment = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!fromEnvironment.isEmpty() && QDir::isAbsolutePath(fromEnvironment)) {
        return QDir::cleanPath(fromEnvironment);
    }
    // Used when the variable is unset, empty or relative.
    return QDir::homePath() + QStringLiteral("/.config");
}

void XdgAutostart::setup(const StartupRegistrationSetup &setup)
{
    m_setup = setup;
}

void XdgAutostart::requireSetup() const
{
    if (!m_setup) {
        throw StartupRegistrationError(QStringLiteral("start-up registration used before it was set up"));
    }
    // A slash in the id would place the entry in a subfolder of autostart, and an empty id would
    // name the file just .desktop.
    if (m_setup->applicationId.isEmpty() || m_setup->applicationId.contains(u'/')) {
        throw StartupRegistrationError(QStringLiteral("invalid application id: %1").arg(m_setup->applicationId));
    }
}

QString XdgAutostart::entryPath() const
{
    requireSetup();
    // A config home given to the constructor is used when present; otherwise the current
    // environment decides. For example, XDG_CONFIG_HOME=/tmp/c with id tarnu gives
    // /tmp/c/autostart/tarnu.desktop.
    const QString home = m_configHome.value_or(configHome());
    return home + QStringLiteral("/autostart/") + m_setup->applicationId + QStringLiteral(".desktop");
}

QString XdgAutostart::entryContents() const
{
    requireSetup();
    QString contents;
    QTextStream out(&contents);
    out << "[Desktop Entry]\n"
        << "Type=Application\n"
        << "Version=1.5\n"
        << "Name=" << DesktopEntry::escapeString(m_setup->appName) << "\n"
        << "Exec=" << DesktopEntry::execValue(m_setup->appPath, m_setup->arguments) << "\n"
        << "Terminal=false\n"
        << "X-GNOME-Autostart-enabled=true\n";
    return contents;
}

bool XdgAutostart::isEnabled()
{
    const QString path = entryPath();
    QFile file(path);
    if (!file.exists()) {
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        throw StartupRegistrationError(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    }
    const EntryKeys keys = readEntry(file.readAll());
    if (keys.hidden || keys.gnomeDisabled || !keys.exec) {
        return false;
    }
    // The comparison is on the split argument list, so different quoting of the same command still
    // matches. An Exec that cannot be split counts as not enabled.
    const auto command = DesktopEntry::splitExecValue(*keys.exec);
    // An entry left by a copy of the application that lives elsewhere does not start this one.
    return command && *command == (QStringList{m_setup->appPath} + m_setup->arguments);
}

void XdgAutostart::enable()
{
    requireSetup();
    // Checked before any folder or file is made, so a refused path leaves nothing on disk.
    if (!QDir::isAbsolutePath(m_setup->appPath)) {
        throw StartupRegistrationError(QStringLiteral("executable path is not absolute: %1").arg(m_setup->appPath));
    }
    const QString path = entryPath();
    const QString folder = QFileInfo(path).absolutePath();
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder)) {
        throw StartupRegistrationError(QStringLiteral("cannot create %1").arg(folder));
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw StartupRegistrationError(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    }
    const QByteArray bytes = entryContents().toUtf8();
    // A short write or failed commit throws; the uncommitted QSaveFile is discarded, leaving any
    // earlier entry as it was.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        throw StartupRegistrationError(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    }
}

void XdgAutostart::disable()
{
    const QString path = entryPath();
    QFile file(path);
    // A missing entry already means disabled, so disabling twice is not an error.
    if (!file.exists()) {
        return;
    }
    if (!file.remove()) {
        throw StartupRegistrationError(QStringLiteral("cannot remove %1: %2").arg(path, file.errorString()));
    }
}

} // namespace tarnu
