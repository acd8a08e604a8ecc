#pragma once

#include "core/logging.h"

#include <QDebug>
#include <QString>

#include <exception>
#include <utility>

namespace tarnu {

// The data-access error convention: the whole body of a public operation is
// guarded; a failure is logged as "[<Dao>.<operation>] Failed: <error>" and
// thrown on unchanged.
template<typename Body> auto daoGuard(const char *tag, Body &&body) -> decltype(body())
{
    try {
        return std::forward<Body>(body)();
    } catch (const std::exception &error) {
        qCWarning(lcDatabase).noquote()
            << QStringLiteral("[%1] Failed: %2").arg(QLatin1String(tag), QString::fromUtf8(error.what()));
        throw;
    }
}

} // namespace tarnu
