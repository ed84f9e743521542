#include "foundation/Clock.h"

QDateTime Clock::now() const
{
    return QDateTime::currentDateTime();
}
