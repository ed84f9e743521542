#pragma once

#include "foundation/PropertyList.h"

#include <QByteArrayView>

// The XML form of property lists, read and written straight between the bytes and
// QVariant values. Used through PropertyList.
namespace PropertyListXml {

// Reads one value from an XML property list, bounded by the limits' depth.
std::optional<QVariant> read(QByteArrayView data, const PropertyListLimits &limits, QString *error);
// Empty when the value holds something a property list cannot hold or that the reader's
// default limits would refuse (error tells what).
QByteArray write(const QVariant &value, QString *error);

} // namespace PropertyListXml
