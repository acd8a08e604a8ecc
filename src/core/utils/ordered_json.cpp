/*
 * Reads and writes JSON while keeping the order of object members. OrderedJsonReader is a pull
 * reader: each next() returns one token, a stack of frames tracks open objects and arrays, and a
 * string's bytes are checked as they are read but decoded only when text(), takeText() or keyIs()
 * needs them. buildValue() drives the reader recursively into OrderedJsonValue trees of
 * OrderedJsonObject and OrderedJsonArray, whose objects keep insertion order and gain a hash index
 * once they grow large. OrderedJsonWriter appends compact UTF-8 JSON and throws when calls come in
 * an order that cannot form one document.
 */
#include "core/utils/ordered_json.h"

#include "core/utils/large_buffers.h"

#include <QVariantList>
#include <QVariantMap>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace tarnu {

namespace {

// Deeper documents are refused rather than risking the stack on hostile input.
constexpr int maxDepth = 512;

// Shared by the double constructor of OrderedJsonValue and by formatDouble(), so no value tree and
// no written document holds a NaN or an infinity.
void requireFinite(double value)
{
    if (!std::isfinite(value))
        throw OrderedJsonError("NaN and infinity have no JSON form");
}

} // namespace

// --- OrderedJsonReader ------------------------------------------------------

OrderedJsonReader::OrderedJsonReader(QByteArrayView utf8)
    : m_text(utf8)
{
    // A byte order mark is skipped only at the very start; m_pos still counts from the first byte,
    // so error offsets are offsets into the given bytes.
    if (m_text.startsWith("\xEF\xBB\xBF"))
        m_pos = 3;
}

void OrderedJsonReader::fail(const char *what) const
{
    // The offset is m_pos, where reading stopped, in bytes from the start of the input including
    // any byte order mark.
    throw OrderedJsonError(
        QStringLiteral("invalid JSON at offset %1: %2").arg(m_pos).arg(QLatin1String(what)).toStdString());
}

void OrderedJsonReader::skipWhitespace()
{
    while (!atEnd()) {
        const char c = m_text.at(m_pos);
        // Only the four whitespace characters JSON allows are skipped; a form feed or a
        // non-breaking space is left for the next token to reject.
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            return;
        ++m_pos;
    }
}

OrderedJsonReader::Token OrderedJsonReader::next()
{
    // Once the top-level value is complete, the only token left is End, and only if nothing but
    // whitespace follows.
    if (m_done) {
        skipWhitespace();
        if (!atEnd())
            fail("unexpected text after the document");
        return m_token = Token::End;
    }
    if (m_stack.isEmpty()) {
        skipWhitespace();
        return readValue();
    }
    Frame &frame = m_stack.last();
    // A Key token came last, with its colon already consumed, so this call reads the member's
    // value.
    if (frame.afterKey) {
        frame.afterKey = false;
        skipWhitespace();
        return readValue();
    }
    skipWhitespace();
    const bool isObject = frame.isObject;
    // A closing bracket is taken right after the opening one or after a value, so empty containers
    // pass; popping the last frame finishes the document.
    if (peek() == (isObject ? '}' : ']')) {
        ++m_pos;
        m_stack.removeLast();
        m_done = m_stack.isEmpty();
        return m_token = isObject ? Token::EndObject : Token::EndArray;
    }
    // Every element after the first needs a comma, and no closing bracket may follow it: "[1,]"
    // fails in readValue and {"a":1,} fails on the missing member name.
    if (!frame.first) {
        if (peek() != ',')
            fail(isObject ? "expected ',' or '}'" : "expected ',' or ']'");
        ++m_pos;
        skipWhitespace();
    }
    frame.first = false;
    if (!isObject)
        return readValue();
    if (peek() != '"')
        fail("expected a member name");
    // Member names are decoded at once (readString with true); string values only when asked for.
    readString(true);
    skipWhitespace();
    if (peek() != ':')
        fail("expected ':'");
    ++m_pos;
    // The member's value is read by the following next() call, through the afterKey branch.
    frame.afterKey = true;
    return m_token = Token::Key;
}

void OrderedJsonReader::skipValue()
{
    // Consumes one whole value, nested containers included; an End or closing token here means no
    // value is left at this position.
    const Token token = next();
    if (token == Token::End || token == Token::EndObject || token == Token::EndArray)
        fail("no value to skip");
    skipRestOf(token);
}

void OrderedJsonReader::skipRestOf(Token current)
{
    // Only a container has a rest to skip; its Begin token is already consumed, so depth starts at
    // 1 and reaches 0 on the matching end token.
    if (current != Token::BeginObject && current != Token::BeginArray)
        return;
    int depth = 1;
    while (depth > 0) {
        switch (next()) {
        case Token::BeginObject:
        case Token::BeginArray:
            ++depth;
            break;
        case Token::EndObject:
        case Token::EndArray:
            --depth;
            break;
        case Token::End:
            fail("no value to skip");
        default:
            break;
        }
    }
}

QString OrderedJsonReader::text()
{
    // Neither decoded nor pending means the string was plain ASCII without escapes, so converting
    // the raw bytes as Latin-1 is exact; the result is cached for later calls.
    if (m_pending)
        decodePending();
    if (!m_decoded) {
        m_string = QString::fromLatin1(m_raw);
        m_decoded = true;
    }
    return m_string;
}

QString OrderedJsonReader::takeText()
{
    if (m_pending)
        decodePending();
    // When decoded, the cached string is moved out and the raw bytes forgotten, so a later call
    // gives an empty text; buildValue takes string values this way to avoid a copy.
    if (!m_decoded)
        return QString::fromLatin1(m_raw);
    m_decoded = false;
    m_raw = {};
    return std::exchange(m_string, QString());
}

bool OrderedJsonReader::keyIs(QLatin1StringView name) const
{
    if (m_pending)
        decodePending();
    if (m_decoded)
        return m_string == name;
    // Undecoded raw bytes are ASCII here, so a byte comparison with the Latin-1 name is exact.
    return m_raw == QByteArrayView(name.data(), name.size());
}

bool OrderedJsonReader::keyIs(QStringView name) const
{
    if (m_pending)
        decodePending();
    if (m_decoded)
        return m_string == name;
    // Undecoded means plain ASCII, where Latin-1 and UTF-16 agree.
    return name == QLatin1StringView(m_raw.data(), m_raw.size());
}

void OrderedJsonReader::expectLiteral(QByteArrayView literal)
{
    // Only the literal's own bytes are checked; a letter right after it, as in truex, is rejected
    // by the next token read.
    if (m_text.sliced(m_pos).startsWith(literal))
        m_pos += literal.size();
    else
        fail("unknown literal");
}

OrderedJsonReader::Token OrderedJsonReader::readValue()
{
    Token token = Token::Null;
    switch (peek()) {
    case '{':
    case '[':
        // Deeper documents are refused rather than risking the stack of a reader
        // that recurses on hostile input.
        if (m_stack.size() >= maxDepth)
            fail("nesting too deep");
        m_stack.append(Frame{peek() == '{'});
        ++m_pos;
        return m_token = m_stack.last().isObject ? Token::BeginObject : Token::BeginArray;
    case '"':
        readString(false);
        token = Token::String;
        break;
    case 't':
        expectLiteral("true");
        m_bool = true;
        token = Token::Bool;
        break;
    case 'f':
        expectLiteral("false");
        m_bool = false;
        token = Token::Bool;
        break;
    case 'n':
        expectLiteral("null");
        token = Token::Null;
        break;
    default:
        // A number starts with a minus or a digit; a leading plus or dot falls through to the
        // error.
        if (peek() == '-' || (peek() >= '0' && peek() <= '9')) {
            token = readNumber();
            break;
        }
        fail(atEnd() ? "unexpected end" : "unexpected character");
    }
    // An empty stack after a scalar means the scalar was the whole document, as in a document
    // holding only 42.
    m_done = m_stack.isEmpty();
    return m_token = token;
}

void OrderedJsonReader::readString(bool isKey)
{
    ++m_pos; // opening quote
    const qsizetype start = m_pos;
    bool ascii = true;
    // Both flags describe only this string and are reset before anything can fail.
    m_pending = false;
    m_wellFormed = true;
    // Plain ASCII without escapes, the common case, needs no decoding yet.
    for (;;) {
        if (atEnd())
            fail("unterminated string");
        const auto c = static_cast<unsigned char>(m_text.at(m_pos));
        if (c == '"' || c == '\\')
            break;
        if (c < 0x20)
            fail("control character in a string");
        // Stays true only while every byte seen is below 0x80.
        ascii = ascii && c < 0x80;
        ++m_pos;
    }
    // The fast path ends at a quote with only ASCII seen: m_raw then views the input directly and
    // needs no decoding, text() converting it as Latin-1.
    if (m_text.at(m_pos) == '"' && ascii) {
        m_raw = m_text.sliced(start, m_pos - start);
        m_decoded = false;
        ++m_pos;
        return;
    }

    // Checked here, in order, without being decoded: a reading that only checks a long
    // text (or skips it) does not build it. A run of bytes between escapes is checked
    // when the escape or the closing quote ends it.
    bool highBefore = false; // a \u high surrogate waiting for its low half
    // Starting at the string's beginning, the first run also covers the bytes the fast scan passed
    // over.
    qsizetype runStart = start;
    auto checkRun = [&](qsizetype to) {
        if (to == runStart)
            return;
        if (!m_text.sliced(runStart, to - runStart).isValidUtf8())
            fail("invalid UTF-8 in a string");
        m_wellFormed = m_wellFormed && !highBefore;
        highBefore = false;
    };
    auto hexDigit = [this](char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        fail("bad \\u escape");
    };
    for (;;) {
        if (atEnd())
            fail("unterminated string");
        const auto c = static_cast<unsigned char>(m_text.at(m_pos));
        if (c == '"') {
            checkRun(m_pos);
            ++m_pos;
            break;
        }
        if (c < 0x20)
            fail("control character in a string");
        if (c != '\\') {
            ++m_pos;
            continue;
        }
        checkRun(m_pos);
        ++m_pos;
        if (atEnd())
            fail("unterminated escape");
        const char e = m_text.at(m_pos++);
        char16_t unit = 0;
        switch (e) {
        case '"':
        case '\\':
        case '/':
        case 'b':
        case 'f':
        case 'n':
        case 'r':
        case 't':
            break;
        case 'u':
            // All four hex digits must be present before any is read.
            if (m_pos + 4 > m_text.size())
                fail("bad \\u escape");
            for (int i = 0; i < 4; ++i)
                unit = char16_t(unit * 16 + hexDigit(m_text.at(m_pos + i)));
            m_pos += 4;
            break;
        default:
            fail("unknown escape");
        }
        // A lone surrogate is kept as it is (the writer emits one for a QString that
        // holds one, and the text must come back unchanged); it is only noted here.
        const bool low = e == 'u' && QChar::isLowSurrogate(unit);
        // A low surrogate is well formed only right after a high one; any other escape only when
        // no high one is waiting.
        m_wellFormed = m_wellFormed && (low ? highBefore : !highBefore);
        highBefore = e == 'u' && QChar::isHighSurrogate(unit);
        // The next run of raw bytes starts after the escape.
        runStart = m_pos;
    }
    m_wellFormed = m_wellFormed && !highBefore;
    // m_raw excludes both quotes and still holds the escapes, which decodePending() resolves.
    m_raw = m_text.sliced(start, m_pos - 1 - start);
    m_decoded = false;
    m_pending = true;
    if (isKey)
        decodePending();
}

namespace {

// Whether any of the eight bytes is the byte b.
bool holdsByte(quint64 eight, unsigned char b)
{
    constexpr quint64 ones = 0x0101010101010101ULL;
    // XOR turns every byte equal to b into zero; the next expression is nonzero exactly when some
    // byte of x is zero, as for eight backslashes, where x is 0.
    const quint64 x = eight ^ (ones * b);
    return ((x - ones) & ~x & (ones * 0x80)) != 0;
}

} // namespace

void OrderedJsonReader::decodePending() const
{
    // Decoded in one pass into a buffer sized once: no escape and no UTF-8 sequence
    // gives more UTF-16 code units than it has bytes (growing the text as it was read
    // copied a large one over and over). The text was checked when it was read, so it
    // is decoded here without checking again; a byte order mark inside a string is a
    // character (U+FEFF) like any other.
    const QByteArrayView raw = m_raw;
    // raw.size() code units is the bound described above; the text is truncated to what was
    // written.
    QString out = LargeBuffers::uninitializedText(raw.size());
    auto *const first = reinterpret_cast<char16_t *>(out.data());
    char16_t *written = first;
    const auto *p = reinterpret_cast<const unsigned char *>(raw.data());
    const auto *const end = p + raw.size();
    auto hexDigit = [](unsigned char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        return (c | 0x20) - 'a' + 10;
    };
    while (p < end) {
        // ASCII without a backslash, eight bytes at a time.
        while (end - p >= 8) {
            quint64 eight;
            std::memcpy(&eight, p, sizeof eight);
            // A block with a byte at or above 0x80 or a backslash goes to the byte-wise path,
            // which restarts at p.
            if ((eight & 0x8080808080808080ULL) != 0 || holdsByte(eight, '\\'))
                break;
            for (int i = 0; i < 8; ++i)
                written[i] = p[i];
            written += 8;
            p += 8;
        }
        if (p == end)
            break;
        const unsigned char c = *p;
        // Escapes were validated when read, so both bytes are present; the length check only keeps
        // the pointer in range.
        if (c == '\\' && end - p >= 2) {
            const unsigned char e = p[1];
            p += 2;
            switch (e) {
            case 'b':
                *written++ = u'\b';
                break;
            case 'f':
                *written++ = u'\f';
                break;
            case 'n':
                *written++ = u'\n';
                break;
            case 'r':
                *written++ = u'\r';
                break;
            case 't':
                *written++ = u'\t';
                break;
            case 'u': {
                char16_t unit = 0;
                // hexDigit() relies on the digits being validated; or-ing 0x20 folds A to F onto a
                // to f.
                for (int i = 0; i < 4 && p < end; ++i)
                    unit = char16_t(unit * 16 + hexDigit(*p++));
                *written++ = unit;
                break;
            }
            default: // " \ /
                *written++ = e;
                break;
            }
        } else if (c < 0x80) {
            *written++ = c;
            ++p;
        } else if ((c & 0xE0) == 0xC0 && end - p >= 2) {
            *written++ = char16_t(((c & 0x1F) << 6) | (p[1] & 0x3F));
            p += 2;
        } else if ((c & 0xF0) == 0xE0 && end - p >= 3) {
            *written++ = char16_t(((c & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
            p += 3;
        } else if ((c & 0xF8) == 0xF0 && end - p >= 4) {
            // Four bytes give a code point above U+FFFF, written as two code units, still fewer
            // than its bytes: F0 9F 98 80 gives U+1F600, written D83D DE00.
            const char32_t codePoint =
                ((c & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
            *written++ = QChar::highSurrogate(codePoint);
            *written++ = QChar::lowSurrogate(codePoint);
            p += 4;
        } else {
            // Not reached for a checked text; kept safe all the same.
            *written++ = QChar::ReplacementCharacter;
            ++p;
        }
    }
    out.truncate(written - first);
    // What the bound left over is handed back (a large text's buffer shrinks in place).
    if (out.capacity() - out.size() > 64)
        out.squeeze();
    m_string = std::move(out);
    m_decoded = true;
    // m_raw is left as it is; clearing m_pending makes later calls use m_string.
    m_pending = false;
}

OrderedJsonReader::Token OrderedJsonReader::readNumber()
{
    const qsizetype start = m_pos;
    auto digits = [this] {
        const qsizetype from = m_pos;
        while (!atEnd() && peek() >= '0' && peek() <= '9')
            ++m_pos;
        return m_pos - from;
    };
    // Follows the JSON grammar: an optional minus, a single 0 or digits, an optional fraction and
    // an optional exponent with an optional sign, each needing at least one digit.
    if (peek() == '-')
        ++m_pos;
    // Reading stops after a leading 0, so 01 yields 0 and the 1 is rejected by the next token
    // read.
    if (peek() == '0')
        ++m_pos;
    else if (digits() == 0)
        fail("bad number");
    bool integral = true;
    if (peek() == '.') {
        integral = false;
        ++m_pos;
        if (digits() == 0)
            fail("bad number");
    }
    if (peek() == 'e' || peek() == 'E') {
        integral = false;
        ++m_pos;
        if (peek() == '+' || peek() == '-')
            ++m_pos;
        if (digits() == 0)
            fail("bad number");
    }
    const char *first = m_text.data() + start;
    const char *last = m_text.data() + m_pos;
    // Without fraction or exponent the text is tried as a qint64 first; -0 becomes the integer 0.
    if (integral) {
        const auto [ptr, ec] = std::from_chars(first, last, m_integer);
        if (ec == std::errc() && ptr == last)
            return Token::Integer;
        // Too large for 64 bits: read as a double, as other JSON readers do.
    }
    // An integer such as 12345678901234567890 that overflows qint64 arrives here too and becomes
    // the nearest double.
    const auto [ptr, ec] = std::from_chars(first, last, m_double);
    // Beyond the range of a double (1e400, 1e-400) there is no faithful value.
    if (ec == std::errc::result_out_of_range)
        fail("number out of range");
    if (ec != std::errc() || ptr != last)
        fail("bad number");
    return Token::Double;
}

namespace {

// Builds the value that starts with the given token, recursing into containers; the reader's depth
// limit bounds the recursion. A repeated member name replaces the earlier value at the earlier
// position, through OrderedJsonObject::insert().
OrderedJsonValue buildValue(OrderedJsonReader &reader, OrderedJsonReader::Token token)
{
    using Token = OrderedJsonReader::Token;
    switch (token) {
    case Token::BeginObject: {
        OrderedJsonObject object;
        while (reader.next() == Token::Key) {
            // The key is copied before next() reads the value, which overwrites the reader's
            // string state.
            const QString key = reader.text();
            object.insert(key, buildValue(reader, reader.next()));
        }
        return object;
    }
    case Token::BeginArray: {
        OrderedJsonArray array;
        for (Token element = reader.next(); element != Token::EndArray; element = reader.next())
            array.append(buildValue(reader, element));
        return array;
    }
    case Token::Null:
        return {};
    case Token::Bool:
        return reader.boolean();
    case Token::Integer:
        return reader.integer();
    case Token::Double:
        return reader.number();
    case Token::String:
        return reader.takeText();
    default:
        reader.fail("unexpected token");
    }
}

} // namespace

// --- OrderedJsonValue -------------------------------------------------------

OrderedJsonValue::OrderedJsonValue(bool value)
    : m_type(Type::Bool)
    , m_value(value)
{}

OrderedJsonValue::OrderedJsonValue(double value)
    : m_type(Type::Double)
    , m_value(value)
{
    // A NaN or infinity throws here, so no OrderedJsonValue holds one.
    requireFinite(value);
}

OrderedJsonValue::OrderedJsonValue(const QString &value)
    : m_type(Type::String)
    , m_value(value)
{}

OrderedJsonValue::OrderedJsonValue(QStringView value)
    : OrderedJsonValue(value.toString())
{}

OrderedJsonValue::OrderedJsonValue(QLatin1StringView value)
    : OrderedJsonValue(QString(value))
{}

OrderedJsonValue::OrderedJsonValue(const OrderedJsonArray &value)
    : m_type(Type::Array)
    , m_value(std::make_shared<const OrderedJsonArray>(value))
{}

OrderedJsonValue::OrderedJsonValue(const OrderedJsonObject &value)
    : m_type(Type::Object)
    , m_value(std::make_shared<const OrderedJsonObject>(value))
{}

bool OrderedJsonValue::toBool(bool defaultValue) const
{
    return isBool() ? std::get<bool>(m_value) : defaultValue;
}

qint64 OrderedJsonValue::toInteger(qint64 defaultValue) const
{
    return isInteger() ? std::get<qint64>(m_value) : defaultValue;
}

double OrderedJsonValue::toDouble(double defaultValue) const
{
    if (isDouble())
        return std::get<double>(m_value);
    // An integer is converted, rounding beyond 2^53: 9007199254740993 gives 9007199254740992.
    if (isInteger())
        return double(std::get<qint64>(m_value));
    return defaultValue;
}

QString OrderedJsonValue::toString(const QString &defaultValue) const
{
    return isString() ? std::get<QString>(m_value) : defaultValue;
}

OrderedJsonArray OrderedJsonValue::toArray() const
{
    // Anything but an array gives an empty one, so an empty array and a missing one look alike
    // here.
    return isArray() ? *std::get<std::shared_ptr<const OrderedJsonArray>>(m_value) : OrderedJsonArray();
}

OrderedJsonObject OrderedJsonValue::toObject() const
{
    return isObject() ? *std::get<std::shared_ptr<const OrderedJsonObject>>(m_value) : OrderedJsonObject();
}

QByteArray OrderedJsonValue::toJson() const
{
    OrderedJsonWriter writer;
    writer.value(*this);
    return writer.toJson();
}

OrderedJsonValue OrderedJsonValue::fromJson(QByteArrayView utf8)
{
    OrderedJsonReader reader(utf8);
    // Empty input fails in readValue with "unexpected end".
    OrderedJsonValue value = buildValue(reader, reader.next());
    reader.next(); // throws on trailing text
    return value;
}

bool OrderedJsonValue::operator==(const OrderedJsonValue &other) const
{
    // Types must match, so the integer 1 and the double 1.0 are not equal.
    if (m_type != other.m_type)
        return false;
    switch (m_type) {
    case Type::Array: {
        const auto &a = std::get<std::shared_ptr<const OrderedJsonArray>>(m_value);
        const auto &b = std::get<std::shared_ptr<const OrderedJsonArray>>(other.m_value);
        // Both sides sharing one container are equal without walking it; otherwise their contents
        // are compared.
        return a == b || *a == *b;
    }
    case Type::Object: {
        const auto &a = std::get<std::shared_ptr<const OrderedJsonObject>>(m_value);
        const auto &b = std::get<std::shared_ptr<const OrderedJsonObject>>(other.m_value);
        return a == b || *a == *b;
    }
    default:
        return m_value == other.m_value;
    }
}

// --- OrderedJsonObject ------------------------------------------------------

OrderedJsonObject::OrderedJsonObject(std::initializer_list<Member> members)
{
    // Built through insert(), so a repeated key keeps its first position and its last value.
    for (const auto &[key, value] : members)
        insert(key, value);
}

void OrderedJsonObject::insert(const QString &key, const OrderedJsonValue &value)
{
    // An existing key keeps its position; only its value is replaced.
    if (const qsizetype at = indexOf(key); at >= 0) {
        m_members[at].second = value;
        return;
    }
    m_members.append({key, value});
    // Once an index exists it is kept up to date on each append; it is first built when the member
    // count reaches indexFrom.
    if (!m_index.isEmpty())
        m_index.insert(key, m_members.size() - 1);
    else if (m_members.size() >= indexFrom)
        rebuildIndex();
}

void OrderedJsonObject::rebuildIndex()
{
    m_index.clear();
    // Below indexFrom the index stays empty, which indexOf() takes to mean a linear scan.
    if (m_members.size() < indexFrom)
        return;
    m_index.reserve(m_members.size());
    for (qsizetype i = 0; i < m_members.size(); ++i)
        m_index.insert(m_members.at(i).first, i);
}

bool OrderedJsonObject::remove(const QString &key)
{
    // Removal scans the list even when an index exists.
    for (qsizetype i = 0; i < m_members.size(); ++i) {
        if (m_members.at(i).first == key) {
            m_members.removeAt(i);
            // Removing shifts every later member's position, so the index is rebuilt, or dropped
            // if the object shrank below indexFrom.
            rebuildIndex();
            return true;
        }
    }
    return false;
}

qsizetype OrderedJsonObject::indexOf(const QString &key) const
{
    if (!m_index.isEmpty())
        return m_index.value(key, -1);
    for (qsizetype i = 0; i < m_members.size(); ++i) {
        if (m_members.at(i).first == key)
            return i;
    }
    return -1;
}

const OrderedJsonValue *OrderedJsonObject::find(const QString &key) const
{
    const qsizetype at = indexOf(key);
    // The pointer is into the member list and stays valid only until the object next changes.
    return at >= 0 ? &m_members.at(at).second : nullptr;
}

OrderedJsonValue OrderedJsonObject::value(const QString &key) const
{
    const auto *found = find(key);
    // A missing key gives a Null value, the same as a member holding null; find() tells the two
    // apart.
    return found ? *found : OrderedJsonValue();
}

QStringList OrderedJsonObject::keys() const
{
    QStringList result;
    result.reserve(m_members.size());
    for (const auto &member : m_members)
        result.append(member.first);
    return result;
}

QByteArray OrderedJsonObject::toJson() const
{
    OrderedJsonWriter writer;
    writer.value(*this);
    return writer.toJson();
}

// --- OrderedJsonWriter ------------------------------------------------------

void OrderedJsonWriter::beforeValue()
{
    // At top level the first value is allowed; once m_done is set, any further one throws.
    if (m_stack.isEmpty()) {
        if (m_done)
            throw OrderedJsonError("a JSON document holds one top-level value");
        return;
    }
    Frame &frame = m_stack.last();
    if (frame.container == Container::Object) {
        // Inside an object the value uses up the pending key; key() already wrote any comma.
        if (!frame.keyPending)
            throw OrderedJsonError("a value inside an object needs a key first");
        frame.keyPending = false;
    } else {
        // Inside an array every element after the first is preceded by a comma.
        if (frame.count > 0)
            m_out += ',';
    }
    // count is the number of values written into this container, which key() uses to place commas.
    ++frame.count;
}

OrderedJsonWriter &OrderedJsonWriter::beginObject()
{
    beforeValue();
    m_out += '{';
    m_stack.append({Container::Object});
    return *this;
}

OrderedJsonWriter &OrderedJsonWriter::endObject()
{
    // An object cannot close while a key still waits for its value.
    if (m_stack.isEmpty() || m_stack.last().container != Container::Object || m_stack.last().keyPending)
        throw OrderedJsonError("endObject without an open object, or after a key without value");
    m_stack.removeLast();
    m_out += '}';
    m_done = m_stack.isEmpty();
    return *this;
}

OrderedJsonWriter &OrderedJsonWriter::beginArray()
{
    beforeValue();
    m_out += '[';
    m_stack.append({Container::Array});
    return *this;
}

OrderedJsonWriter &OrderedJsonWriter::endArray()
{
    if (m_stack.isEmpty() || m_stack.last().container != Container::Array)
        throw OrderedJsonError("endArray without an open array");
    m_stack.removeLast();
    m_out += ']';
    m_done = m_stack.isEmpty();
    return *this;
}

OrderedJsonWriter &OrderedJsonWriter::key(QStringView name)
{
    if (m_stack.isEmpty() || m_stack.last().container != Container::Object || m_stack.last().keyPending)
        throw OrderedJsonError("key outside an object, or two keys in a row");
    Frame &frame = m_stack.last();
    // count grows only when a member's value is written, so a comma goes before every key but the
    // first.
    if (frame.count > 0)
        m_out += ',';
    writeString(name);
    m_out += ':';
    frame.keyPending = true;
    return *this;
}

OrderedJsonWriter &OrderedJsonWriter::null()
{
    beforeValue();
    m_out += "null";
    // Each scalar writer sets m_done when it wrote the whole document, which toJson() requires.
    m_done = m_stack.isEmpty();
    return *this;
}

OrderedJsonWriter &OrderedJsonWriter::value(bool value)
{
    beforeValue();
    m_out += value ? "true" : "false";
    m_done = m_stack.isEmpty();
    return *this;
}

OrderedJsonWriter &OrderedJsonWriter::integer(qint64 value)
{
    beforeValue();
    m_out += QByteArray::number(value);
    m_done = m_stack.isEmpty();
    return *this;
}

OrderedJsonWriter &OrderedJsonWriter::value(double value)
{
    const QByteArray text = formatDouble(value); // throws before anything is written
    beforeValue();
    m_out += text;
    m_done = m_stack.isEmpty();
    return *this;
}

OrderedJsonWriter &OrderedJsonWriter::value(QStringView value)
{
    beforeValue();
    writeString(value);
    m_done = m_stack.isEmpty();
    return *this;
}

OrderedJsonWriter &OrderedJsonWriter::value(const OrderedJsonValue &value)
{
    switch (value.type()) {
    case OrderedJsonValue::Type::Null:
        return null();
    case OrderedJsonValue::Type::Bool:
        return this->value(value.toBool());
    case OrderedJsonValue::Type::Integer:
        return integer(value.toInteger());
    case OrderedJsonValue::Type::Double:
        return this->value(value.toDouble());
    case OrderedJsonValue::Type::String:
        return this->value(value.toString());
    case OrderedJsonValue::Type::Array:
        return this->value(value.toArray());
    case OrderedJsonValue::Type::Object:
        return this->value(value.toObject());
    }
    return *this;
}

OrderedJsonWriter &OrderedJsonWriter::value(const OrderedJsonObject &object)
{
    beginObject();
    for (const auto &[name, memberValue] : object.members())
        member(name, memberValue);
    return endObject();
}

OrderedJsonWriter &OrderedJsonWriter::value(const OrderedJsonArray &array)
{
    beginArray();
    for (const auto &element : array)
        value(element);
    return endArray();
}

OrderedJsonWriter &OrderedJsonWriter::value(const QVariant &value)
{
    // An invalid or null QVariant is written as null.
    if (!value.isValid() || value.isNull())
        return null();
    switch (value.typeId()) {
    case QMetaType::Bool:
        return this->value(value.toBool());
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::SChar:
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return integer(value.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return this->value(value.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return this->value(value.toDouble());
    case QMetaType::QString:
        return this->value(value.toString());
    case QMetaType::QVariantList:
    // A QStringList goes through toList(), one string element per entry.
    case QMetaType::QStringList: {
        beginArray();
        for (const auto &element : value.toList())
            this->value(element);
        return endArray();
    }
    case QMetaType::QVariantMap: {
        beginObject();
        const QVariantMap map = value.toMap();
        // QVariantMap is a QMap, so members come out in ascending key order, not insertion order.
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            member(it.key(), it.value());
        return endObject();
    }
    default:
        break;
    }
    // Any other type throws without writing anything for this value; elements written before it
    // stay in the output.
    throw OrderedJsonError(QStringLiteral("no JSON form for a value of type %1")
                               .arg(QLatin1String(value.metaType().name()))
                               .toStdString());
}

bool OrderedJsonWriter::isComplete() const
{
    // True only after one complete top-level value; an empty writer is not complete.
    return m_done && m_stack.isEmpty();
}

QByteArray OrderedJsonWriter::toJson() const
{
    if (!isComplete())
        throw OrderedJsonError("the JSON document is incomplete");
    return m_out;
}

void OrderedJsonWriter::writeString(QStringView text)
{
    static constexpr char hex[] = "0123456789abcdef";
    auto escapeUnit = [this](char16_t unit) {
        m_out += "\\u";
        m_out += hex[(unit >> 12) & 0xF];
        m_out += hex[(unit >> 8) & 0xF];
        m_out += hex[(unit >> 4) & 0xF];
        m_out += hex[unit & 0xF];
    };
    m_out += '"';
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = text.at(i).unicode();
        // ASCII gets JSON's short escapes; '/' and 0x7F are written as they are.
        if (unit < 0x80) {
            switch (unit) {
            case u'"':
                m_out += "\\\"";
                break;
            case u'\\':
                m_out += "\\\\";
                break;
            case u'\b':
                m_out += "\\b";
                break;
            case u'\f':
                m_out += "\\f";
                break;
            case u'\n':
                m_out += "\\n";
                break;
            case u'\r':
                m_out += "\\r";
                break;
            case u'\t':
                m_out += "\\t";
                break;
            default:
                if (unit < 0x20)
                    escapeUnit(unit);
                else
                    m_out += char(unit);
            }
            continue;
        }
        char32_t codePoint = unit;
        // A high surrogate followed by a low one forms one code point, written as four UTF-8
        // bytes.
        if (QChar::isHighSurrogate(unit) && i + 1 < size && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            codePoint = QChar::surrogateToUcs4(unit, text.at(i + 1).unicode());
            ++i;
        } else if (QChar::isSurrogate(unit)) {
            // Lone surrogates have no UTF-8 form; an escape keeps the text intact.
            escapeUnit(unit);
            continue;
        }
        // Plain UTF-8 encoding: U+00E9 gives C3 A9, U+20AC gives E2 82 AC.
        if (codePoint < 0x800) {
            m_out += char(0xC0 | (codePoint >> 6));
            m_out += char(0x80 | (codePoint & 0x3F));
        } else if (codePoint < 0x10000) {
            m_out += char(0xE0 | (codePoint >> 12));
            m_out += char(0x80 | ((codePoint >> 6) & 0x3F));
            m_out += char(0x80 | (codePoint & 0x3F));
        } else {
            m_out += char(0xF0 | (codePoint >> 18));
            m_out += char(0x80 | ((codePoint >> 12) & 0x3F));
            m_out += char(0x80 | ((codePoint >> 6) & 0x3F));
            m_out += char(0x80 | (codePoint & 0x3F));
        }
    }
    m_out += '"';
}

QByteArray OrderedJsonWriter::formatDouble(double value)
{
    requireFinite(value);
    // Shortest round-trip digits in scientific form, e.g. "3.0301e+03".
    std::array<char, 64> buffer{};
    const auto [end, ec] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::scientific);
    if (ec != std::errc())
        throw OrderedJsonError("cannot format a double");
    const char *p = buffer.data();
    QByteArray out;
    // The sign is copied apart so digits and exponent describe the magnitude; -0.0 comes out as
    // -0.0.
    if (*p == '-') {
        out += '-';
        ++p;
    }
    QByteArray digits;
    // Collects the significant digits without the dot: 3.0301e+03 gives 30301 with exponent 3.
    while (p != end && *p != 'e') {
        if (*p != '.')
            digits += *p;
        ++p;
    }
    int exponent = 0;
    if (p != end)
        std::from_chars(*(p + 1) == '+' ? p + 2 : p + 1, end, exponent);

    // Laid out the way JavaScript prints numbers: plain digits for 1e-6 <= |x| < 1e21,
    // an exponent otherwise.
    const int k = int(digits.size());
    const int n = exponent + 1; // position of the decimal point
    // Integer-valued: 100.0 is 1e+02, k = 1, n = 3, written 100.0; the .0 makes the reader return
    // a Double rather than an Integer, so the type survives the round trip.
    if (k <= n && n <= 21) {
        out += digits;
        out += QByteArray(n - k, '0');
        out += ".0";
    } else if (0 < n && n <= 21) {
        out += digits.left(n);
        out += '.';
        out += digits.mid(n);
    } else if (-6 < n && n <= 0) {
        out += "0.";
        out += QByteArray(-n, '0');
        out += digits;
    } else {
        out += digits.left(1);
        if (k > 1) {
            out += '.';
            out += digits.mid(1);
        }
        out += 'e';
        out += n - 1 < 0 ? '-' : '+';
        out += QByteArray::number(std::abs(n - 1));
    }
    return out;
}

} // namespace tarnu
