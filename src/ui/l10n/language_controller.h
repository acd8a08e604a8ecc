#pragma once

#include "ui/l10n/app_language.h"
#include "ui/l10n/language_service.h"

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace tarnu {

// The process-wide holder of the interface language; in QML the singleton `Language`.
// The text catalogue (`Tr`) follows it.
class LanguageController : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Language)
    QML_SINGLETON
    Q_PROPERTY(QString language READ languageName NOTIFY languageChanged)
    Q_PROPERTY(QStringList languages READ languageNames CONSTANT)
    Q_PROPERTY(QString localeName READ localeName NOTIFY languageChanged)
    Q_PROPERTY(QString title READ applicationTitle NOTIFY languageChanged)

public:
    // Takes a service on purpose: QML must build the singleton through create().
    explicit LanguageController(LanguageService service, QObject *parent = nullptr);

    AppLanguage language() const { return m_language; }
    QString languageName() const { return AppLanguageX::name(m_language); }
    QStringList languageNames() const;
    QLocale locale() const { return AppLanguageX::locale(m_language); }
    QString localeName() const { return AppLanguageX::code(m_language); }
    QString applicationTitle() const { return AppLanguageX::applicationTitle(m_language); }

    // Takes the stored language when it differs from the current one.
    void load();
    // Takes a different language, tells the listeners, then stores it; the same one does nothing.
    void setLanguage(AppLanguage language);
    // QML: an unknown name is ignored.
    Q_INVOKABLE void setLanguageByName(const QString &name);

    LanguageService &service() { return m_service; }

    // The process-wide controller that QML's `Language` answers; set by the start-up code.
    static LanguageController *instance();
    static void setInstance(LanguageController *controller);
    static LanguageController *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

signals:
    void languageChanged();

private:
    LanguageService m_service;
    AppLanguage m_language = LanguageService::defaultLanguage;
};

} // namespace tarnu
