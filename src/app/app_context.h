#pragma once

#include "app/router/app_router.h"
#include "app/shell/app_shell_controller.h"
#include "app/shell/window_placement.h"
#include "app/startup/cross_client_app_state.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace tarnu {

// What the app's QML reaches of the running application; in QML the singleton
// `AppContext` of the module Tarnu.App. Owned by the composition, which makes it the
// process-wide instance the engine hands out.
class AppContext : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(AppContext)
    QML_SINGLETON
    Q_PROPERTY(tarnu::CrossClientAppState *state READ state CONSTANT)
    Q_PROPERTY(tarnu::AppRouter *router READ router CONSTANT)
    Q_PROPERTY(tarnu::AppShellController *shell READ shell CONSTANT)
    Q_PROPERTY(tarnu::WindowPlacement *placement READ placement CONSTANT)
    Q_PROPERTY(double textScale READ textScale NOTIFY textScaleChanged)

public:
    AppContext(CrossClientAppState *state, AppRouter *router, AppShellController *shell, QObject *parent = nullptr);

    CrossClientAppState *state() const { return m_state; }
    AppRouter *router() const { return m_router; }
    AppShellController *shell() const { return m_shell; }
    WindowPlacement *placement() const { return m_placement; }
    double textScale() const { return m_textScale; }
    void setTextScale(double scale);

    // The shell's first frame: the background tasks start from here.
    Q_INVOKABLE void shellShown();
    // The qrc URL of a screen of the module (its QML type name), or empty while the
    // module has no file of that name.
    Q_INVOKABLE static QString screenUrl(const QString &screen);

    static AppContext *instance();
    static void setInstance(AppContext *context);
    // The engine's singleton: the process-wide instance, which must be set first.
    static AppContext *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

Q_SIGNALS:
    void textScaleChanged();
    void shellReady();

private:
    CrossClientAppState *m_state;
    AppRouter *m_router;
    AppShellController *m_shell;
    WindowPlacement *m_placement;
    double m_textScale = 1.0;
};

} // namespace tarnu
