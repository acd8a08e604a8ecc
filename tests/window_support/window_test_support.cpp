/*
 * Helpers for tests that run the whole application window. AppWindow owns a QML engine and an
 * AppComposition and opens the main window. Tree walkers find items by branch or object name, or
 * collect visible matches, truncated texts or running busy indicators, and evaluate runs a QML
 * expression in an object's context. settled waits until the theme animation, every StackView,
 * popup and Tumbler, and pending polish are done. ScreenPictures calls it before saving a
 * screenshot for each language, font size and theme when SCREENSHOT_DIR is set.
 */
#include "window_test_support.h"

#include "app/app_composition.h"
#include "app/startup/cross_client_app_state.h"
#include "core/models/display_prefs.h"
#include "ui/l10n/language_controller.h"
#include "ui/theme/theme_controller.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQmlExpression>
#include <QSignalSpy>
#include <QTest>
#include <QtQuickTest/quicktest.h>

#include <algorithm>

namespace tarnu::test {

// The composition receives a fresh IdleWork; nothing is loaded until open().
AppWindow::AppWindow()
    : m_engine(std::make_unique<QQmlApplicationEngine>())
    , m_composition(std::make_unique<AppComposition>(std::make_shared<IdleWork>()))
{}

// Destroys the composition first and the engine after it, whatever order the members are declared
// in.
AppWindow::~AppWindow()
{
    m_composition.reset();
    m_engine.reset();
}

// The composition loads into the engine before Main.qml, and start() runs only once the window
// exists and, if asked, is exposed. The first step that fails logs a warning and returns false.
bool AppWindow::open(const Options &options)
{
    m_composition->load(*m_engine);
    m_engine->load(QUrl(QStringLiteral("qrc:/Tarnu/App/Main.qml")));
    // m_window is assigned inside the condition, so it is set only when there is exactly one root
    // object and the cast to QQuickWindow succeeds.
    if (m_engine->rootObjects().size() != 1 ||
        !(m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().first()))) {
        qWarning("the main window did not load");
        return false;
    }
    if (options.size)
        m_window->resize(*options.size);
    if (options.show) {
        m_window->show();
        if (!QTest::qWaitForWindowExposed(m_window)) {
            qWarning("the main window was not exposed");
            return false;
        }
    }
    m_composition->start();
    // Waits up to ten seconds for the composition's state to report ready.
    if (!QTest::qWaitFor([this] { return m_composition->state()->ready(); }, 10000)) {
        qWarning("start-up did not end");
        return false;
    }
    return true;
}

// Depth-first search for the first item whose branch equals branch and which has a
// pushPage(QVariant,QVariant) method. The method check tells a page stack apart from other items
// that carry a branch property.
QQuickItem *findStack(QQuickItem *item, int branch)
{
    if (!item)
        return nullptr;
    // isValid comes first, because toInt on a missing property gives 0 and would match branch 0.
    if (item->property("branch").isValid() && item->property("branch").toInt() == branch &&
        item->metaObject()->indexOfMethod("pushPage(QVariant,QVariant)") >= 0)
        return item;
    for (auto *child : item->childItems()) {
        if (auto *found = findStack(child, branch))
            return found;
    }
    return nullptr;
}

// Depth-first in child order; returns the first item with that objectName, hidden ones included.
QQuickItem *findNamed(QQuickItem *item, const QString &name)
{
    if (!item)
        return nullptr;
    if (item->objectName() == name)
        return item;
    for (auto *child : item->childItems()) {
        if (auto *found = findNamed(child, name))
            return found;
    }
    return nullptr;
}

// Unlike findNamed, skips an invisible item with its whole subtree and collects every match, not
// just the first.
void collectShown(QQuickItem *item, const QString &name, QList<QQuickItem *> &found)
{
    if (!item || !item->isVisible())
        return;
    if (item->objectName() == name)
        found.append(item);
    for (auto *child : item->childItems())
        collectShown(child, name, found);
}

// Lists each visible Text whose truncated property is true as "text (width px)", so a test can
// report which labels were cut and at what width.
void collectCutTexts(QQuickItem *item, QStringList &found)
{
    if (!item || !item->isVisible())
        return;
    if (item->inherits("QQuickText") && item->property("truncated").toBool())
        found.append(QStringLiteral("%1 (%2 px)").arg(item->property("text").toString()).arg(item->width()));
    for (auto *child : item->childItems())
        collectCutTexts(child, found);
}

// True when any visible item below is a running busy indicator: a QML-defined type whose generated
// class name starts with AppBusyIndicator_QMLTYPE, or a QQuickBusyIndicator.
bool busyShown(QQuickItem *item)
{
    if (!item || !item->isVisible())
        return false;
    const QByteArray type = item->metaObject()->className();
    if ((type.startsWith("AppBusyIndicator_QMLTYPE") || item->inherits("QQuickBusyIndicator")) &&
        item->property("running").toBool())
        return true;
    const auto children = item->childItems();
    return std::any_of(children.cbegin(), children.cend(), [](QQuickItem *child) { return busyShown(child); });
}

// Runs script in scope's QML context with scope as its object; an error is only logged, and
// whatever evaluate() returned is passed back.
QVariant evaluate(QObject *scope, const QString &script)
{
    QQmlExpression expression(qmlContext(scope), scope, script);
    const QVariant value = expression.evaluate();
    if (expression.hasError())
        qWarning() << "evaluate:" << expression.error().toString();
    return value;
}

// Waits up to ten seconds per step: first for the theme animation, then for motion in the window,
// then for pending polish. Each timeout logs which step failed and returns false.
bool settled(QQuickWindow *window, AppComposition &composition)
{
    ThemeController *theme = composition.theme();
    if (!QTest::qWaitFor([theme] { return !theme->isAnimating(); }, 10000)) {
        qWarning() << "settled: the theme is still animating";
        return false;
    }
    // No page or dialog is still on its way in or out.
    const auto atRest = [window] {
        const auto objects = window->findChildren<QObject *>();
        // A popup counts as moving while it is visible but not yet opened, covering its enter
        // transition; a Tumbler counts while its moving property is true.
        return std::none_of(objects.cbegin(), objects.cend(), [](QObject *object) {
            if (object->inherits("QQuickStackView"))
                return object->property("busy").toBool();
            if (object->inherits("QQuickPopup"))
                return object->property("visible").toBool() && !object->property("opened").toBool();
            if (object->inherits("QQuickTumbler"))
                return object->property("moving").toBool();
            return false;
        });
    };
    if (!QTest::qWaitFor(atRest, 10000)) {
        qWarning() << "settled: a page or a dialog is still moving";
        return false;
    }
    if (!QQuickTest::qWaitForPolish(window, 10000)) {
        qWarning() << "settled: the window is still laying out";
        return false;
    }
    return true;
}

// For a picture only: lets animations that run on their own (a colour easing to the new
// theme, a sheet sliding in) finish, seen as the window drawing no new frame for a
// while. A spinner never stops, so the picture is taken after a few seconds anyway;
// nothing fails here, so a slow machine only delays the picture.
void letAnimationsEnd(QQuickWindow *window)
{
    // Each frameSwapped restarts the wait, so the loop ends once 250 ms pass with no new frame, or
    // after 3 seconds in all.
    QSignalSpy frames(window, &QQuickWindow::frameSwapped);
    QElapsedTimer spent;
    spent.start();
    while (spent.elapsed() < 3000 && frames.wait(250))
        frames.clear();
}

// An empty SCREENSHOT_DIR turns pictures off; otherwise the directory is created along with any
// missing parents.
ScreenPictures::ScreenPictures(QQuickWindow *window, AppComposition &composition, const QString &prefix)
    : m_window(window)
    , m_composition(composition)
    , m_prefix(prefix)
    , m_dir(qEnvironmentVariable("SCREENSHOT_DIR"))
{
    if (!m_dir.isEmpty())
        QDir().mkpath(m_dir);
}

void ScreenPictures::take(const QString &name)
{
    // Without pictures the window still comes to rest, so a test runs the same steps
    // either way.
    if (m_dir.isEmpty()) {
        QVERIFY(settled(m_window, m_composition));
        return;
    }
    // Two font sizes times two themes gives four pictures per language, named
    // prefix_name_theme_font plus the language suffix, e.g. main_home_darkBlack_largest_en.png.
    const QList<std::pair<FontSizeLevel, QString>> fonts{{FontSizeLevel::standard, QStringLiteral("standard")},
                                                         {FontSizeLevel::large, QStringLiteral("largest")}};
    const QStringList themes{QStringLiteral("lightWhite"), QStringLiteral("darkBlack")};
    // With SCREENSHOT_ENGLISH set, each picture is taken in English as well: the texts
    // the screens build must not stay Chinese there.
    LanguageController *language = m_composition.language();
    const QString shownLanguage = language->languageName();
    // The shown language gets an empty suffix, so its files carry no language mark.
    QList<std::pair<QString, QString>> languages{{shownLanguage, QString()}};
    if (qEnvironmentVariableIsSet("SCREENSHOT_ENGLISH") && shownLanguage != QStringLiteral("english"))
        languages.append({QStringLiteral("english"), QStringLiteral("_en")});
    for (const auto &[languageName, suffix] : languages) {
        language->setLanguageByName(languageName);
        for (const auto &[level, font] : fonts) {
            m_composition.displayPrefs()->setFontSize(level);
            for (const QString &theme : themes) {
                m_composition.theme()->setThemeByName(theme);
                // settled covers what the code can observe; letAnimationsEnd then waits out
                // animations that only show up as new frames.
                QVERIFY(settled(m_window, m_composition));
                letAnimationsEnd(m_window);
                const QString file =
                    QDir(m_dir).filePath(QStringLiteral("%1_%2_%3_%4%5.png").arg(m_prefix, name, theme, font, suffix));
                QVERIFY2(m_window->grabWindow().save(file), qPrintable(file));
            }
        }
    }
    // Afterwards sets the language that was shown, standard font size and the first theme,
    // lightWhite, then waits so the test continues from a still window.
    language->setLanguageByName(shownLanguage);
    m_composition.displayPrefs()->setFontSize(FontSizeLevel::standard);
    m_composition.theme()->setThemeByName(themes.first());
    QVERIFY(settled(m_window, m_composition));
}

} // namespace tarnu::test
