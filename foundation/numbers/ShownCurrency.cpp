#include "foundation/numbers/ShownCurrency.h"

#include <QMutexLocker>

#include <unicode/ucurr.h>
#include <unicode/uenum.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <utility>

namespace {

constinit QBasicMutex chosenLock;
constinit std::atomic<int> generation = 0;

QString &chosenSlot()
{
    // Never freed: a text read from any thread until the process ends.
    static QString *const chosen = new QString;
    return *chosen;
}

bool isKnownCurrency(const QString &code)
{
    if (code.size() != 3)
        return false;
    for (QChar c : code) {
        if (c < u'A' || c > u'Z')
            return false;
    }
    // ICU knows the codes in use and those gone; any other is no currency.
    UErrorCode status = U_ZERO_ERROR;
    const bool known = ucurr_isAvailable(reinterpret_cast<const UChar *>(code.utf16()), U_DATE_MIN, U_DATE_MAX, &status) && U_SUCCESS(status);
    // ISO's codes for no currency, testing and metals are no money to show amounts in.
    return known && !code.startsWith(u'X');
}

} // namespace

bool localeNamesCurrency(const QLocale &locale)
{
    // Asking the system locale for its currency is slow: the answer is kept for the locale
    // last asked about.
    thread_local std::optional<std::pair<QLocale, bool>> last;
    if (!last || !(last->first == locale))
        last.emplace(locale, isKnownCurrency(locale.currencySymbol(QLocale::CurrencyIsoCode)));
    return last->second;
}

QString shownCurrencyCode(const QLocale &locale)
{
    return localeNamesCurrency(locale) ? locale.currencySymbol(QLocale::CurrencyIsoCode) : chosenCurrency();
}

void setChosenCurrency(const QString &code)
{
    const QString kept = isKnownCurrency(code) ? code : QString();
    {
        const QMutexLocker locker(&chosenLock);
        if (chosenSlot() == kept)
            return;
        chosenSlot() = kept;
    }
    generation.fetch_add(1, std::memory_order_release);
}

QString chosenCurrency()
{
    const QMutexLocker locker(&chosenLock);
    return chosenSlot();
}

int chosenCurrencyGeneration()
{
    return generation.load(std::memory_order_acquire);
}

QList<CurrencyName> currenciesInUse(const QLocale &locale)
{
    QList<CurrencyName> names;
    UErrorCode status = U_ZERO_ERROR;
    UEnumeration *codes = ucurr_openISOCurrencies(UCURR_COMMON | UCURR_NON_DEPRECATED, &status);
    if (U_FAILURE(status))
        return names;
    const QByteArray language = locale.name().toLatin1();
    while (const char *code = uenum_next(codes, nullptr, &status)) {
        if (U_FAILURE(status))
            break;
        const QString text = QString::fromLatin1(code);
        if (!isKnownCurrency(text))
            continue;
        UBool isChoice = false;
        int32_t length = 0;
        UErrorCode named = U_ZERO_ERROR;
        const UChar *name = ucurr_getName(reinterpret_cast<const UChar *>(text.utf16()), language.constData(), UCURR_LONG_NAME, &isChoice, &length, &named);
        names.append({text, U_SUCCESS(named) && name ? QString(reinterpret_cast<const QChar *>(name), length) : text});
    }
    uenum_close(codes);
    std::sort(names.begin(), names.end(), [](const CurrencyName &a, const CurrencyName &b) { return a.code < b.code; });
    return names;
}
