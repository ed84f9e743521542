/*
 * Builds the new list element by element, detaching each copy before it is appended.
 */
#include "foundation/objects/MutableCopy.h"

QVariantList superMutableCopy(const QVariantList &array)
{
    QVariantList copy;
    copy.reserve(array.size());
    for (const QVariant &element : array) {
        QVariant elementCopy = element;
        elementCopy.detach();
        copy.append(std::move(elementCopy));
    }
    return copy;
}
