#pragma once

#include <QString>

// What the client's record and its account (Client.cpp, ClientAccount.cpp) both use.
namespace ClientShared {

// An index past either end appends, as the documents' relationship inserts do.
inline qsizetype clampedIndex(qsizetype index, qsizetype count)
{
    return index < 0 || index > count ? count : index;
}

} // namespace ClientShared
