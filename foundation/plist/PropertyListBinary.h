#pragma once

#include "foundation/plist/PropertyList.h"

#include <QByteArrayView>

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
    QByteArray finish();

private:
    struct State;
    std::unique_ptr<State> d;
};

} // namespace PropertyListBinary
