#pragma once

namespace tarnu {

class AppDatabase;

// The tables, indexes, full-text index and triggers of the database, one routine per
// table group, and the upgrade and repair steps run when a file is opened. Every
// creation statement is idempotent (IF NOT EXISTS).
class DatabaseSchema
{
public:
    static constexpr int version = 8;

    static void onCreate(AppDatabase &db);
    static void onUpgrade(AppDatabase &db, int oldVersion);
    static void onOpen(AppDatabase &db);

    static void createHistoryAndPlanTables(AppDatabase &db);
    static void createPlanListFiguresTable(AppDatabase &db);
    static void createSavingsPlanTables(AppDatabase &db);
    static void createPreferencesTable(AppDatabase &db);
    static void createRemindersTable(AppDatabase &db);
    static void createPlanReminderTables(AppDatabase &db);
    static void createNoteTables(AppDatabase &db);
    static void createNoteActiveIndex(AppDatabase &db);
    static void createNoteFtsTable(AppDatabase &db);
    static void createNoteFtsTriggers(AppDatabase &db);
    static void createAccountingTables(AppDatabase &db);
    static void createAccountingIndexes(AppDatabase &db);
    static void createBillTotalsIndex(AppDatabase &db);
    static void createScheduledAccountingTables(AppDatabase &db);
    static void createAITables(AppDatabase &db);
    static void createAIModelConfigsTable(AppDatabase &db);
    static void createTrainingTables(AppDatabase &db);

    static void migrateScheduledBillRulesRemoveRedundantColumns(AppDatabase &db);
    static void migrateAIMessagesAddMessageJson(AppDatabase &db);
    static void migrateAIMessagesAddTurnId(AppDatabase &db);
    static void migrateAIModelConfigs(AppDatabase &db);
    // Versions 4 to 8: the notes' index over plain text in character pairs, rebuilt
    // (since 5 it keeps that plain text itself, which search cuts its snippets from;
    // since 6 that text reads escapes and character references as their characters;
    // since 8 its tokens read the marks left in it, and white space runs, as one space).
    static void migrateNoteFtsToPlainTextBigrams(AppDatabase &db);
    // Version 4: the plan list's figures, computed for every stored plan.
    static void migratePlanListFigures(AppDatabase &db);
    // Version 4: the covering index of bill sums and groupings.
    static void migrateBillRecordsTotalsIndex(AppDatabase &db);

private:
    // Full-text index and triggers; a SQLite without FTS5 leaves notes working without them.
    // When the index is new over existing notes it is filled with them.
    static void createNoteFtsGuarded(AppDatabase &db, bool fill);
    static bool hasColumn(AppDatabase &db, const char *table, const char *column);
};

} // namespace tarnu
