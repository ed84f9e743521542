#pragma once

#include <QLocale>

// The default locale, held on this thread while the object lives: a save rounds the
// earnings of every event in it, and Qt takes a lock each time it is asked for the default.
// The locale in force when the hold began is the one every rounding inside it uses.
class RoundingLocale
{
public:
    RoundingLocale();
    ~RoundingLocale();
    RoundingLocale(const RoundingLocale &) = delete;
    RoundingLocale &operator=(const RoundingLocale &) = delete;

    // The locale held on this thread; nothing outside a hold.
    static const QLocale *held();

private:
    const QLocale m_locale;
    const QLocale *m_outer;
};
