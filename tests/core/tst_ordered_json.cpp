/*
 * Checks the ordered JSON library. OrderedJsonWriter builds text through chained calls and keeps
 * members in the order written. OrderedJsonValue and OrderedJsonObject parse and hold documents,
 * keep member order and tell integers from doubles, and OrderedJsonReader streams tokens. Doubles
 * must be written in a shortest form that reads back bit for bit, every character must survive
 * escaping and decoding, and malformed documents or misuse of the writer must throw
 * OrderedJsonError. The last tests cover the reader's key checks, deferred string decoding and
 * lookup in large objects.
 */
#include "core/utils/ordered_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTest>

#include <bit>
#include <cmath>
#include <limits>

using namespace tarnu;

class TestOrderedJson : public QObject
{
    Q_OBJECT

private slots:
    void membersKeepInsertionOrder()
    {
        // member writes a key and its value in one call; key followed by a single value or
        // container does the same in parts.
        OrderedJsonWriter w;
        w.beginObject()
            .member(u"zeta", 1)
            .member(u"alpha", true)
            .member(u"mid", QStringLiteral("x"))
            .key(u"list")
            .beginArray()
            .value(nullptr)
            .value(qint64(-5))
            .beginObject()
            .endObject()
            .endArray()
            .member(u"d", 2.5)
            .endObject();
        // Members stay in call order, not sorted.
        QCOMPARE(w.toJson(), QByteArray(R"({"zeta":1,"alpha":true,"mid":"x","list":[null,-5,{}],"d":2.5})"));

        OrderedJsonObject object{{QStringLiteral("b"), 1}, {QStringLiteral("a"), 2}};
        object.insert(QStringLiteral("b"), 3); // replaced in place
        // A new key goes to the end.
        object.insert(QStringLiteral("c"), OrderedJsonArray{1, QStringLiteral("two")});
        QCOMPARE(object.toJson(), QByteArray(R"({"b":3,"a":2,"c":[1,"two"]})"));
        QCOMPARE(object.keys(), (QStringList{"b", "a", "c"}));
    }

    void doubleFormat_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QByteArray>("text");
        // Each double is written with the shortest digits that read back to it. Whole values keep
        // a trailing .0 so they read back as doubles, not integers.
        QTest::newRow("tenth") << 0.1 << QByteArray("0.1");
        QTest::newRow("sum") << 0.1 + 0.2 << QByteArray("0.30000000000000004");
        QTest::newRow("whole") << 1000.0 << QByteArray("1000.0");
        QTest::newRow("zero") << 0.0 << QByteArray("0.0");
        QTest::newRow("negative-zero") << -0.0 << QByteArray("-0.0");
        QTest::newRow("negative") << -3030.1 << QByteArray("-3030.1");
        QTest::newRow("million") << 1e6 << QByteArray("1000000.0");
        // Plain digits are used up to just below 1e21, and exponent form from 1e21 up, with an
        // explicit + sign.
        QTest::newRow("below-exponent-switch") << 1.2345678901234568e20 << QByteArray("123456789012345680000.0");
        QTest::newRow("large") << 1e21 << QByteArray("1e+21");
        QTest::newRow("large-fraction") << 1.5e300 << QByteArray("1.5e+300");
        // 1e-6 is still written in plain digits; 1.5e-7 switches to exponent form.
        QTest::newRow("micro") << 1e-6 << QByteArray("0.000001");
        QTest::newRow("small") << 1.5e-7 << QByteArray("1.5e-7");
        QTest::newRow("denormal") << 5e-324 << QByteArray("5e-324");
        QTest::newRow("max") << std::numeric_limits<double>::max() << QByteArray("1.7976931348623157e+308");
    }

    void doubleFormat()
    {
        QFETCH(double, value);
        QFETCH(QByteArray, text);
        QCOMPARE(OrderedJsonWriter::formatDouble(value), text);
        const auto back = OrderedJsonValue::fromJson(text);
        QVERIFY(back.isDouble());
        // Each text must parse as a double with the very same bits, so -0.0 keeps its sign.
        QCOMPARE(std::bit_cast<quint64>(back.toDouble()), std::bit_cast<quint64>(value));
    }

    // Random bit patterns cover every exponent and mantissa shape.
    void doublesRoundTripBitForBit()
    {
        // A fixed seed keeps the run repeatable. Non-finite patterns are skipped without counting,
        // so exactly 200000 finite values are checked.
        QRandomGenerator random(20240611);
        int checked = 0;
        while (checked < 200000) {
            const double value = std::bit_cast<double>(random.generate64());
            if (!std::isfinite(value))
                continue;
            ++checked;
            const QByteArray text = OrderedJsonWriter::formatDouble(value);
            const auto back = OrderedJsonValue::fromJson(text);
            if (!back.isDouble() || std::bit_cast<quint64>(back.toDouble()) != std::bit_cast<quint64>(value))
                QFAIL(text.constData());
            // Other readers take the text as valid JSON with the same value.
            if (checked % 1000 == 0) {
                QJsonParseError error;
                // The number is wrapped in an array for QJsonDocument, which must read it as a
                // double equal to the original.
                const auto doc = QJsonDocument::fromJson("[" + text + "]", &error);
                QCOMPARE(error.error, QJsonParseError::NoError);
                QCOMPARE(doc.array().at(0).toDouble(), value);
            }
        }
    }

    void nonFiniteHasNoJsonForm()
    {
        for (const double value : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                   -std::numeric_limits<double>::infinity()}) {
            OrderedJsonWriter w;
            w.beginArray();
            // NaN and both infinities are refused.
            QVERIFY_THROWS_EXCEPTION(OrderedJsonError, w.value(value));
            // Nothing half-written: the array can still be closed.
            w.endArray();
            QCOMPARE(w.toJson(), QByteArray("[]"));
            // Building a value from one of them is refused as well.
            QVERIFY_THROWS_EXCEPTION(OrderedJsonError, OrderedJsonValue{value});
        }
    }

    void stringsAreEscaped_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("quote-backslash") << QStringLiteral("a\"b\\c") << QByteArray("\"a\\\"b\\\\c\"");
        QTest::newRow("controls") << QStringLiteral("\n\r\t\b\f") << QByteArray("\"\\n\\r\\t\\b\\f\"");
        QTest::newRow("other-control") << QString(QChar(0x01)) + QChar(0x1F) << QByteArray("\"\\u0001\\u001f\"");
        QTest::newRow("slash-kept") << QStringLiteral("a/b") << QByteArray("\"a/b\"");
        // Non-ASCII text is written as raw UTF-8 bytes, not escaped.
        QTest::newRow("chinese") << QStringLiteral("恢复") << QByteArray("\"\xE6\x81\xA2\xE5\xA4\x8D\"");
        QTest::newRow("emoji") << QStringLiteral("😀") << QByteArray("\"\xF0\x9F\x98\x80\"");
        QTest::newRow("lone-surrogate") << QString(QChar(0xD800)) + u'x' << QByteArray("\"\\ud800x\"");
        // U+FEFF is a character inside a string, at its start and after an escape too.
        QTest::newRow("byte-order-mark") << QString(QChar(0xFEFF)) + u'a' + u'\n' + QChar(0xFEFF) + u'b'
                                         << QByteArray("\"\xEF\xBB\xBF"
                                                       "a\\n\xEF\xBB\xBF"
                                                       "b\"");
    }

    void stringsAreEscaped()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, json);
        OrderedJsonWriter w;
        w.value(text);
        QCOMPARE(w.toJson(), json);
        // Reading the expected JSON back gives the original text.
        QCOMPARE(OrderedJsonValue::fromJson(json).toString(), text);
    }

    // Every character of every length in UTF-8, escapes among them, behind ASCII runs
    // of each length: the reader decodes eight plain bytes at a time where it can.
    void everyCharacterComesBack()
    {
        QString all;
        // Steps by one through the BMP and by 0x3FF above it, skipping surrogates, to keep the
        // string's size bounded. Every seventh character adds a backslash, a newline and a quote
        // to force escapes, and every eleventh adds 0 to 12 x's to vary run lengths.
        for (char32_t c = 1; c <= 0x10FFFF; c += c < 0x10000 ? 1 : 0x3FF) {
            if (QChar::isSurrogate(c))
                continue;
            all += QString::fromUcs4(&c, 1);
            if (c % 7 == 0)
                all += QStringLiteral("\\\n\"");
            if (c % 11 == 0)
                all += QString(int(c % 13), QLatin1Char('x'));
        }
        all += QChar(0xD800); // lone, as the writer writes it
        // Leading runs of 0 to 8 a's shift every byte against the reader's eight-byte steps.
        for (int lead = 0; lead < 9; ++lead) {
            const QString text = QString(lead, QLatin1Char('a')) + all;
            OrderedJsonWriter w;
            w.value(text);
            QCOMPARE(OrderedJsonValue::fromJson(w.toJson()).toString(), text);
        }
    }

    void integersKeepTheirKind()
    {
        // A number is an integer only when it has no point or exponent and fits in qint64.
        // 9223372036854775808, one past the maximum, reads as a double, and -0 stays an integer.
        const auto doc = OrderedJsonValue::fromJson(
            R"({"i":1,"r":1.0,"e":1e0,"n":-0,"big":9223372036854775807,"min":-9223372036854775808,)"
            R"("over":9223372036854775808})");
        const auto o = doc.toObject();
        QVERIFY(o.value("i").isInteger());
        QVERIFY(o.value("r").isDouble());
        QVERIFY(o.value("e").isDouble());
        QVERIFY(o.value("n").isInteger());
        QCOMPARE(o.value("big").toInteger(), std::numeric_limits<qint64>::max());
        QCOMPARE(o.value("min").toInteger(), std::numeric_limits<qint64>::min());
        QVERIFY(o.value("over").isDouble());
        // Written as a double, -0.0 keeps its sign bit.
        QVERIFY(std::signbit(OrderedJsonValue::fromJson("-0.0").toDouble()));
        OrderedJsonWriter w;
        w.beginArray().value(std::numeric_limits<qint64>::min()).value(42).endArray();
        // The qint64 minimum is written exactly.
        QCOMPARE(w.toJson(), QByteArray("[-9223372036854775808,42]"));
    }

    void parsesWhitespaceAndEscapes()
    {
        const auto doc = OrderedJsonValue::fromJson(" \t\r\n{ \"a\" : [ true , false , null ] ,"
                                                    " \"s\" : \"\\u00e9\\ud83d\\ude00\\/\" } \n");
        const auto o = doc.toObject();
        QCOMPARE(o.keys(), (QStringList{"a", "s"}));
        const auto a = o.value("a").toArray();
        QCOMPARE(a.size(), 3);
        // toBool's argument is the fallback, so these checks pass only if the stored booleans
        // themselves are read.
        QVERIFY(a.at(0).toBool(false));
        QVERIFY(!a.at(1).toBool(true));
        QVERIFY(a.at(2).isNull());
        QCOMPARE(o.value("s").toString(), QStringLiteral("é😀/"));
        // A repeated member keeps its first place and takes the last value.
        const auto repeated = OrderedJsonValue::fromJson(R"({"x":1,"y":2,"x":3})").toObject();
        QCOMPARE(repeated.keys(), (QStringList{"x", "y"}));
        QCOMPARE(repeated.value("x").toInteger(), 3);
    }

    void refusesMalformedDocuments_data()
    {
        QTest::addColumn<QByteArray>("text");
        // Each row is outside strict JSON, holds a number too large or too small for a double, or
        // nests too deep; all must throw.
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("trailing-comma-array") << QByteArray("[1,]");
        QTest::newRow("trailing-comma-object") << QByteArray(R"({"a":1,})");
        QTest::newRow("leading-zero") << QByteArray("01");
        QTest::newRow("plus-sign") << QByteArray("+1");
        QTest::newRow("bare-fraction") << QByteArray(".5");
        QTest::newRow("dangling-point") << QByteArray("1.");
        QTest::newRow("dangling-exponent") << QByteArray("1e");
        QTest::newRow("nan") << QByteArray("NaN");
        QTest::newRow("infinity") << QByteArray("Infinity");
        QTest::newRow("too-large") << QByteArray("1e400");
        QTest::newRow("too-small") << QByteArray("1e-400");
        QTest::newRow("single-quotes") << QByteArray("'a'");
        QTest::newRow("comment") << QByteArray("[1] // x");
        QTest::newRow("raw-newline-in-string") << QByteArray("\"a\nb\"");
        // Bytes that are not valid UTF-8, or a multibyte character cut off by an escape, are
        // refused.
        QTest::newRow("invalid-utf8") << QByteArray("\"\xC3\x28\"");
        QTest::newRow("utf8-cut-by-an-escape") << QByteArray("\"\xC3\\n\"");
        QTest::newRow("unterminated") << QByteArray("\"abc");
        QTest::newRow("bad-escape") << QByteArray("\"\\x\"");
        QTest::newRow("short-unicode-escape") << QByteArray("\"\\u12\"");
        QTest::newRow("two-documents") << QByteArray("1 2");
        QTest::newRow("unquoted-key") << QByteArray("{a:1}");
        QTest::newRow("missing-colon") << QByteArray(R"({"a" 1})");
        // 600 nested arrays exceed the parser's depth limit.
        QTest::newRow("too-deep") << QByteArray(600, '[') + QByteArray(600, ']');
        QTest::newRow("truncated-literal") << QByteArray("tru");
    }

    void refusesMalformedDocuments()
    {
        QFETCH(QByteArray, text);
        QVERIFY_THROWS_EXCEPTION(OrderedJsonError, OrderedJsonValue::fromJson(text));
    }

    void writerRefusesMisuse()
    {
        {
            OrderedJsonWriter w;
            w.beginObject();
            // Inside an object every value needs a key first.
            QVERIFY_THROWS_EXCEPTION(OrderedJsonError, w.value(1)); // no key
        }
        {
            OrderedJsonWriter w;
            w.beginObject().key(u"a");
            QVERIFY_THROWS_EXCEPTION(OrderedJsonError, w.key(u"b"));   // two keys
            // A key left without a value stops the object from closing.
            QVERIFY_THROWS_EXCEPTION(OrderedJsonError, w.endObject()); // key without value
        }
        {
            OrderedJsonWriter w;
            w.beginArray();
            // Closers and keys must match the open container.
            QVERIFY_THROWS_EXCEPTION(OrderedJsonError, w.endObject());
            QVERIFY_THROWS_EXCEPTION(OrderedJsonError, w.key(u"a"));
            QVERIFY(!w.isComplete());
            // Text is given only for a complete document.
            QVERIFY_THROWS_EXCEPTION(OrderedJsonError, w.toJson());
        }
        {
            OrderedJsonWriter w;
            w.value(1);
            QVERIFY(w.isComplete());
            // Only one top-level value may be written.
            QVERIFY_THROWS_EXCEPTION(OrderedJsonError, w.value(2)); // one top-level value
        }
        {
            OrderedJsonWriter w;
            // quint64's maximum, which no qint64 can hold, is refused rather than written.
            QVERIFY_THROWS_EXCEPTION(OrderedJsonError, w.value(std::numeric_limits<quint64>::max()));
        }
    }

    void writesRowValues()
    {
        OrderedJsonWriter w;
        // QVariant values map to JSON kinds: invalid to null, qint64 to an integer, a double to a
        // number with .0, lists to arrays and maps to objects.
        w.beginArray()
            .value(QVariant())
            .value(QVariant(qint64(7)))
            .value(QVariant(2.0))
            .value(QVariant(QStringLiteral("t")))
            .value(QVariant(QVariantList{1, QStringLiteral("x")}))
            .value(QVariant(QVariantMap{{QStringLiteral("k"), true}}))
            .endArray();
        QCOMPARE(w.toJson(), QByteArray(R"([null,7,2.0,"t",[1,"x"],{"k":true}])"));
        OrderedJsonWriter blob;
        // A byte array has no JSON kind and is refused.
        QVERIFY_THROWS_EXCEPTION(OrderedJsonError, blob.value(QVariant(QByteArray("\x01", 1))));
    }

    void valueRoundTripAndEquality()
    {
        const QByteArray text = R"({"a":[1,2.5,"s",null,{"b":false}],"c":{}})";
        const auto value = OrderedJsonValue::fromJson(text);
        // Parsing and then writing gives back the same text, so member order and number kinds
        // survive.
        QCOMPARE(value.toJson(), text);
        QCOMPARE(OrderedJsonValue::fromJson(value.toJson()), value);
        // Equality tells integer 1 from double 1.0, and member order counts.
        QVERIFY(OrderedJsonValue(1) != OrderedJsonValue(1.0));
        QVERIFY(OrderedJsonValue::fromJson(R"({"a":1,"b":2})") != OrderedJsonValue::fromJson(R"({"b":2,"a":1})"));
    }

    void readerStreamsTokens()
    {
        using Token = OrderedJsonReader::Token;
        const QByteArray text = "[{\"a\":1,\"skip\":{\"x\":[1,{\"y\":null}]},\"b\\u0041\":-2.5,\"c\":\"t\"},true]";
        OrderedJsonReader r(text);
        QList<Token> tokens;
        QStringList keys;
        // Pulls tokens until End, recording each key's decoded text.
        for (Token t = r.next(); t != Token::End; t = r.next()) {
            tokens.append(t);
            if (t == Token::Key) {
                keys.append(r.text());
                // skipValue after a key skips that key's whole nested value, so none of its tokens
                // appear in the list below.
                if (r.keyIs(QLatin1StringView("skip")))
                    r.skipValue();
            }
        }
        QCOMPARE(tokens, (QList<Token>{Token::BeginArray, Token::BeginObject, Token::Key, Token::Integer, Token::Key,
                                       Token::Key, Token::Double, Token::Key, Token::String, Token::EndObject,
                                       Token::Bool, Token::EndArray}));
        QCOMPARE(keys, (QStringList{"a", "skip", "bA", "c"}));

        const QByteArray escapedText = "{\"b\\u0041\":1}";
        OrderedJsonReader escaped(escapedText);
        escaped.next();
        QCOMPARE(escaped.next(), Token::Key);
        // keyIs compares the decoded key as a whole, against Latin-1 or UTF-16 text; a prefix or a
        // longer text does not match.
        QVERIFY(escaped.keyIs(QLatin1StringView("bA")));
        QVERIFY(!escaped.keyIs(QLatin1StringView("b")));
        QVERIFY(escaped.keyIs(QStringView(u"bA")));
        QVERIFY(!escaped.keyIs(QStringView(u"bAc")));

        const QByteArray membersText = "{\"plain\":1,\"金额\":2}";
        OrderedJsonReader members(membersText);
        members.next();
        QCOMPARE(members.next(), Token::Key);
        QVERIFY(members.keyIs(QStringView(u"plain")));
        QVERIFY(!members.keyIs(QStringView(u"plai")));
        // A different non-ASCII character in the same place must not match.
        QVERIFY(!members.keyIs(QStringView(u"pläin")));
        members.next();
        QCOMPARE(members.next(), Token::Key);
        // Non-ASCII keys compare by their decoded text too.
        QVERIFY(members.keyIs(QStringView(u"金额")));
        QVERIFY(!members.keyIs(QStringView(u"金")));

        OrderedJsonReader trailing("{} x");
        trailing.next();
        trailing.next();
        // Text after the single top-level value throws on the next call.
        QVERIFY_THROWS_EXCEPTION(OrderedJsonError, trailing.next());
    }

    // A string is checked when read and decoded only when its text is asked for: the
    // answer on unpaired surrogates, given without decoding, agrees with the text, and
    // the text is the same whether asked for once or twice.
    void readerTellsWellFormedTextsWithoutDecoding_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("wellFormed");
        QTest::newRow("ascii") << QByteArray("\"abc\"") << QStringLiteral("abc") << true;
        QTest::newRow("utf-8 and escapes")
            << QByteArray("\"金\\n\\\"额\\\\/\\/\\t\"") << QStringLiteral("金\n\"额\\//\t") << true;
        QTest::newRow("pair") << QByteArray("\"a\\ud83d\\ude00b\"") << QStringLiteral("a\U0001F600b") << true;
        QTest::newRow("high alone at end")
            << QByteArray("\"a\\ud83d\"") << QStringLiteral("a") + QChar(0xD83D) << false;
        QTest::newRow("high before text") << QByteArray("\"\\ud83dx\"") << QChar(0xD83D) + QStringLiteral("x") << false;
        QTest::newRow("high before escape")
            << QByteArray("\"\\ud83d\\n\"") << QChar(0xD83D) + QStringLiteral("\n") << false;
        // The first high surrogate is unpaired, since another high follows it.
        QTest::newRow("two highs") << QByteArray("\"\\ud83d\\ud83d\\ude00\"")
                                   << QString(QChar(0xD83D)) + QChar(0xD83D) + QChar(0xDE00) << false;
        QTest::newRow("low alone") << QByteArray("\"x\\ude00\"") << QStringLiteral("x") + QChar(0xDE00) << false;
        QTest::newRow("low after text") << QByteArray("\"\\ud83dx\\ude00\"")
                                        << QChar(0xD83D) + QStringLiteral("x") + QChar(0xDE00) << false;
    }

    void readerTellsWellFormedTextsWithoutDecoding()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, expected);
        QFETCH(bool, wellFormed);
        // The string appears twice, so the second copy is checked for well-formedness before any
        // of its text is asked for.
        const QByteArray document = "[" + json + "," + json + "]";
        OrderedJsonReader reader(document);
        QCOMPARE(reader.next(), OrderedJsonReader::Token::BeginArray);
        QCOMPARE(reader.next(), OrderedJsonReader::Token::String);
        // Well-formed means no unpaired surrogate, and the answer comes before any decoding.
        QCOMPARE(reader.textIsWellFormed(), wellFormed);
        QCOMPARE(reader.text(), expected);
        // takeText after text must give the same string, so text leaves the decoded string in
        // place.
        QCOMPARE(reader.takeText(), expected);
        QCOMPARE(reader.next(), OrderedJsonReader::Token::String);
        QCOMPARE(reader.textIsWellFormed(), wellFormed);
        QCOMPARE(reader.takeText(), expected);
        QCOMPARE(reader.next(), OrderedJsonReader::Token::EndArray);
    }

    // Imported documents can be large: members are found through an index, and a
    // repeated key still keeps its first place.
    void largeObjects()
    {
        OrderedJsonWriter w;
        w.beginObject();
        for (int i = 0; i < 50000; ++i)
            w.member(QStringLiteral("k%1").arg(i), i);
        // A repeated k7 takes the last value but stays at position 7, so the object still has
        // 50000 members.
        w.member(u"k7", QStringLiteral("again"));
        w.endObject();
        const auto object = OrderedJsonValue::fromJson(w.toJson()).toObject();
        QCOMPARE(object.size(), 50000);
        QCOMPARE(object.keys().at(7), QStringLiteral("k7"));
        QCOMPARE(object.value(QStringLiteral("k7")).toString(), QStringLiteral("again"));
        QCOMPARE(object.value(QStringLiteral("k49999")).toInteger(), 49999);
        QVERIFY(!object.contains(QStringLiteral("k50000")));
        OrderedJsonObject copy = object;
        // After a removal, lookups still find later keys and the order closes up, so k1 becomes
        // first.
        QVERIFY(copy.remove(QStringLiteral("k0")));
        QCOMPARE(copy.value(QStringLiteral("k1")).toInteger(), 1);
        QCOMPARE(copy.keys().first(), QStringLiteral("k1"));
    }
};

QTEST_GUILESS_MAIN(TestOrderedJson)
#include "tst_ordered_json.moc"
