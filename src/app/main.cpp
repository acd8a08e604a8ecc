#include "app/app_composition.h"
#include "app/shell/shell_background_work.h"
#include "core/error_reporting.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>

#include <exception>

#include <malloc.h>

namespace {

// Errors that escape an event handler are reported and the process goes on.
class TarnuApplication : public QGuiApplication
{
public:
    using QGuiApplication::QGuiApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        try {
            return QGuiApplication::notify(receiver, event);
        } catch (const std::exception &error) {
            tarnu::reportUnhandledError(QString::fromUtf8(error.what()));
        } catch (...) {
            tarnu::reportUnhandledError(QStringLiteral("unknown error"));
        }
        return false;
    }
};

} // namespace

int main(int argc, char *argv[])
{
    // Large reads (a year of bills) would otherwise hand their memory back to the kernel
    // after every read and pay the page faults again on the next one.
    mallopt(M_TRIM_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_MMAP_THRESHOLD, 8 * 1024 * 1024);

    TarnuApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Tarnu"));
    QCoreApplication::setApplicationName(QStringLiteral("Tarnu"));
    QGuiApplication::setDesktopFileName(QStringLiteral("tarnu"));
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    QQmlApplicationEngine engine;
    engine.setOutputWarningsToStandardError(false);
    QObject::connect(&engine, &QQmlEngine::warnings, [](const QList<QQmlError> &warnings) {
        for (const auto &warning : warnings)
            tarnu::reportToolkitError(warning.toString());
    });

    tarnu::AppComposition composition(std::make_shared<tarnu::ShellBackgroundWork>());
    composition.load(engine);
    engine.load(QUrl(QStringLiteral("qrc:/Tarnu/App/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    composition.start();
    return QGuiApplication::exec();
}
