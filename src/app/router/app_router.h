#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace tarnu {

// What a route's builder does with the navigation's extra argument.
enum class RouteExtra {
    none,            // ignored
    recordOrNothing, // a record of the screen's type, or nothing
    record,          // a record, required (routes that serve no screen)
    planId,          // an integer, required
    optionalMap,     // a map with text keys, else the screen without arguments
    requiredMap,     // a map with the listed keys, required
    mode,            // a DeviceMigrationMode
    title,           // a text, required (the placeholder's title)
};

struct RouteDefinition
{
    QString fullPath;
    QString segment;
    QString name;
    // The screen the route builds (its QML type), or empty for routes that serve no screen.
    QString screen;
    RouteExtra extra = RouteExtra::none;
    int branch = 0;
};

// The route table: six branches, one per main tab, each with its own navigation
// stack; every screen has a fixed path and a unique name. Nothing navigates by path:
// the router answers the initial location and switches branches, remembering where
// each branch was left.
class AppRouter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int currentBranch READ currentBranch NOTIFY currentBranchChanged)

public:
    static constexpr int branchCount = 6;

    explicit AppRouter(const QString &platformDefaultRoute = QStringLiteral("/"), QObject *parent = nullptr);

    static const QList<RouteDefinition> &routes();
    static std::optional<RouteDefinition> routeByName(const QString &name);
    static std::optional<RouteDefinition> routeByPath(const QString &fullPath);
    // The root path of a branch ("/decision", "/plan", …).
    static QString branchRootPath(int branch);
    // The branch a location belongs to, or -1.
    static int branchOfLocation(const QString &location);

    QString initialLocation() const { return m_initialLocation; }
    QString location() const { return m_location; }
    int currentBranch() const { return m_currentBranch; }
    // Whether a branch's root screen has been built (it is built the first time it shows).
    bool branchBuilt(int branch) const;

    // Shows a branch as it was last left, or at its root when fromInitialLocation is set
    // or nothing was remembered for it yet.
    Q_INVOKABLE void goBranch(int branch, bool fromInitialLocation = false);
    // Records the location a branch's stack is at (the shell reports pushes and pops).
    Q_INVOKABLE void setBranchLocation(int branch, const QString &location);
    Q_INVOKABLE QString rootPathOf(int branch) const { return branchRootPath(branch); }

    // Shows the named route's screen (above its parents' screens) on its branch, which
    // returns to its root first; the properties go to that screen. False for an unknown
    // route or one that serves no screen.
    bool openRoute(const QString &name, const QVariantMap &properties = {});
    // The branch's stack takes the request once: {"screens": [QML types from the root
    // down], "properties": {...}}, or an empty map.
    Q_INVOKABLE QVariantMap takeOpenRequest(int branch);

Q_SIGNALS:
    void currentBranchChanged();
    // The branch's stack should return to its root.
    void branchResetToRoot(int branch);
    // A request waits for the branch's stack (takeOpenRequest).
    void routeOpenRequested(int branch);

private:
    QString m_initialLocation;
    QString m_location;
    int m_currentBranch = 0;
    QStringList m_branchLocations; // empty: nothing remembered
    QList<bool> m_built;
    QHash<int, QVariantMap> m_openRequests;
};

} // namespace tarnu
