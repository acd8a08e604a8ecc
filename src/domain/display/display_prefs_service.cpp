/*
 * Keeps the display preferences in a file-level cache filled once from the preferences store. load
 * reads the font-size level and, in the same pass, turns the older month-end and year-end switches
 * into reminders. fontSizeCached then serves the level from memory, and saveFontSize updates the
 * cache before writing it. Before load runs, fontSizeCached returns whatever DisplayPrefsData
 * holds by default. resetForTests clears the cache and the loaded flag so the next load reads the
 * store again.
 */
#include "domain/display/display_prefs_service.h"

#include "core/logging.h"
#include "core/models/reminder.h"
#include "database/dao/preferences_dao.h"
#include "database/dao/reminder_dao.h"

#include <QDebug>
#include <QHash>

#include <algorithm>
#include <exception>
#include <optional>

namespace tarnu {

namespace {

// One copy per process, shared by every static method of the service. s_loaded keeps load from
// running twice.
DisplayPrefsData s_cache;
bool s_loaded = false;

bool switchedOn(const QHash<QString, QString> &values, const QString &key)
{
    const auto found = values.constFind(key);
    // Only the exact strings "1" and "true" count as on. A missing key, "0", "TRUE" or any other
    // value is off.
    return found != values.cend() && (*found == QLatin1String("1") || *found == QLatin1String("true"));
}

// The older on/off switches become reminders once: a switch that is on and has no
// reminder of its kind yet gets one, and is then written "0".
void convertOlderSwitches(const QHash<QString, QString> &values, const QList<Reminder> &reminders)
{
    const bool monthEndOn = switchedOn(values, DisplayPrefsService::monthEndKey);
    const bool yearEndOn = switchedOn(values, DisplayPrefsService::yearEndKey);
    // Both decided before anything is inserted.
    const bool hasMonthEnd = std::any_of(reminders.cbegin(), reminders.cend(), [](const Reminder &reminder) {
        // A month-end reminder is a monthly one with monthlyIsLast set; an unset flag counts as
        // false.
        return reminder.repeatMode == ReminderRepeatMode::monthly && reminder.monthlyIsLast.value_or(false);
    });
    const bool hasYearEnd = std::any_of(reminders.cbegin(), reminders.cend(), [](const Reminder &reminder) {
        return reminder.repeatMode == ReminderRepeatMode::yearly && reminder.yearlyIsLast.value_or(false);
    });
    // The switch is written "0" only after the insert returns. If inserting throws, the switch
    // stays on for a later load.
    if (monthEndOn && !hasMonthEnd) {
        ReminderDao::insert(Reminder::defaultMonthEnd());
        PreferencesDao::setString(DisplayPrefsService::monthEndKey, QStringLiteral("0"));
    }
    if (yearEndOn && !hasYearEnd) {
        ReminderDao::insert(Reminder::defaultYearEnd());
        PreferencesDao::setString(DisplayPrefsService::yearEndKey, QStringLiteral("0"));
    }
}

} // namespace

void DisplayPrefsService::load()
{
    // Returns early after the first call, even one that failed, so errors are not retried until
    // resetForTests clears the flag.
    if (s_loaded)
        return;
    std::optional<FontSizeLevel> storedLevel;
    try {
        const QHash<QString, QString> values = PreferencesDao::getStrings({fontSizeKey, monthEndKey, yearEndKey});
        if (const auto found = values.constFind(fontSizeKey); found != values.cend()) {
            // The level is kept in storedLevel before it reaches the cache, so the catch block can
            // keep a level already read when a later step throws.
            storedLevel = FontSizeLevelX::fromName(*found);
            s_cache.fontSize = *storedLevel;
        }
        const QList<Reminder> reminders = ReminderDao::getAll();
        convertOlderSwitches(values, reminders);
    } catch (const std::exception &error) {
        qCWarning(lcDomain).noquote() << QStringLiteral("[DisplayPrefsService] Failed to load: ") +
                                             QString::fromUtf8(error.what());
        // A level that was read stays: a failing reminder conversion says nothing
        // about the user's font size.
        s_cache.fontSize = storedLevel.value_or(FontSizeLevel::standard);
    }
    s_loaded = true;
}

FontSizeLevel DisplayPrefsService::fontSizeCached()
{
    return s_cache.fontSize;
}

void DisplayPrefsService::saveFontSize(FontSizeLevel level)
{
    // The cache changes first and stays changed even if the write fails. The chosen size then
    // holds for this run while the store keeps the old one.
    s_cache.fontSize = level;
    try {
        PreferencesDao::setString(fontSizeKey, FontSizeLevelX::name(level));
    } catch (const std::exception &error) {
        qCWarning(lcDomain).noquote() << QStringLiteral("[DisplayPrefsService] Failed to save font size: ") +
                                             QString::fromUtf8(error.what());
    }
}

void DisplayPrefsService::resetForTests()
{
    s_cache = DisplayPrefsData{};
    s_loaded = false;
}

} // namespace tarnu
