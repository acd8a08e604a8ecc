#include "ui/l10n/qt_translations.h"

#include "core/logging.h"
#include "ui/l10n/language_controller.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLibraryInfo>
#include <QQmlApplicationEngine>
#include <QTranslator>

namespace tarnu {

namespace {
// Qt's texts that the screens can show: the widgets' and dialogs' standard buttons
// (qtbase) and the texts of Qt Quick's own controls and dialogs (qtdeclarative).
const char *const catalogues[] = {"qtbase", "qtdeclarative"};
} // namespace

QtTranslations::QtTranslations(LanguageController *language, const QString &directory, QObject *parent)
    : QObject(parent)
    , m_language(language)
    , m_directory(directory)
{
    if (m_language)
        connect(m_language, &LanguageController::languageChanged, this, &QtTranslations::reload);
    reload();
}

// The translators remove themselves from the application when they go.
QtTranslations::~QtTranslations() = default;

QString QtTranslations::defaultDirectory()
{
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

QStringList QtTranslations::installedFiles() const
{
    QStringList files;
    for (const auto &translator : m_translators)
        files.append(translator->filePath());
    return files;
}

void QtTranslations::follow(QQmlEngine &engine)
{
    connect(this, &QtTranslations::changed, &engine, &QQmlEngine::retranslate);
    if (auto *applicationEngine = qobject_cast<QQmlApplicationEngine *>(&engine)) {
        connect(applicationEngine, &QQmlApplicationEngine::objectCreated, this, [applicationEngine] {
            // The engine's own translator is its child; ours are not.
            for (QTranslator *translator : applicationEngine->findChildren<QTranslator *>(Qt::FindDirectChildrenOnly))
                QCoreApplication::removeTranslator(translator);
            applicationEngine->retranslate();
        });
    }
}

void QtTranslations::reload()
{
    const AppLanguage language = m_language ? m_language->language() : LanguageService::defaultLanguage;
    std::vector<std::unique_ptr<QTranslator>> translators;
    if (language != AppLanguage::english) {
        const QString code = AppLanguageX::code(language);
        for (const char *catalogue : catalogues) {
            auto translator = std::make_unique<QTranslator>();
            const QString name = QLatin1String(catalogue) + QLatin1Char('_') + code;
            if (!translator->load(name, m_directory)) {
                qCDebug(lcUi).noquote() << "[QtTranslations] No" << name << "in" << m_directory + QLatin1Char(';')
                                        << "Qt's texts from it stay in English";
                continue;
            }
            translators.push_back(std::move(translator));
        }
    }
    if (translators.empty() && m_translators.empty())
        return;
    // The previous ones leave with the old vector.
    m_translators = std::move(translators);
    for (const auto &translator : m_translators)
        QCoreApplication::installTranslator(translator.get());
    emit changed();
}

} // namespace tarnu
