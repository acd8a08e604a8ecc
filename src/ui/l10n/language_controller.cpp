/*
 * Keeps the interface language for the whole process and hands one controller to QML. load() takes
 * the language the service has stored, and setLanguage() takes a new one, announces it, then has
 * the service store it. Both emit languageChanged only when the value really changes. The
 * controller lives in a guarded static pointer: start-up code sets it, and create() reads it, or
 * builds a controller parented to the QML engine when none was set.
 */
#include "ui/l10n/language_controller.h"

#include <QJSEngine>
#include <QPointer>
#include <QQmlEngine>

namespace tarnu {

namespace {
// A function-local static is built on first use; QPointer turns null when the controller is
// destroyed, so instance() then returns null rather than a dangling pointer.
QPointer<LanguageController> &processInstance()
{
    static QPointer<LanguageController> controller;
    return controller;
}
} // namespace

LanguageController::LanguageController(LanguageService service, QObject *parent)
    : QObject(parent)
    , m_service(std::move(service))
{}

QStringList LanguageController::languageNames() const
{
    QStringList names;
    for (AppLanguage language : AppLanguageX::all())
        names.append(AppLanguageX::name(language));
    return names;
}

void LanguageController::load()
{
    const AppLanguage stored = m_service.loadLanguage();
    // Comparing first keeps languageChanged silent when nothing changes, for example when the
    // stored language is the default that the controller already holds.
    if (stored == m_language)
        return;
    m_language = stored;
    emit languageChanged();
}

void LanguageController::setLanguage(AppLanguage language)
{
    if (language == m_language)
        return;
    m_language = language;
    // Listeners hear of the change before the write; saveLanguage only logs a failed write, so the
    // new language holds for this run either way.
    emit languageChanged();
    m_service.saveLanguage(language);
}

void LanguageController::setLanguageByName(const QString &name)
{
    // fromName gives an empty optional for an unknown name, and the current language then stays
    // untouched.
    if (const auto language = AppLanguageX::fromName(name))
        setLanguage(*language);
}

LanguageController *LanguageController::instance()
{
    return processInstance();
}

void LanguageController::setInstance(LanguageController *controller)
{
    processInstance() = controller;
}

LanguageController *LanguageController::create(QQmlEngine *qmlEngine, QJSEngine *)
{
    LanguageController *controller = instance();
    if (!controller) {
        // Without start-up code (previews, tests) the engine gets its own controller.
        controller = new LanguageController(LanguageService(), qmlEngine);
        setInstance(controller);
    }
    // C++ ownership keeps the JavaScript garbage collector from deleting the singleton, which is
    // owned by the start-up code or by the engine as its parent.
    QJSEngine::setObjectOwnership(controller, QJSEngine::CppOwnership);
    return controller;
}

} // namespace tarnu
