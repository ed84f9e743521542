#pragma once

#include "foundation/plist/PropertyList.h"

#include <QByteArrayView>

// The binary form of property lists ("bplist00"), read and written straight between the
// bytes and QVariant values. Used through PropertyList.
namespace PropertyListBinary {

bool isBinary(QByteArrayView data);
// Reads the list's root value, bounded by the limits.
std::optional<QVariant> read(QByteArrayView data, const PropertyListLimits &limits, QString *error);
// Empty when the value holds something a property list cannot hold or that the reader's
// default limits would refuse (error tells what).
QByteArray write(const QVariant &value, QString *error);

} // namespace PropertyListBinary
