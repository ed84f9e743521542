#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

// One vCard (versions 2.1, 3.0 and 4.0) as its list of properties, with the reader and
// writer of the text form: line folding, quoted-printable and character sets of old
// cards, parameter quoting and the backslash escapes of values. What the properties
// mean is ContactVCard's business.
class VCard
{
public:
    // One content line: group.NAME;PARAM=a,b:value
    struct Property
    {
        QString group; // as written; empty when none
        QString name; // upper case
        QList<QPair<QString, QStringList>> parameters; // names upper case, values unquoted
        QString value; // still escaped; quoted-printable decoded

        QStringList parameterValues(const QString &name) const;
        bool hasParameter(const QString &name) const;
        // Whether a TYPE value equals type, ignoring case.
        bool hasType(const QString &type) const;
        // The value with its escapes resolved.
        QString text() const;
        // The components of a structured value (N, ADR, ORG), each unescaped.
        QStringList components() const;
        bool operator==(const Property &) const = default;
    };

    // Input above this size is refused outright.
    static constexpr qsizetype kMaxInputBytes = 20 * 1024 * 1024;

    QString version = QStringLiteral("3.0");
    QList<Property> properties; // without BEGIN, END and VERSION

    bool operator==(const VCard &) const = default;

    // Every card of the text; nothing, with *error set, when the text is not well formed.
    static std::optional<QList<VCard>> parse(const QByteArray &data, QString *error = nullptr);
    // One content line (already unfolded), e.g. one kept from an earlier card.
    static std::optional<Property> parseLine(const QByteArray &line, QString *error = nullptr);

    // CRLF lines folded at 75 octets, UTF-8.
    QByteArray toByteArray() const;
    // One content line, unfolded, without its line break.
    static QString lineText(const Property &property);

    QList<Property> propertiesNamed(const QString &name) const;
    // The first property of that name, or nothing.
    std::optional<Property> property(const QString &name) const;
    void add(const QString &name, const QString &value, const QList<QPair<QString, QStringList>> &parameters = {}, const QString &group = {});

    // Text values escaped for a value: backslash, comma, semicolon, line breaks.
    static QString escape(const QString &text);
    static QString unescape(QStringView value);
    static QString joinComponents(const QStringList &components);
};
