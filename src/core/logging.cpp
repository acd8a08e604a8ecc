/*
 * Defines the per-layer logging categories the header declares. Each name is what QT_LOGGING_RULES
 * matches against, so renaming one changes which rules apply to it.
 */
#include "core/logging.h"

Q_LOGGING_CATEGORY(lcCore, "tarnu.core")
Q_LOGGING_CATEGORY(lcDatabase, "tarnu.database")
Q_LOGGING_CATEGORY(lcDomain, "tarnu.domain")
Q_LOGGING_CATEGORY(lcNotification, "tarnu.notification")
Q_LOGGING_CATEGORY(lcScheduled, "tarnu.scheduled")
Q_LOGGING_CATEGORY(lcMigration, "tarnu.migration")
Q_LOGGING_CATEGORY(lcPlatform, "tarnu.platform")
Q_LOGGING_CATEGORY(lcAi, "tarnu.ai")
Q_LOGGING_CATEGORY(lcUi, "tarnu.ui")
Q_LOGGING_CATEGORY(lcApp, "tarnu.app")
