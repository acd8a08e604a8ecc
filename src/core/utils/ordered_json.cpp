#include "core/utils/ordered_json.h"

#include <QStringDecoder>
#include <QVariantList>
#include <QVariantMap>

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace tarnu {

namespace {

// Deeper documents are refused rather than risking the stack on hostile input.
constexpr int maxDepth = 512;

void requireFinite(double value)
{
    if (!std::isfinite(value))
        throw OrderedJsonError("NaN and infinity have no JSON form");
}

class Parser
{
public:
    explicit Parser(QByteArrayView text)
        : m_text(text)
    {}

    OrderedJsonValue parseDocument()
    {
        if (m_text.startsWith("\xEF\xBB\xBF"))
            m_pos = 3;
        skipWhitespace();
        OrderedJsonValue result = parseValue(0);
        skipWhitespace();
        if (m_pos != m_text.size())
            fail("unexpected text after the document");
        return result;
    }

private:
    [[noreturn]] void fail(const char *what) const
    {
        throw OrderedJsonError(
            QStringLiteral("invalid JSON at offset %1: %2").arg(m_pos).arg(QLatin1String(what)).toStdString());
    }

    bool atEnd() const { return m_pos >= m_text.size(); }
    char peek() const { return atEnd() ? '\0' : m_text.at(m_pos); }

    void skipWhitespace()
    {
        while (!atEnd()) {
            const char c = m_text.at(m_pos);
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                return;
            ++m_pos;
        }
    }

    void expectLiteral(const char *literal)
    {
        const QByteArrayView word(literal);
        if (m_text.sliced(m_pos).startsWith(word))
            m_pos += word.size();
        else
            fail("unknown literal");
    }

    OrderedJsonValue parseValue(int depth)
    {
        if (depth > maxDepth)
            fail("nesting too deep");
        switch (peek()) {
        case '{':
            return parseObject(depth);
        case '[':
            return parseArray(depth);
        case '"':
            return OrderedJsonValue(parseString());
        case 't':
            expectLiteral("true");
            return OrderedJsonValue(true);
        case 'f':
            expectLiteral("false");
            return OrderedJsonValue(false);
        case 'n':
            expectLiteral("null");
            return OrderedJsonValue();
        default:
            if (peek() == '-' || (peek() >= '0' && peek() <= '9'))
                return parseNumber();
            fail(atEnd() ? "unexpected end" : "unexpected character");
        }
    }

    OrderedJsonValue parseObject(int depth)
    {
        ++m_pos; // {
        OrderedJsonObject object;
        skipWhitespace();
        if (peek() == '}') {
            ++m_pos;
            return OrderedJsonValue(object);
        }
        for (;;) {
            skipWhitespace();
            if (peek() != '"')
                fail("expected a member name");
            const QString key = parseString();
            skipWhitespace();
            if (peek() != ':')
                fail("expected ':'");
            ++m_pos;
            skipWhitespace();
            object.insert(key, parseValue(depth + 1));
            skipWhitespace();
            if (peek() == ',') {
                ++m_pos;
                continue;
            }
            if (peek() == '}') {
                ++m_pos;
                return OrderedJsonValue(object);
            }
            fail("expected ',' or '}'");
        }
    }

    OrderedJsonValue parseArray(int depth)
    {
        ++m_pos; // [
        OrderedJsonArray array;
        skipWhitespace();
        if (peek() == ']') {
            ++m_pos;
            return OrderedJsonValue(array);
        }
        for (;;) {
            skipWhitespace();
            array.append(parseValue(depth + 1));
            skipWhitespace();
            if (peek() == ',') {
                ++m_pos;
                continue;
            }
            if (peek() == ']') {
                ++m_pos;
                return OrderedJsonValue(array);
            }
            fail("expected ',' or ']'");
        }
    }

    void appendUtf8(QString &out, qsizetype from, qsizetype to)
    {
        if (from == to)
            return;
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString part = decoder(m_text.sliced(from, to - from));
        if (decoder.hasError())
            fail("invalid UTF-8 in a string");
        out += part;
    }

    int hexDigit(char c) const
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        fail("bad \\u escape");
    }

    QString parseString()
    {
        ++m_pos; // opening quote
        QString out;
        qsizetype runStart = m_pos;
        for (;;) {
            if (atEnd())
                fail("unterminated string");
            const auto c = static_cast<unsigned char>(m_text.at(m_pos));
            if (c == '"') {
                appendUtf8(out, runStart, m_pos);
                ++m_pos;
                return out;
            }
            if (c < 0x20)
                fail("control character in a string");
            if (c != '\\') {
                ++m_pos;
                continue;
            }
            appendUtf8(out, runStart, m_pos);
            ++m_pos;
            if (atEnd())
                fail("unterminated escape");
            const char e = m_text.at(m_pos++);
            switch (e) {
            case '"':
                out += u'"';
                break;
            case '\\':
                out += u'\\';
                break;
            case '/':
                out += u'/';
                break;
            case 'b':
                out += u'\b';
                break;
            case 'f':
                out += u'\f';
                break;
            case 'n':
                out += u'\n';
                break;
            case 'r':
                out += u'\r';
                break;
            case 't':
                out += u'\t';
                break;
            case 'u': {
                if (m_pos + 4 > m_text.size())
                    fail("bad \\u escape");
                char16_t unit = 0;
                for (int i = 0; i < 4; ++i)
                    unit = char16_t(unit * 16 + hexDigit(m_text.at(m_pos + i)));
                m_pos += 4;
                // A lone surrogate is kept as it is: the writer emits one for a QString
                // that holds one, and the text must come back unchanged.
                out += QChar(unit);
                break;
            }
            default:
                fail("unknown escape");
            }
            runStart = m_pos;
        }
    }

    OrderedJsonValue parseNumber()
    {
        const qsizetype start = m_pos;
        auto digits = [this] {
            const qsizetype from = m_pos;
            while (!atEnd() && peek() >= '0' && peek() <= '9')
                ++m_pos;
            return m_pos - from;
        };
        if (peek() == '-')
            ++m_pos;
        if (peek() == '0') {
            ++m_pos;
        } else if (digits() == 0) {
            fail("bad number");
        }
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
        if (integral) {
            qint64 integer = 0;
            const auto [ptr, ec] = std::from_chars(first, last, integer);
            if (ec == std::errc() && ptr == last)
                return OrderedJsonValue(integer);
            // Too large for 64 bits: read as a double, as other JSON readers do.
        }
        double value = 0;
        const auto [ptr, ec] = std::from_chars(first, last, value);
        // Beyond the range of a double (1e400, 1e-400) there is no faithful value.
        if (ec == std::errc::result_out_of_range)
            fail("number out of range");
        if (ec != std::errc() || ptr != last)
            fail("bad number");
        return OrderedJsonValue(value);
    }

    QByteArrayView m_text;
    qsizetype m_pos = 0;
};

} // namespace

// --- OrderedJsonValue -------------------------------------------------------

OrderedJsonValue::OrderedJsonValue(bool value)
    : OrderedJsonValue(Type::Bool)
{
    m_bool = value;
}

OrderedJsonValue::OrderedJsonValue(double value)
    : OrderedJsonValue(Type::Double)
{
    requireFinite(value);
    m_double = value;
}

OrderedJsonValue::OrderedJsonValue(const QString &value)
    : OrderedJsonValue(Type::String)
{
    m_string = value;
}

OrderedJsonValue::OrderedJsonValue(QStringView value)
    : OrderedJsonValue(value.toString())
{}

OrderedJsonValue::OrderedJsonValue(QLatin1StringView value)
    : OrderedJsonValue(QString(value))
{}

OrderedJsonValue::OrderedJsonValue(const OrderedJsonArray &value)
    : OrderedJsonValue(Type::Array)
{
    m_array = std::make_shared<const OrderedJsonArray>(value);
}

OrderedJsonValue::OrderedJsonValue(const OrderedJsonObject &value)
    : OrderedJsonValue(Type::Object)
{
    m_object = std::make_shared<const OrderedJsonObject>(value);
}

bool OrderedJsonValue::toBool(bool defaultValue) const
{
    return isBool() ? m_bool : defaultValue;
}

qint64 OrderedJsonValue::toInteger(qint64 defaultValue) const
{
    return isInteger() ? m_integer : defaultValue;
}

double OrderedJsonValue::toDouble(double defaultValue) const
{
    if (isDouble())
        return m_double;
    if (isInteger())
        return double(m_integer);
    return defaultValue;
}

QString OrderedJsonValue::toString(const QString &defaultValue) const
{
    return isString() ? m_string : defaultValue;
}

OrderedJsonArray OrderedJsonValue::toArray() const
{
    return isArray() ? *m_array : OrderedJsonArray();
}

OrderedJsonObject OrderedJsonValue::toObject() const
{
    return isObject() ? *m_object : OrderedJsonObject();
}

QByteArray OrderedJsonValue::toJson() const
{
    OrderedJsonWriter writer;
    writer.value(*this);
    return writer.toJson();
}

OrderedJsonValue OrderedJsonValue::fromJson(QByteArrayView utf8)
{
    return Parser(utf8).parseDocument();
}

bool OrderedJsonValue::operator==(const OrderedJsonValue &other) const
{
    if (m_type != other.m_type)
        return false;
    switch (m_type) {
    case Type::Null:
        return true;
    case Type::Bool:
        return m_bool == other.m_bool;
    case Type::Integer:
        return m_integer == other.m_integer;
    case Type::Double:
        return m_double == other.m_double;
    case Type::String:
        return m_string == other.m_string;
    case Type::Array:
        return m_array == other.m_array || *m_array == *other.m_array;
    case Type::Object:
        return m_object == other.m_object || *m_object == *other.m_object;
    }
    return false;
}

// --- OrderedJsonObject ------------------------------------------------------

OrderedJsonObject::OrderedJsonObject(std::initializer_list<Member> members)
{
    for (const auto &[key, value] : members)
        insert(key, value);
}

void OrderedJsonObject::insert(const QString &key, const OrderedJsonValue &value)
{
    for (auto &member : m_members) {
        if (member.first == key) {
            member.second = value;
            return;
        }
    }
    m_members.append({key, value});
}

bool OrderedJsonObject::remove(const QString &key)
{
    for (qsizetype i = 0; i < m_members.size(); ++i) {
        if (m_members.at(i).first == key) {
            m_members.removeAt(i);
            return true;
        }
    }
    return false;
}

const OrderedJsonValue *OrderedJsonObject::find(const QString &key) const
{
    for (const auto &member : m_members) {
        if (member.first == key)
            return &member.second;
    }
    return nullptr;
}

OrderedJsonValue OrderedJsonObject::value(const QString &key) const
{
    const auto *found = find(key);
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
    if (m_stack.isEmpty()) {
        if (m_done)
            throw OrderedJsonError("a JSON document holds one top-level value");
        return;
    }
    Frame &frame = m_stack.last();
    if (frame.container == Container::Object) {
        if (!frame.keyPending)
            throw OrderedJsonError("a value inside an object needs a key first");
        frame.keyPending = false;
    } else {
        if (frame.count > 0)
            m_out += ',';
    }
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
    case QMetaType::QStringList: {
        beginArray();
        for (const auto &element : value.toList())
            this->value(element);
        return endArray();
    }
    case QMetaType::QVariantMap: {
        beginObject();
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            member(it.key(), it.value());
        return endObject();
    }
    default:
        break;
    }
    throw OrderedJsonError(QStringLiteral("no JSON form for a value of type %1")
                               .arg(QLatin1String(value.metaType().name()))
                               .toStdString());
}

bool OrderedJsonWriter::isComplete() const
{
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
        if (QChar::isHighSurrogate(unit) && i + 1 < size && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            codePoint = QChar::surrogateToUcs4(unit, text.at(i + 1).unicode());
            ++i;
        } else if (QChar::isSurrogate(unit)) {
            // Lone surrogates have no UTF-8 form; an escape keeps the text intact.
            escapeUnit(unit);
            continue;
        }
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
    if (*p == '-') {
        out += '-';
        ++p;
    }
    QByteArray digits;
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
