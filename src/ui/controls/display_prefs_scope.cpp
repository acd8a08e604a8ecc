/*
 * Hands one shared font-size scope to QML. Start-up code registers it with setInstance, and the
 * QML singleton factory create returns that same object. When none is registered, create builds a
 * fallback on a standard record owned by the engine. The scope forwards each fontSizeChanged as
 * its own changed signal. Its properties read the record on demand and fall back to standard when
 * it is gone.
 */
#include "ui/controls/display_prefs_scope.h"

#include <QJSEngine>
#include <QQmlEngine>

namespace tarnu {

namespace {
QPointer<DisplayPrefsScope> &processInstance()
{
    // A QPointer, so a destroyed scope reads as none instead of dangling.
    static QPointer<DisplayPrefsScope> scope;
    return scope;
}
} // namespace

DisplayPrefsScope::DisplayPrefsScope(DisplayPrefs *prefs, QObject *parent)
    : QObject(parent)
    , m_prefs(prefs)
{
    // Without a record no connection is made, and the scope reports standard for good.
    if (m_prefs)
        connect(m_prefs, &DisplayPrefs::fontSizeChanged, this, &DisplayPrefsScope::changed);
}

QString DisplayPrefsScope::fontSizeName() const
{
    return FontSizeLevelX::name(m_prefs ? m_prefs->fontSize() : FontSizeLevel::standard);
}

double DisplayPrefsScope::textScale() const
{
    return textScaleOf(m_prefs ? m_prefs->fontSize() : FontSizeLevel::standard);
}

double DisplayPrefsScope::textScaleOf(FontSizeLevel level)
{
    switch (level) {
    case FontSizeLevel::small:
        return 0.9;
    case FontSizeLevel::large:
        return 1.15;
    case FontSizeLevel::standard:
        break;
    }
    return 1.0;
}

double DisplayPrefsScope::textScaleOfName(const QString &name)
{
    return textScaleOf(FontSizeLevelX::fromName(name));
}

DisplayPrefsScope *DisplayPrefsScope::instance()
{
    return processInstance();
}

void DisplayPrefsScope::setInstance(DisplayPrefsScope *scope)
{
    processInstance() = scope;
}

DisplayPrefs *DisplayPrefsScope::maybePrefs()
{
    DisplayPrefsScope *scope = instance();
    return scope ? scope->prefs() : nullptr;
}

DisplayPrefsScope *DisplayPrefsScope::create(QQmlEngine *qmlEngine, QJSEngine *)
{
    DisplayPrefsScope *scope = instance();
    if (!scope) {
        // Without start-up code (previews, tests) the engine gets a record of its own.
        auto *prefs = new DisplayPrefs(FontSizeLevel::standard, qmlEngine);
        scope = new DisplayPrefsScope(prefs, qmlEngine);
        setInstance(scope);
    }
    // C++ ownership keeps the JS engine from deleting the shared scope when it collects garbage. A
    // fallback built above is still parented to the engine and goes with it.
    QJSEngine::setObjectOwnership(scope, QJSEngine::CppOwnership);
    return scope;
}

} // namespace tarnu
