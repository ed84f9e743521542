#pragma once

#include <QVariantList>

// A new list of copies of the elements, in order, each detached from the
// element it was copied from.
QVariantList superMutableCopy(const QVariantList &array);
