#pragma once

#include "foundation/plist/PropertyList.h"

#include <QByteArrayView>
#include <QStringView>

#include <memory>
#include <vector>

// The binary form of property lists ("bplist00"), read and written straight between the
// bytes and QVariant values. Used through PropertyList.
namespace PropertyListBinary {

bool isBinary(QByteArrayView data);
// Reads the list's root value, bounded by the limits.
std::optional<QVariant> read(QByteArrayView data, const PropertyListLimits &limits, QString *error);
// Empty when the value holds something a property list cannot hold or that the reader's
// default limits would refuse (error tells what).
QByteArray write(const QVariant &value, QString *error);

// Writes a list object by object, for a caller that holds no value tree: the same bytes as
// write() for the same objects added in the order write() walks them. Objects are numbered
// as they are added, the first is the root; a container is added before its items, and its
// references (keys, then values, for a dictionary) are set once they are. Equal scalars and
// UIDs are stored once. Failures (nothing answered) are told through the error.
class Writer
{
public:
    explicit Writer(QString *error);
    ~Writer();
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;

    // A whole value, as write() adds it.
    std::optional<quint64> value(const QVariant &value);
    std::optional<quint64> string(const QString &text);
    quint64 integer(qint64 value);
    quint64 real(double value);
    quint64 boolean(bool value);
    quint64 uid(quint64 value);
    quint64 array(quint64 count);
    quint64 dictionary(quint64 count);
    void setReferences(quint64 container, const std::vector<quint64> &references);
    // Makes room for about this many objects, references and bytes of objects at once, so
    // that a large list is not copied as it grows.
    void reserve(quint64 objects, quint64 references, quint64 bytes);
    QByteArray finish();

private:
    struct State;
    std::unique_ptr<State> d;
};

class Reader;

// A binary list checked whole as read() checks it, whose objects are then read one at a
// time where they are wanted, so that a reader of a few values of a large list makes no
// value of the rest. Objects are named by their number in the list.
class Document
{
public:
    // The data must outlive the document.
    Document(QByteArrayView data, const PropertyListLimits &limits);
    ~Document();
    Document(const Document &) = delete;
    Document &operator=(const Document &) = delete;

    // False, with read()'s error, where read() refuses the list; the rest only after true.
    bool open(QString *error);

    enum class Kind { Array, Dictionary, Uid, Other };
    quint64 root() const;
    Kind kind(quint64 object) const;
    // The items of an array.
    quint64 count(quint64 array) const;
    quint64 item(quint64 array, quint64 i) const;
    // The value under the key, the last one where a key repeats, as read() keeps it.
    std::optional<quint64> find(quint64 dictionary, QStringView key) const;
    quint64 uid(quint64 object) const;
    // The object's value as read() would hold it.
    QVariant value(quint64 object);

private:
    std::unique_ptr<Reader> d;
};

} // namespace PropertyListBinary
