#pragma once

#include "foundation/objects/KeyValueObject.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

// A filter over key-value objects in the predicate format the stored model's documents
// quote: comparisons of a key path with a constant, "key==value", "!=", "<", ">", "<=",
// ">=", joined by "&&" or "||" ("AND", "OR"; && binds tighter). A constant is a number,
// YES or NO, a quoted text, or "%@", which takes the next argument.
//
// Numbers, booleans and decimals compare by value, texts exactly. A key without a value
// (nil) equals nothing, differs from everything and orders with nothing.
class KeyPredicate
{
public:
    enum class Operator { Equal, NotEqual, Less, Greater, LessOrEqual, GreaterOrEqual };

    // Nothing (with an error) for a format outside that grammar or with too few arguments.
    static std::optional<KeyPredicate> fromFormat(const QString &format, const QVariantList &arguments = {}, QString *error = nullptr);
    // For formats fixed in the program: a malformed one is a programming error.
    static KeyPredicate withFormat(const QString &format, const QVariantList &arguments = {});
    static KeyPredicate comparison(const QString &keyPath, Operator op, const QVariant &value);
    static KeyPredicate conjunction(const QList<KeyPredicate> &predicates);
    static KeyPredicate disjunction(const QList<KeyPredicate> &predicates);

    bool evaluate(const KeyValueObject &object) const;

    // The elements (pointers or shared pointers to key-value objects) that match, in order.
    template<class List>
    List filtered(const List &objects) const
    {
        List result;
        for (const auto &object : objects) {
            if (object && evaluate(*object))
                result.append(object);
        }
        return result;
    }

    // The format with its arguments filled in, such as activityType == "activityTypeInvoice".
    QString predicateFormat() const;

    struct Node;

private:
    explicit KeyPredicate(std::shared_ptr<const Node> root);
    std::shared_ptr<const Node> m_root;
};
