#include "ui/l10n/language_controller.h"
#include "ui/l10n/qt_translations.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace tarnu;

// Qt's own texts follow the app's language through Qt's translation files.

namespace {

// A language controller that stores nothing, so these tests need no database.
LanguageService memoryService()
{
    return LanguageService({[] { return std::optional<QString>(); }, [](const QString &) {}});
}

QStringList fileNames(const QStringList &paths)
{
    QStringList names;
    for (const QString &path : paths)
        names.append(QFileInfo(path).fileName());
    return names;
}

QString cancelText()
{
    return QCoreApplication::translate("QPlatformTheme", "Cancel");
}

} // namespace

class TestQtTranslations : public QObject
{
    Q_OBJECT

private slots:
    // Each language installs its own files and only them; English needs none.
    void followsTheLanguage_data()
    {
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("cancel");
        QTest::newRow("simplified-chinese")
            << AppLanguage::simplifiedChinese
            << QStringList{QStringLiteral("qtbase_zh_CN.qm"), QStringLiteral("qtdeclarative_zh_CN.qm")}
            << QStringLiteral("取消");
        QTest::newRow("traditional-chinese")
            << AppLanguage::traditionalChinese
            << QStringList{QStringLiteral("qtbase_zh_TW.qm"), QStringLiteral("qtdeclarative_zh_TW.qm")}
            << QStringLiteral("取消");
        QTest::newRow("english") << AppLanguage::english << QStringList() << QStringLiteral("Cancel");
    }
    void followsTheLanguage()
    {
        QFETCH(AppLanguage, language);
        QFETCH(QStringList, files);
        QFETCH(QString, cancel);
        LanguageController controller(memoryService());
        QtTranslations translations(&controller);
        QCOMPARE(fileNames(translations.installedFiles()),
                 QStringList({QStringLiteral("qtbase_zh_CN.qm"), QStringLiteral("qtdeclarative_zh_CN.qm")}));
        QSignalSpy changed(&translations, &QtTranslations::changed);
        controller.setLanguage(language);
        QCOMPARE(fileNames(translations.installedFiles()), files);
        QCOMPARE(changed.size(), language == AppLanguage::simplifiedChinese ? 0 : 1);
        QCOMPARE(cancelText(), cancel);
    }

    // The translators leave the application with their owner.
    void leaveWithTheirOwner()
    {
        LanguageController controller(memoryService());
        {
            QtTranslations translations(&controller);
            QCOMPARE(cancelText(), QStringLiteral("取消"));
        }
        QCOMPARE(cancelText(), QStringLiteral("Cancel"));
    }

    // Without Qt's translation files the app starts all the same, with Qt's texts in
    // English, and a later change of language is no trouble either.
    void missingFiles()
    {
        QTemporaryDir empty;
        QVERIFY(empty.isValid());
        LanguageController controller(memoryService());
        QtTranslations translations(&controller, empty.path());
        QVERIFY(translations.installedFiles().isEmpty());
        QCOMPARE(cancelText(), QStringLiteral("Cancel"));
        controller.setLanguage(AppLanguage::traditionalChinese);
        QVERIFY(translations.installedFiles().isEmpty());
        QCOMPARE(cancelText(), QStringLiteral("Cancel"));
    }
};

QTEST_GUILESS_MAIN(TestQtTranslations)
#include "tst_qt_translations.moc"
