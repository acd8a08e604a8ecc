#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QQmlEngine;
class QTranslator;

namespace tarnu {

class LanguageController;

// Qt's own texts (the buttons and labels of the dialogs Qt Quick builds itself, such as
// its file dialog) in the app's language rather than the system's: Qt's translation
// files of the language are installed now and swapped after every change of language.
// English is Qt's own and needs none. A file that is missing leaves those texts in
// English; start-up goes on.
class QtTranslations : public QObject
{
    Q_OBJECT

public:
    explicit QtTranslations(LanguageController *language, const QString &directory = defaultDirectory(),
                            QObject *parent = nullptr);
    ~QtTranslations() override;

    // Where Qt keeps its translation files.
    static QString defaultDirectory();

    // The files of the translators in force, in the order they were installed.
    QStringList installedFiles() const;

    // Has the engine show Qt's texts anew after every swap. A QQmlApplicationEngine also
    // installs a translator of Qt's texts of its own, for the locale in force when it
    // loads its first file, and keeps it for good: it would answer before ours in a
    // language chosen later, so it is taken out once the engine has loaded.
    void follow(QQmlEngine &engine);

    // Installs the translators of the controller's language in place of the previous ones.
    void reload();

signals:
    // Other translators are in force: texts already shown must be translated again.
    void changed();

private:
    QPointer<LanguageController> m_language;
    QString m_directory;
    std::vector<std::unique_ptr<QTranslator>> m_translators;
};

} // namespace tarnu
