#pragma once

#include "foundation/plist/PropertyList.h"

#include <QByteArrayView>
#include <QDateTime>

#include <functional>
#include <memory>
#include <vector>

// The XML form of property lists, read and written straight between the bytes and
// QVariant values. Used through PropertyList.
namespace PropertyListXml {

// Reads one value from an XML property list, bounded by the limits. consumed, when set,
// hears now and then how many leading bytes the reader will not look at again (but
// for the line number of an error).
std::optional<QVariant> read(QByteArrayView data, const PropertyListLimits &limits, QString *error, const std::function<void(qsizetype)> &consumed = {});
// Empty when the value holds something a property list cannot hold or that the reader's
// default limits would refuse (error tells what).
QByteArray write(const QVariant &value, QString *error);

// Writes one XML property list piece by piece, so that a large value need not be built
// whole first. Values pass the same checks as write(); after the first failure nothing
// more is written and finish() gives nothing.
class Writer
{
public:
    explicit Writer(QString *error = nullptr);
    ~Writer();
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;

    // From now on a text with half of a UTF-16 surrogate pair standing alone fails, as one
    // with a NUL does, instead of being written with U+FFFD in its place: for a caller that
    // repairs such values and says so.
    void refuseLoneSurrogates();

    bool beginDictionary();
    bool endDictionary();
    bool beginArray();
    bool endArray();
    // The key of the next value of the open dictionary.
    bool key(const QString &key);
    // One value, containers included, in the open container (or as the whole list).
    bool value(const QVariant &value);
    // One value of these types, as value() writes it.
    bool string(const QString &text);
    bool integer(qint64 value);
    bool real(double value);
    bool boolean(bool value);
    bool date(const QDateTime &when);
    // A stretch of an earlier list that a writer wrote for one value at the same nesting
    // depth, unchecked: the caller vouches that they are such bytes. Only noted, never
    // copied: whoever stores the list puts it where stretches() says.
    void appendStretch(qsizetype offset, qsizetype length);
    // Blanks between the items of the open container, which every reader skips: room for
    // what is written there later to grow into, or to fill what it no longer takes.
    void pad(qsizetype bytes);
    // The list's size so far, the stretches counted.
    qsizetype size() const;
    // Room for this many bytes in all, so that a list of about a known size is not copied
    // as it grows.
    void reserve(qsizetype bytes);
    // Where the next item of the open container starts. It finishes the container's
    // opening tag, so an item must follow.
    qsizetype itemStart();
    // The number of containers open.
    int depth() const;
    // The whole list, or nothing after a failure or with a container left open. With
    // stretches, the writer's own bytes, which the stretches go between.
    std::optional<QByteArray> finish();
    // Where each noted stretch goes in what finish() gives, in order; adjacent stretches
    // of the earlier list are noted as one.
    struct Stretch
    {
        qsizetype at = 0;
        qsizetype offset = 0;
        qsizetype length = 0;
        bool operator==(const Stretch &) const = default;
    };
    const std::vector<Stretch> &stretches() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace PropertyListXml
