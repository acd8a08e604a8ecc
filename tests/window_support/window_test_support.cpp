#include "window_test_support.h"

#include <QDebug>
#include <QQmlContext>
#include <QQmlExpression>

namespace tarnu::test {

QQuickItem *findStack(QQuickItem *item, int branch)
{
    if (!item)
        return nullptr;
    if (item->property("branch").isValid() && item->property("branch").toInt() == branch &&
        item->metaObject()->indexOfMethod("pushPage(QVariant,QVariant)") >= 0)
        return item;
    for (auto *child : item->childItems()) {
        if (auto *found = findStack(child, branch))
            return found;
    }
    return nullptr;
}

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

QVariant evaluate(QObject *scope, const QString &script)
{
    QQmlExpression expression(qmlContext(scope), scope, script);
    const QVariant value = expression.evaluate();
    if (expression.hasError())
        qWarning() << "evaluate:" << expression.error().toString();
    return value;
}

} // namespace tarnu::test
