#include "database/note_search_index.h"

#include "core/text/note_plain_text.h"
#include "core/utils/large_buffers.h"

#include <QByteArray>
#include <QStringEncoder>

#include <cstring>
#include <limits>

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
    const QString plain = NotePlainText::fromMarkdown(LargeBuffers::fromUtf8(QByteArrayView(text, bytes)));
    // Written straight into a buffer SQLite takes over, so a long note is not copied
    // once more. Text read from UTF-8 holds no lone surrogate, so these are the bytes
    // toUtf8() would give.
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    const qsizetype room = encoder.requiredSpace(plain.size()) + 1;
    auto *utf8 = static_cast<char *>(sqlite3_malloc64(sqlite3_uint64(room)));
    if (!utf8) {
        sqlite3_result_error_nomem(context);
        return;
    }
    const qsizetype size = encoder.appendToBuffer(utf8, plain) - utf8;
    utf8[size] = '\0';
    // What the bound left over goes back (a large buffer shrinks in place).
    if (room - size > 4096) {
        if (auto *smaller = static_cast<char *>(sqlite3_realloc64(utf8, sqlite3_uint64(size + 1))))
            utf8 = smaller;
    }
    // With its terminating zero known, the index reads the text without copying it to
    // add one; a text holding a zero of its own is given by its length.
    if (size < std::numeric_limits<int>::max() && std::memchr(utf8, 0, size_t(size)) == nullptr)
        sqlite3_result_text(context, utf8, -1, sqlite3_free);
    else
        sqlite3_result_text64(context, utf8, sqlite3_uint64(size), sqlite3_free, SQLITE_UTF8);
}

// One code unit in UTF-8's byte patterns, surrogates included (a token is bytes, not
// text); U+0000 takes two bytes so that no token holds a zero byte. Answers the bytes
// written, at most three.
int encodeUnit(char *out, char16_t u)
{
    if (u != 0 && u < 0x80) {
        out[0] = char(u);
        return 1;
    }
    if (u < 0x800) {
        out[0] = char(0xC0 | (u >> 6));
        out[1] = char(0x80 | (u & 0x3F));
        return 2;
    }
    out[0] = char(0xE0 | (u >> 12));
    out[1] = char(0x80 | ((u >> 6) & 0x3F));
    out[2] = char(0x80 | (u & 0x3F));
    return 3;
}

// FTS5 wants an object per tokenizer instance; the tokenizer has no state.
int fts5Tokenizer;

int createTokenizer(void *, const char **, int, Fts5Tokenizer **out)
{
    *out = reinterpret_cast<Fts5Tokenizer *>(&fts5Tokenizer);
    return SQLITE_OK;
}

void deleteTokenizer(Fts5Tokenizer *) {}

using TokenCallback = int (*)(void *, int, const char *, int, int, int);

// Sends the tokens of a lower-cased text handed over a piece at a time, read as search
// reads it (NotePlainText::searchText, so token positions count its code units): each
// unit with the one after it, and the last unit alone. A unit alone beside every pair
// would answer one-unit queries directly, but doubles the index and what a long note
// costs to write; a prefix query over the pairs finds the same places.
class DocumentTokens
{
public:
    DocumentTokens(void *context, TokenCallback xToken, int bytes)
        : m_context(context)
        , m_xToken(xToken)
        , m_bytes(bytes)
    {}

    int add(QStringView lowered)
    {
        for (const QChar c : lowered) {
            const char16_t unit = c.unicode();
            if (NotePlainText::readsAsSpace(unit)) {
                m_pendingSpace = m_hasPrevious;
                continue;
            }
            if (m_pendingSpace) {
                m_pendingSpace = false;
                if (const int rc = addUnit(u' '); rc != SQLITE_OK)
                    return rc;
            }
            if (const int rc = addUnit(unit); rc != SQLITE_OK)
                return rc;
        }
        return SQLITE_OK;
    }

    int finish()
    {
        if (!m_hasPrevious)
            return SQLITE_OK;
        char token[3];
        return m_xToken(m_context, 0, token, encodeUnit(token, m_previous), 0, m_bytes);
    }

private:
    int addUnit(char16_t unit)
    {
        if (m_hasPrevious) {
            char token[6];
            const int first = encodeUnit(token, m_previous);
            const int both = first + encodeUnit(token + first, unit);
            // Offsets are only read by highlighting functions, which search does not
            // use: every token spans the whole text.
            if (const int rc = m_xToken(m_context, 0, token, both, 0, m_bytes); rc != SQLITE_OK)
                return rc;
        }
        m_previous = unit;
        m_hasPrevious = true;
        return SQLITE_OK;
    }

    void *m_context;
    TokenCallback m_xToken;
    int m_bytes;
    char16_t m_previous = 0;
    bool m_hasPrevious = false;
    // A run of characters that read as a space, to be one space if a character follows.
    bool m_pendingSpace = false;
};

// The end of the first character at or after `from` that the text may be cut after
// (NotePlainText::isCaseBreak), read from well-formed UTF-8; the end of the text when
// there is none.
int pieceEnd(const unsigned char *s, int bytes, int from)
{
    static constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    int i = from;
    while (i < bytes && (s[i] & 0xC0) == 0x80)
        ++i;
    while (i < bytes) {
        const unsigned char lead = s[i];
        int length = 1;
        char32_t codePoint = lead;
        if ((lead & 0xE0) == 0xC0) {
            length = 2;
            codePoint = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            codePoint = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            codePoint = lead & 0x07;
        } else if (lead >= 0x80) {
            ++i;
            continue;
        }
        bool wellFormed = length <= bytes - i;
        for (int k = 1; wellFormed && k < length; ++k) {
            wellFormed = (s[i + k] & 0xC0) == 0x80;
            codePoint = (codePoint << 6) | (s[i + k] & 0x3F);
        }
        wellFormed = wellFormed && codePoint >= least[length] && codePoint <= 0x10FFFF &&
                     (codePoint < 0xD800 || codePoint > 0xDFFF);
        if (!wellFormed) {
            ++i;
            continue;
        }
        i += length;
        if (NotePlainText::isCaseBreak(codePoint))
            return i;
    }
    return bytes;
}

int tokenize(Fts5Tokenizer *, void *context, int flags, const char *text, int bytes, TokenCallback xToken)
{
    if (bytes <= 0)
        return SQLITE_OK;
    if ((flags & FTS5_TOKENIZE_QUERY) != 0) {
        const QString lowered = NotePlainText::searchText(NotePlainText::toLower(QString::fromUtf8(text, bytes)));
        const auto *units = reinterpret_cast<const char16_t *>(lowered.constData());
        const qsizetype length = lowered.size();
        char token[6];
        if (length == 0)
            return SQLITE_OK;
        if (length == 1)
            return xToken(context, 0, token, encodeUnit(token, units[0]), 0, bytes);
        for (qsizetype i = 0; i + 1 < length; ++i) {
            const int first = encodeUnit(token, units[i]);
            if (const int rc = xToken(context, 0, token, first + encodeUnit(token + first, units[i + 1]), 0, bytes);
                rc != SQLITE_OK)
                return rc;
        }
        return SQLITE_OK;
    }
    // A note's text is decoded and lower-cased a piece at a time, cut where that
    // changes nothing: a long note is not held twice more in UTF-16 beside its UTF-8.
    constexpr int pieceBytes = 64 * 1024;
    const auto *s = reinterpret_cast<const unsigned char *>(text);
    DocumentTokens tokens(context, xToken, bytes);
    for (int from = 0; from < bytes;) {
        const int to = from + pieceBytes >= bytes ? bytes : pieceEnd(s, bytes, from + pieceBytes);
        const QString lowered = NotePlainText::toLower(LargeBuffers::fromUtf8(QByteArrayView(text + from, to - from)));
        if (const int rc = tokens.add(lowered); rc != SQLITE_OK)
            return rc;
        from = to;
    }
    return tokens.finish();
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

// Reads a column of the current row; false after setting the error.
bool columnText(const Fts5ExtensionApi *api, Fts5Context *fts, sqlite3_context *context, int column, QString *text)
{
    const char *utf8 = nullptr;
    int bytes = 0;
    if (const int rc = api->xColumnText(fts, column, &utf8, &bytes); rc != SQLITE_OK) {
        sqlite3_result_error_code(context, rc);
        return false;
    }
    *text = LargeBuffers::fromUtf8(QByteArrayView(utf8, bytes));
    return true;
}

// The title as it is, lower-cased, holds the query as typed: the index found the row
// by the title read as search reads it, which a title without the query's marks also
// passes ("C" for "c#"). A NULL query is one without characters that read as a space,
// which the title holds exactly when its search text does.
void titleHit(const Fts5ExtensionApi *api, Fts5Context *fts, sqlite3_context *context, int argc, sqlite3_value **argv)
{
    if (argc != 1) {
        sqlite3_result_error(context, "note_title_hit takes the lower-cased query", -1);
        return;
    }
    const bool found = firstInstance(api, fts, titleColumn) >= 0;
    if (!found || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_int(context, found ? 1 : 0);
        return;
    }
    QString title;
    if (!columnText(api, fts, context, titleColumn, &title))
        return;
    const auto *query = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    const QString lowered = QString::fromUtf8(query, sqlite3_value_bytes(argv[0]));
    sqlite3_result_int(context, NotePlainText::toLower(title).contains(lowered) ? 1 : 0);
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
    QString plain;
    if (!columnText(api, fts, context, contentColumn, &plain))
        return;
    // The position counts the search text of the lower-cased plain text; where the
    // plain text kept marks before the match's end, the match is found again in the
    // lower-cased text (lower-casing only ever lengthens a text, so the plain text's
    // stretch up to there covers the lower-cased one's).
    const qsizetype length = sqlite3_value_int64(argv[0]);
    const auto [start, span] = NotePlainText::isSearchText(QStringView(plain).left(position + length))
                                   ? std::pair<qsizetype, qsizetype>(position, length)
                                   : NotePlainText::textSpan(NotePlainText::toLower(plain), position, length);
    // UTF-16 code units as they are: a cut may split a surrogate pair, which text in
    // UTF-8 could not carry.
    const QString cut = NotePlainText::snippetAroundMatch(plain, start, span);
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

QString NoteSearchIndex::matchExpression(const QString &searchQuery)
{
    QString quoted = searchQuery;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    // One unit is its own token only at a text's end; elsewhere it opens a pair.
    const QLatin1StringView prefix = searchQuery.size() == 1 ? QLatin1StringView("*") : QLatin1StringView();
    return QLatin1Char('"') + quoted + QLatin1Char('"') + prefix;
}

} // namespace tarnu
