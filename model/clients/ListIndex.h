#pragma once

#include <QtGlobal>

// Where the model's list inserts put an object.
namespace ListIndex {

// An index past either end appends, as the documents' relationship inserts do.
inline qsizetype clampedIndex(qsizetype index, qsizetype count)
{
    return index < 0 || index > count ? count : index;
}

} // namespace ListIndex
