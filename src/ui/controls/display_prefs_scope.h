#pragma once

#include "core/models/display_prefs.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace tarnu {

// Carries the one font-size record to every screen; in QML the singleton
// `DisplayPrefsScope`. Texts scale by `textScale`: small 0.9, standard 1.0, large 1.15.
// A change of level notifies once, and every binding on the scale redraws.
class DisplayPrefsScope : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString fontSize READ fontSizeName NOTIFY changed)
    Q_PROPERTY(double textScale READ textScale NOTIFY changed)

public:
    // Follows `prefs`, which must outlive the scope.
    explicit DisplayPrefsScope(DisplayPrefs *prefs, QObject *parent = nullptr);

    DisplayPrefs *prefs() const { return m_prefs; }
    QString fontSizeName() const;
    double textScale() const;

    // The text scale of a level, and of a stored level name (any other name is standard).
    static double textScaleOf(FontSizeLevel level);
    Q_INVOKABLE static double textScaleOfName(const QString &name);

    // The process-wide scope; none outside a running application.
    static DisplayPrefsScope *instance();
    static void setInstance(DisplayPrefsScope *scope);
    // The record of the process-wide scope, or none (the screens then only store).
    static DisplayPrefs *maybePrefs();
    static DisplayPrefsScope *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

signals:
    void changed();

private:
    QPointer<DisplayPrefs> m_prefs;
};

} // namespace tarnu
