#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <initializer_list>
#include <span>

// The shape of a stored dictionary, checked before anything reads it, so that a file
// with a value of the wrong type is refused whole instead of loading half of it.
namespace StoredForm {

enum class Kind { String, Number, Date, Data, Array, Dictionary };

struct KeyKind
{
    QString key;
    Kind kind;
};

// Whether the value is of the kind; integers, reals and booleans are all numbers.
bool hasKind(const QVariant &value, Kind kind);

// Names the first present key whose value is not of its kind; empty when every
// present key fits (absent keys are not checked).
QString typeError(const QVariantMap &values, std::span<const KeyKind> table);
QString typeError(const QVariantMap &values, std::initializer_list<KeyKind> table);

// The values under keys the table does not name: a later version's, which a save writes
// back as they were read.
QVariantMap unknownValues(const QVariantMap &values, std::span<const KeyKind> table);

// Names the first element of the array under the key that is not a dictionary or
// whose dictionary `elementError` finds fault with; empty when all fit.
template<typename ElementCheck>
QString arrayOfDictionariesError(const QVariantMap &values, const QString &key, ElementCheck elementError)
{
    const QVariantList elements = values.value(key).toList();
    for (qsizetype i = 0; i < elements.size(); ++i) {
        if (!hasKind(elements[i], Kind::Dictionary))
            return key + u'[' + QString::number(i) + QStringLiteral("] is not a dictionary");
        const QString error = elementError(elements[i].toMap());
        if (!error.isEmpty())
            return key + u'[' + QString::number(i) + QStringLiteral("].") + error;
    }
    return {};
}

} // namespace StoredForm
