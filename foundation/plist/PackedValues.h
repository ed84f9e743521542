#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <array>
#include <optional>
#include <string>
#include <vector>

class Decimal;

// A compact binary form for answers too large to travel as keyed archives: numbers as
// variable-length integers, each text written once into a table and named by its number
// after that. Values read back as a keyed archive gives them back: integers as qint64
// (quint64 beyond its range), reals as double, dates in UTC to the millisecond, Decimal
// as the archive's exponent and mantissa hold it, string lists as lists, hashes as maps.
//
// The form has no keys: writer and reader agree on the order of what they write.
class PackedWriter
{
public:
    PackedWriter();

    void count(quint64 value);
    void integer(qint64 value);
    void real(double value);
    void boolean(bool value);
    // A null text reads back null, an empty one empty.
    void text(const QString &value);
    // An invalid date reads back invalid.
    void date(const QDateTime &value);
    // Fails for a number a keyed archive cannot hold either.
    void decimal(const Decimal &value);
    void bytes(const QByteArray &value);
    // Plain values, lists and maps of them, as a keyed archive takes them; anything else
    // fails the whole answer.
    void value(const QVariant &value);

    void fail(const QString &error);
    bool hasError() const { return !m_error.isEmpty(); }
    QString error() const { return m_error; }

    // The table and what was written; empty after a failure.
    QByteArray finish(QString *error = nullptr);

private:
    void put(char byte) { m_body.push_back(byte); }
    qint64 msecsOf(const QDateTime &value);

    // A report's answer is millions of small writes: a plain byte string takes each
    // without the checks a QByteArray's append makes.
    std::string m_body;
    QHash<QString, quint32> m_textNumbers;
    std::vector<QString> m_texts;
    struct KnownDate
    {
        QDateTime date;
        qint64 msecs = 0;
    };
    std::array<KnownDate, 256> m_knownDates;
    // Whether this thread's local clock follows the system zone as it is now.
    bool m_clockFollowed = false;
    QString m_error;
};

// Reads what a PackedWriter wrote, from a peer that may send anything: every count is
// checked against the bytes left before room is made for it, nesting is bounded, and
// after the first fault every read answers an empty value and the reader stays failed.
class PackedReader
{
public:
    static constexpr int MaxDepth = 64;

    explicit PackedReader(const QByteArray &data);

    // Fails unless at least `minimumBytes` bytes could follow for each of them.
    quint64 count(qsizetype minimumBytes = 1);
    qint64 integer();
    double real();
    // Fails for a finite number beyond a float's range.
    float single();
    bool boolean();
    QString text();
    QDateTime date();
    Decimal decimal();
    QByteArray bytes();
    QVariant value();

    void fail(const QString &error);
    bool hasError() const { return !m_error.isEmpty(); }
    QString error() const { return m_error; }
    // Whether every byte was read without a fault.
    bool atEnd() const { return !hasError() && m_at == m_end; }

private:
    std::optional<quint64> varint();
    std::optional<quint8> byte();
    QVariant valueAt(int depth);

    QByteArray m_data;
    const char *m_at = nullptr;
    const char *m_end = nullptr;
    std::vector<QString> m_texts;
    QString m_error;
};
