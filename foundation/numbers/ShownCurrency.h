#pragma once

#include <QtCore/QList>
#include <QtCore/QLocale>
#include <QtCore/QString>

// The currency amounts are shown in: the locale's own (its monetary category, for the
// system locale), else the one the user chose for locales that name none, such as C or
// a language without a region. Empty when neither names one: amounts then show as plain
// numbers, never with the generic sign.
QString shownCurrencyCode(const QLocale &locale = QLocale());

// Whether the locale names a currency of its own, so that the choice does not apply.
bool localeNamesCurrency(const QLocale &locale = QLocale());

// The user's choice as an ISO 4217 code; anything else, or empty, chooses none. Any thread
// may read it; the main thread sets it from the preferences.
void setChosenCurrency(const QString &code);
QString chosenCurrency();

// Counts the changes of the choice, so that texts and formatters kept for a locale are
// made again after one.
int chosenCurrencyGeneration();

// The currencies in use today, as code and name in the locale's language, by code.
struct CurrencyName
{
    QString code;
    QString name;
};
QList<CurrencyName> currenciesInUse(const QLocale &locale = QLocale());
