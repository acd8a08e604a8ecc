#include "app/app_composition.h"
#include "app/shell/shell_background_work.h"
#include "app/startup/quit_request.h"
#include "app/startup/scene_graph_choice.h"
#include "app/startup/window_activation.h"
#include "core/error_reporting.h"
#include "core/logging.h"
#include "database/database_helper.h"
#include "infrastructure/async/database_shutdown.h"
#include "infrastructure/platform/quit_signals.h"
#include "infrastructure/platform/single_instance.h"

#include <QDebug>
#include <QGuiApplication>
#include <QProcessEnvironment>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>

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
        } catch (...) {
            tarnu::reportUnhandledError(tarnu::errorText(std::current_exception()));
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

    // Read before Qt's Wayland client takes it for a window of ours: a start that hands
    // over passes it on.
    const QString activationToken = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
    TarnuApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Tarnu"));
    QCoreApplication::setApplicationName(QStringLiteral("Tarnu"));
    QGuiApplication::setDesktopFileName(QStringLiteral("tarnu"));

    // One copy per data folder, settled before anything opens the database or runs a pass.
    tarnu::SingleInstance instance(tarnu::DatabaseHelper::databasesDirectory());
    switch (instance.claim({QCoreApplication::arguments().mid(1), activationToken})) {
    case tarnu::SingleInstance::Outcome::HandedOver:
        return 0;
    case tarnu::SingleInstance::Outcome::Refused:
        return 1;
    case tarnu::SingleInstance::Outcome::Running:
        break;
    }

    // From here until the process exits a log-out, Ctrl+C or a closed terminal asks the app
    // to quit instead of ending it at once (the window's pending edits would be lost); once
    // the quit is under way, more of them change nothing.
    tarnu::QuitSignals quitSignals;

    // Before the first window: the scene graph cannot change once one exists.
    tarnu::SceneGraphChoice::apply(QProcessEnvironment::systemEnvironment(), QCoreApplication::arguments());
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    int status = 0;
    {
        QQmlApplicationEngine engine;
        engine.setOutputWarningsToStandardError(false);
        QObject::connect(&engine, &QQmlEngine::warnings, [](const QList<QQmlError> &warnings) {
            for (const auto &warning : warnings)
                tarnu::reportToolkitError(warning.toString());
        });

        tarnu::AppComposition composition(std::make_shared<tarnu::ShellBackgroundWork>());
        composition.load(engine);
        engine.load(QUrl(QStringLiteral("qrc:/Tarnu/App/Main.qml")));
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
        if (!window)
            return 1;
        QObject::connect(&instance, &tarnu::SingleInstance::requestReceived, window,
                         [window](const tarnu::SingleInstance::Request &request) {
                             tarnu::bringWindowForward(window, request.activationToken);
                             qCDebug(lcApp).noquote()
                                 << QStringLiteral("[SingleInstance] another start (arguments: %1) "
                                                   "brought the window forward")
                                        .arg(request.arguments.join(QLatin1Char(' ')));
                         });
        tarnu::closeWindowOnQuitSignals(quitSignals, window);
        composition.start();
        status = QGuiApplication::exec();
    }
    // After the screens are gone, so nothing opens the database again; before the folder
    // is let go, so no next start opens it meanwhile.
    tarnu::closeDatabaseAtExit();
    return status;
}
