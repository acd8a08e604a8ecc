/*
 * Candidate n is the name for n ≤ 0, the unnumbered suffix for 1 and the numbered suffix from 2;
 * resolve returns the first untaken candidate.
 */
#include "domain/restore_naming.h"

namespace tarnu {

QString RestoreNaming::candidate(const QString &name, int n)
{
    if (n <= 0)
        return name;
    if (n == 1)
        return name + QStringLiteral("(恢复)");
    return name + QStringLiteral("(恢复%1)").arg(n);
}

QString RestoreNaming::resolve(const QString &name, const std::function<bool(const QString &)> &isTaken)
{
    int n = 0;
    QString current = candidate(name, n);
    while (isTaken(current))
        current = candidate(name, ++n);
    return current;
}

} // namespace tarnu
