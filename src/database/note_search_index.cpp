#include "database/note_search_index.h"

#include "core/text/note_plain_text.h"

#include <QByteArray>

#include <sqlite3.h>

namespace tarnu {

namespace {

void notePlainText(sqlite3_context *context, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    const int bytes = sqlite3_value_bytes(argv[0]);
    const QByteArray plain = NotePlainText::fromMarkdown(QString::fromUtf8(text, bytes)).toUtf8();
    sqlite3_result_text(context, plain.constData(), int(plain.size()), SQLITE_TRANSIENT);
}

// One code unit in UTF-8's byte patterns, surrogates included (a token is bytes, not
// text); U+0000 takes two bytes so that no token holds a zero byte.
void appendUnit(QByteArray &token, char16_t u)
{
    if (u != 0 && u < 0x80) {
        token.append(char(u));
    } else if (u < 0x800) {
        token.append(char(0xC0 | (u >> 6)));
        token.append(char(0x80 | (u & 0x3F)));
    } else {
        token.append(char(0xE0 | (u >> 12)));
        token.append(char(0x80 | ((u >> 6) & 0x3F)));
        token.append(char(0x80 | (u & 0x3F)));
    }
}

// FTS5 wants an object per tokenizer instance; the tokenizer has no state.
int fts5Tokenizer;

int createTokenizer(void *, const char **, int, Fts5Tokenizer **out)
{
    *out = reinterpret_cast<Fts5Tokenizer *>(&fts5Tokenizer);
    return SQLITE_OK;
}

void deleteTokenizer(Fts5Tokenizer *) {}

int tokenize(Fts5Tokenizer *, void *context, int flags, const char *text, int bytes,
             int (*xToken)(void *, int, const char *, int, int, int))
{
    if (bytes <= 0)
        return SQLITE_OK;
    const QString lowered = NotePlainText::toLower(QString::fromUtf8(text, bytes));
    const auto *units = reinterpret_cast<const char16_t *>(lowered.constData());
    const qsizetype length = lowered.size();
    QByteArray token;
    // Offsets are only read by highlighting functions, which search does not use: every
    // token spans the whole text.
    auto send = [&](qsizetype from, qsizetype count, int tokenFlags) {
        token.clear();
        for (qsizetype i = from; i < from + count; ++i)
            appendUnit(token, units[i]);
        return xToken(context, tokenFlags, token.constData(), int(token.size()), 0, bytes);
    };
    if ((flags & FTS5_TOKENIZE_QUERY) != 0) {
        if (length == 1)
            return send(0, 1, 0);
        for (qsizetype i = 0; i + 1 < length; ++i) {
            if (const int rc = send(i, 2, 0); rc != SQLITE_OK)
                return rc;
        }
        return SQLITE_OK;
    }
    for (qsizetype i = 0; i < length; ++i) {
        if (i + 1 < length) {
            if (const int rc = send(i, 2, 0); rc != SQLITE_OK)
                return rc;
            if (const int rc = send(i, 1, FTS5_TOKEN_COLOCATED); rc != SQLITE_OK)
                return rc;
        } else if (const int rc = send(i, 1, 0); rc != SQLITE_OK) {
            return rc;
        }
    }
    return SQLITE_OK;
}

// The columns of note_fts.
constexpr int titleColumn = 0;
constexpr int contentColumn = 1;

// The first token position of the query's phrase in the column, or -1.
int firstInstance(const Fts5ExtensionApi *api, Fts5Context *fts, int column)
{
    int count = 0;
    if (api->xInstCount(fts, &count) != SQLITE_OK)
        return -1;
    int first = -1;
    for (int i = 0; i < count; ++i) {
        int phrase = 0;
        int instanceColumn = 0;
        int offset = 0;
        if (api->xInst(fts, i, &phrase, &instanceColumn, &offset) != SQLITE_OK)
            return -1;
        if (instanceColumn == column && (first < 0 || offset < first))
            first = offset;
    }
    return first;
}

void titleHit(const Fts5ExtensionApi *api, Fts5Context *fts, sqlite3_context *context, int, sqlite3_value **)
{
    sqlite3_result_int(context, firstInstance(api, fts, titleColumn) >= 0 ? 1 : 0);
}

void snippet(const Fts5ExtensionApi *api, Fts5Context *fts, sqlite3_context *context, int argc, sqlite3_value **argv)
{
    if (argc != 1) {
        sqlite3_result_error(context, "note_snippet takes the query's length", -1);
        return;
    }
    const int position = firstInstance(api, fts, contentColumn);
    if (position < 0) {
        sqlite3_result_null(context);
        return;
    }
    const char *text = nullptr;
    int bytes = 0;
    if (const int rc = api->xColumnText(fts, contentColumn, &text, &bytes); rc != SQLITE_OK) {
        sqlite3_result_error_code(context, rc);
        return;
    }
    // UTF-16 code units as they are: a cut may split a surrogate pair, which text in
    // UTF-8 could not carry.
    const QString cut =
        NotePlainText::snippetAroundMatch(QString::fromUtf8(text, bytes), position, sqlite3_value_int64(argv[0]));
    sqlite3_result_blob64(context, cut.utf16(), sqlite3_uint64(cut.size()) * sizeof(char16_t), SQLITE_TRANSIENT);
}

fts5_api *fts5Of(sqlite3 *db)
{
    fts5_api *api = nullptr;
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &stmt, nullptr) == SQLITE_OK) {
        sqlite3_bind_pointer(stmt, 1, static_cast<void *>(&api), "fts5_api_ptr", nullptr);
        sqlite3_step(stmt);
    }
    sqlite3_finalize(stmt);
    return api;
}

} // namespace

void NoteSearchIndex::registerOn(sqlite3 *db)
{
    sqlite3_create_function_v2(db, "note_plain_text", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                               &notePlainText, nullptr, nullptr, nullptr);
    if (fts5_api *api = fts5Of(db)) {
        static fts5_tokenizer tokenizer{&createTokenizer, &deleteTokenizer, &tokenize};
        api->xCreateTokenizer(api, tokenizerName, nullptr, &tokenizer, nullptr);
        api->xCreateFunction(api, "note_title_hit", nullptr, &titleHit, nullptr);
        api->xCreateFunction(api, "note_snippet", nullptr, &snippet, nullptr);
    }
}

QString NoteSearchIndex::matchExpression(const QString &loweredQuery)
{
    QString quoted = loweredQuery;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace tarnu
