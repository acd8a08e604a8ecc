#pragma once

#include <QList>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tarnu {

// Where the main window opens: where it was left when that is still on a screen, else at
// its preferred size (clipped to the screen's free area) in the middle of the primary
// screen. The minimum size is the narrowest layout's, clipped to the screen the same
// way, so a small screen can always show the whole window.
class WindowPlacement : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the composition")
    Q_PROPERTY(QRect geometry READ geometry CONSTANT)
    Q_PROPERTY(QSize minimumSize READ minimumSize CONSTANT)

public:
    static constexpr QSize preferredSize{1280, 820};
    // Every screen lays out at this size.
    static constexpr QSize smallestLayout{800, 600};
    static inline const QString settingsKey = QStringLiteral("window/geometry");

    struct Placement
    {
        QRect geometry;
        QSize minimum;
        friend bool operator==(const Placement &, const Placement &) = default;
    };

    // screens: every screen's available geometry, the primary one first.
    static Placement place(QSize preferred, QSize smallest, const QList<QRect> &screens,
                           const std::optional<QRect> &remembered);

    // Reads the screens and the remembered geometry.
    explicit WindowPlacement(QObject *parent = nullptr);

    QRect geometry() const { return m_placement.geometry; }
    QSize minimumSize() const { return m_placement.minimum; }

    // Kept for the next start.
    Q_INVOKABLE void remember(const QRect &geometry) const;

    // The settings file (in the app's configuration folder, which tests redirect).
    static QString settingsPath();

private:
    Placement m_placement;
};

} // namespace tarnu
