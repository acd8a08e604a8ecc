#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariant>

#include <concepts>
#include <cstddef>
#include <limits>
#include <memory>
#include <stdexcept>
#include <utility>
#include <variant>

namespace tarnu {

// JSON whose object members keep the order they were written in. QJsonObject sorts
// its keys and Qt's parser reads 1.0 and -0.0 as the integer 0 or 1, so documents
// with a fixed member order (period rows, snapshots, QR payloads, chat messages)
// and exact doubles go through these types instead.
//
// Numbers keep their kind: a literal without fraction or exponent that fits in 64
// bits is an integer, everything else a double. Doubles are written in their
// shortest round-trip form with a ".0" or an exponent, so they read back as the
// very same double (bit for bit, -0.0 included) and stay doubles.

// A malformed document, a misuse of the writer, or a value JSON cannot carry
// (NaN, infinity).
class OrderedJsonError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class OrderedJsonObject;
class OrderedJsonValue;
using OrderedJsonArray = QList<OrderedJsonValue>;

class OrderedJsonValue
{
public:
    enum class Type { Null, Bool, Integer, Double, String, Array, Object };

    OrderedJsonValue() = default;
    OrderedJsonValue(std::nullptr_t) {}
    OrderedJsonValue(bool value);
    template<std::integral T>
    requires(!std::same_as<T, bool>) OrderedJsonValue(T value)
        : m_type(Type::Integer)
        , m_value(qint64(value))
    {
        if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(qint64)) {
            if (value > T(std::numeric_limits<qint64>::max()))
                throw OrderedJsonError("integer out of range");
        }
    }
    // NaN and infinity have no JSON form: they throw OrderedJsonError.
    OrderedJsonValue(double value);
    OrderedJsonValue(const QString &value);
    OrderedJsonValue(QStringView value);
    OrderedJsonValue(QLatin1StringView value);
    OrderedJsonValue(const char *utf8) = delete; // say QStringLiteral or QLatin1String
    OrderedJsonValue(const OrderedJsonArray &value);
    OrderedJsonValue(const OrderedJsonObject &value);

    Type type() const { return m_type; }
    bool isNull() const { return m_type == Type::Null; }
    bool isBool() const { return m_type == Type::Bool; }
    bool isInteger() const { return m_type == Type::Integer; }
    bool isDouble() const { return m_type == Type::Double; }
    bool isNumber() const { return isInteger() || isDouble(); }
    bool isString() const { return m_type == Type::String; }
    bool isArray() const { return m_type == Type::Array; }
    bool isObject() const { return m_type == Type::Object; }

    // Each reads its own kind and returns the default for any other; toDouble also
    // reads an integer.
    bool toBool(bool defaultValue = false) const;
    qint64 toInteger(qint64 defaultValue = 0) const;
    double toDouble(double defaultValue = 0) const;
    QString toString(const QString &defaultValue = {}) const;
    OrderedJsonArray toArray() const;
    OrderedJsonObject toObject() const;

    // Compact UTF-8 text.
    QByteArray toJson() const;
    // Parses one complete document (RFC 8259, UTF-8, at most 512 levels deep);
    // throws OrderedJsonError.
    static OrderedJsonValue fromJson(QByteArrayView utf8);

    // Structural equality; an integer and a double are different values.
    bool operator==(const OrderedJsonValue &other) const;

private:
    using Storage = std::variant<std::monostate, bool, qint64, double, QString, std::shared_ptr<const OrderedJsonArray>,
                                 std::shared_ptr<const OrderedJsonObject>>;

    Type m_type = Type::Null;
    Storage m_value;
};

// Members in insertion order; inserting an existing key replaces its value in place.
class OrderedJsonObject
{
public:
    using Member = std::pair<QString, OrderedJsonValue>;

    OrderedJsonObject() = default;
    OrderedJsonObject(std::initializer_list<Member> members);

    void insert(const QString &key, const OrderedJsonValue &value);
    bool remove(const QString &key);
    bool contains(const QString &key) const { return find(key) != nullptr; }
    // The member's value, or nullptr when absent (a member can hold null).
    const OrderedJsonValue *find(const QString &key) const;
    // The member's value; null when absent.
    OrderedJsonValue value(const QString &key) const;

    QStringList keys() const;
    const QList<Member> &members() const { return m_members; }
    qsizetype size() const { return m_members.size(); }
    bool isEmpty() const { return m_members.isEmpty(); }

    QByteArray toJson() const;

    bool operator==(const OrderedJsonObject &other) const = default;

private:
    // Large objects (imported documents) find their members through an index, so
    // that reading one stays linear in its size.
    static constexpr qsizetype indexFrom = 16;
    qsizetype indexOf(const QString &key) const;
    void rebuildIndex();

    QList<Member> m_members;
    QHash<QString, qsizetype> m_index;
};

// Reads a document token by token without building it (large documents, fixed
// shapes such as period rows). The grammar is the one of OrderedJsonValue::fromJson.
//
//   OrderedJsonReader r(text);
//   if (r.next() != OrderedJsonReader::Token::BeginArray) ...
//   while (r.next() == OrderedJsonReader::Token::BeginObject)
//       while (r.next() == OrderedJsonReader::Token::Key)
//           if (r.keyIs("period")) ... else r.skipValue();
class OrderedJsonReader
{
public:
    enum class Token { BeginObject, EndObject, BeginArray, EndArray, Key, Null, Bool, Integer, Double, String, End };

    // The text must outlive the reader.
    explicit OrderedJsonReader(QByteArrayView utf8);

    // The next token; End once the document is complete (trailing text throws).
    // Malformed input throws OrderedJsonError.
    Token next();
    // Skips the value that comes next (after a Key, or an element), containers whole.
    void skipValue();
    // After the token just read: when it opened a container, skips to its closing
    // token; any other token is a whole value already.
    void skipRestOf(Token current);

    // The current Key or String.
    QString text();
    // The same, once: the reader lets go of its copy, so that a large text is freed as
    // soon as its taker is done with it. Nothing else may read it afterwards.
    QString takeText();
    // Whether the current Key or String is exactly this ASCII text (no allocation).
    bool keyIs(QLatin1StringView name) const;
    // The same for any text (no allocation either).
    bool keyIs(QStringView name) const;
    // Whether the current String has no unpaired surrogate (from a \\u escape; UTF-8
    // cannot hold one), answered without decoding it: a reading that only checks a
    // long text need not build it.
    bool textIsWellFormed() const { return m_wellFormed; }
    bool boolean() const { return m_bool; }
    qint64 integer() const { return m_integer; }
    // The current Integer or Double as a double.
    double number() const { return m_token == Token::Integer ? double(m_integer) : m_double; }
    // Byte offset in the text, for messages.
    qsizetype offset() const { return m_pos; }

    [[noreturn]] void fail(const char *what) const;

private:
    struct Frame
    {
        bool isObject = false;
        bool first = true;
        bool afterKey = false;
    };

    bool atEnd() const { return m_pos >= m_text.size(); }
    char peek() const { return atEnd() ? '\0' : m_text.at(m_pos); }
    void skipWhitespace();
    Token readValue();
    void readString(bool isKey);
    void decodePending() const;
    Token readNumber();
    void expectLiteral(QByteArrayView literal);

    QByteArrayView m_text;
    qsizetype m_pos = 0;
    QList<Frame> m_stack;
    bool m_done = false;
    Token m_token = Token::End;
    // The current string: raw ASCII bytes until text() is asked for, or decoded. A
    // value with escapes or other UTF-8 is checked when read and only decoded when its
    // text is asked for (m_pending, the bytes between its quotes).
    QByteArrayView m_raw;
    mutable bool m_decoded = false;
    mutable bool m_pending = false;
    bool m_wellFormed = true;
    mutable QString m_string;
    bool m_bool = false;
    qint64 m_integer = 0;
    double m_double = 0;
};

// Streams one JSON document. Containers are opened and closed explicitly; inside an
// object every value is preceded by key(). Misuse throws OrderedJsonError.
//
//   OrderedJsonWriter w;
//   w.beginObject().member(u"period", 1).member(u"endBalance", 1000.0).endObject();
//   QByteArray text = w.toJson();
class OrderedJsonWriter
{
public:
    OrderedJsonWriter &beginObject();
    OrderedJsonWriter &endObject();
    OrderedJsonWriter &beginArray();
    OrderedJsonWriter &endArray();
    OrderedJsonWriter &key(QStringView name);

    OrderedJsonWriter &null();
    OrderedJsonWriter &value(std::nullptr_t) { return null(); }
    OrderedJsonWriter &value(bool value);
    template<std::integral T>
    requires(!std::same_as<T, bool>) OrderedJsonWriter &value(T value)
    {
        if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(qint64)) {
            if (value > T(std::numeric_limits<qint64>::max()))
                throw OrderedJsonError("integer out of range");
        }
        return integer(qint64(value));
    }
    OrderedJsonWriter &value(double value);
    OrderedJsonWriter &value(QStringView value);
    OrderedJsonWriter &value(const QString &value) { return this->value(QStringView(value)); }
    OrderedJsonWriter &value(QLatin1StringView value) { return this->value(QString(value)); }
    OrderedJsonWriter &value(const char *utf8) = delete; // say QStringLiteral or QLatin1String
    OrderedJsonWriter &value(const OrderedJsonValue &value);
    OrderedJsonWriter &value(const OrderedJsonObject &object);
    OrderedJsonWriter &value(const OrderedJsonArray &array);
    // Storage classes of a database row: null, bool, integers, double, text; lists
    // as arrays and maps as objects (QVariantMap in its sorted key order). Blobs and
    // other types throw.
    OrderedJsonWriter &value(const QVariant &value);

    template<typename T> OrderedJsonWriter &member(QStringView name, const T &memberValue)
    {
        key(name);
        return value(memberValue);
    }

    // True once exactly one complete top-level value has been written.
    bool isComplete() const;
    // The document; throws while it is incomplete.
    QByteArray toJson() const;

    // The shortest text that reads back as exactly this double, with a ".0" or an
    // exponent so that it reads back as a double: 0.1, 1000.0, -0.0, 1.5e+21, 1e-7.
    // Throws for NaN and infinity.
    static QByteArray formatDouble(double value);

private:
    enum class Container { Object, Array };
    struct Frame
    {
        Container container;
        qsizetype count = 0;
        bool keyPending = false;
    };

    OrderedJsonWriter &integer(qint64 value);
    void beforeValue();
    void writeString(QStringView text);

    QByteArray m_out;
    QList<Frame> m_stack;
    bool m_done = false;
};

} // namespace tarnu
