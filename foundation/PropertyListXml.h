#pragma once

#include "foundation/PropertyList.h"

#include <QByteArrayView>

#include <functional>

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

} // namespace PropertyListXml
