/*
 * Filters key-value objects with a tree of comparisons joined by And and Or. A tree comes either
 * from PredicateParser, which reads the text format, or from the factory functions, which join the
 * roots of existing predicates. Evaluation walks the tree recursively, fetching each value by key
 * path and ordering it against the constant; formatting walks the same tree to write it as text.
 * Nodes are const once a predicate holds them, so several predicates can share one subtree without
 * copying it.
 */
#include "foundation/objects/KeyPredicate.h"

#include "foundation/numbers/Decimal.h"
#include "foundation/numbers/NumberVariant.h"

#include <QDateTime>
#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

// A Comparison uses keyPath, op and value, while And and Or use children. An Or whose texts are
// filled also uses keyPath, and keeps its children because formatNode writes the predicate from
// them.
struct KeyPredicate::Node
{
    enum class Kind { Comparison, And, Or };
    Kind kind = Kind::Comparison;
    QString keyPath;
    Operator op = Operator::Equal;
    QVariant value;
    QList<std::shared_ptr<const Node>> children;
    // An Or of texts equal under one key path, as a set: one look-up and one hash probe
    // for the whole choice, however many texts it holds.
    QSet<QString> texts;
};

namespace {

using Node = KeyPredicate::Node;
using Operator = KeyPredicate::Operator;

bool isNumeric(const QVariant &value)
{
    return isNumber(value) || value.metaType() == QMetaType::fromType<Decimal>();
}

Decimal asDecimal(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<Decimal>())
        return value.value<Decimal>();
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return Decimal::fromDouble(value.toDouble());
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        // Unsigned 64-bit values go through their text, because those above 9223372036854775807 do
        // not fit the signed number that the default branch uses.
        return Decimal::fromString(QString::number(value.toULongLong()));
    default:
        return Decimal::fromInt(value.toLongLong());
    }
}

// -1, 0 or 1, or nothing when the two cannot be ordered.
std::optional<int> order(const QVariant &left, const QVariant &right)
{
    // A missing value has no place in any order. The empty result is not the same as 0, and
    // compare() relies on that difference to keep nil from equalling anything.
    if (!left.isValid() || left.isNull() || !right.isValid())
        return std::nullopt;
    if (isNumeric(left) && isNumeric(right)) {
        const Decimal a = asDecimal(left);
        const Decimal b = asDecimal(right);
        // NaN has no order either, so a NaN value is unequal even to another NaN.
        if (a.isNaN() || b.isNaN())
            return std::nullopt;
        return a.compare(b);
    }
    if (left.typeId() == QMetaType::QString && right.typeId() == QMetaType::QString) {
        const int c = left.toString().compare(right.toString());
        // QString's compare may return any negative or positive number, so the result is brought
        // down to its sign. The comparison is case-sensitive, which the text set of an Or also
        // depends on.
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    if (left.typeId() == QMetaType::QDateTime && right.typeId() == QMetaType::QDateTime) {
        const QDateTime a = left.toDateTime(), b = right.toDateTime();
        return a < b ? -1 : (b < a ? 1 : 0);
    }
    // Values of different kinds are not converted to each other: the text "5" and the number 5 end
    // here, so == fails for them and != holds.
    return std::nullopt;
}

bool compare(const QVariant &left, Operator op, const QVariant &right)
{
    const std::optional<int> c = order(left, right);
    // Without an order only != is true. For a missing value both x<5 and x>=5 are therefore false,
    // so swapping an operator for its opposite does not always invert the result.
    if (!c)
        return op == Operator::NotEqual;
    switch (op) {
    case Operator::Equal:
        return *c == 0;
    case Operator::NotEqual:
        return *c != 0;
    case Operator::Less:
        return *c < 0;
    case Operator::Greater:
        return *c > 0;
    case Operator::LessOrEqual:
        return *c <= 0;
    case Operator::GreaterOrEqual:
        return *c >= 0;
    }
    return false;
}

bool evaluateNode(const Node &node, const KeyValueObject &object)
{
    switch (node.kind) {
    case Node::Kind::Comparison:
        return compare(object.valueForKeyPath(node.keyPath), node.op, node.value);
    case Node::Kind::And:
        for (const auto &child : node.children) {
            if (!evaluateNode(*child, object))
                return false;
        }
        // Reached when no child failed, which includes an And without children. withFormat()
        // relies on this for its predicate that matches everything.
        return true;
    case Node::Kind::Or:
        // The set gives the same answer as trying each child, because texts match exactly. The
        // type check comes first so that a missing value or a number is not turned into a text and
        // then found in the set.
        if (!node.texts.isEmpty()) {
            const QVariant value = object.valueForKeyPath(node.keyPath);
            return value.typeId() == QMetaType::QString && node.texts.contains(value.toString());
        }
        for (const auto &child : node.children) {
            if (evaluateNode(*child, object))
                return true;
        }
        // An Or without children ends here and matches nothing, the counterpart of the empty And.
        return false;
    }
    return false;
}

QString operatorText(Operator op)
{
    switch (op) {
    case Operator::Equal:
        return u"=="_s;
    case Operator::NotEqual:
        return u"!="_s;
    case Operator::Less:
        return u"<"_s;
    case Operator::Greater:
        return u">"_s;
    case Operator::LessOrEqual:
        return u"<="_s;
    case Operator::GreaterOrEqual:
        return u">="_s;
    }
    return {};
}

QString valueText(const QVariant &value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? u"YES"_s : u"NO"_s;
    if (value.typeId() == QMetaType::QString) {
        QString escaped = value.toString();
        // Backslashes must be doubled first; done second, this would also double the backslash put
        // before each quote. The text a"b comes out as "a\"b", which parseValue() reads back as
        // a"b.
        escaped.replace(u'\\', u"\\\\"_s).replace(u'"', u"\\\""_s);
        return u'"' + escaped + u'"';
    }
    if (value.metaType() == QMetaType::fromType<Decimal>())
        return value.value<Decimal>().toString();
    return value.toString();
}

// Writes a junction by joining its children's texts. Parentheses go around an inner junction only
// when it has more than one part, so an And of a with an Or of b and c reads a == YES AND (b ==
// YES OR c == YES), while a single part needs none.
QString formatNode(const Node &node, bool nested)
{
    if (node.kind == Node::Kind::Comparison)
        return node.keyPath + u' ' + operatorText(node.op) + u' ' + valueText(node.value);
    QStringList parts;
    for (const auto &child : node.children)
        parts.append(formatNode(*child, true));
    const QString joined = parts.join(node.kind == Node::Kind::And ? u" AND "_s : u" OR "_s);
    return nested && parts.size() > 1 ? u'(' + joined + u')' : joined;
}

// A recursive descent parser that moves one position forward through the text. Each step returns
// null or nothing on failure, and its callers pass that up unchanged, with the message waiting in
// m_error. Text and arguments are held by reference, so both must outlive the parser; fromFormat()
// uses it within a single expression.
class PredicateParser
{
public:
    PredicateParser(const QString &text, const QVariantList &arguments)
        : m_text(text)
        , m_arguments(arguments)
    {
    }

    std::shared_ptr<const Node> parse(QString *error)
    {
        auto root = parseOr();
        skipSpace();
        // The grammar can be satisfied before the text ends. In a==YES b==NO the first comparison
        // is complete, but position 7 still holds b, so the whole format is refused.
        if (root && m_position != m_text.size())
            root = failAt(u"unexpected text"_s);
        if (!root && error)
            *error = m_error;
        return root;
    }

private:
    std::shared_ptr<const Node> failAt(const QString &what)
    {
        // The predicate's text is filled in last, because a marker such as %2 inside it would
        // otherwise be replaced by a later arg() call.
        if (m_error.isEmpty())
            m_error = u"%1 at %2 in predicate \"%3\""_s.arg(what).arg(m_position).arg(m_text);
        return nullptr;
    }

    void skipSpace()
    {
        while (m_position < m_text.size() && m_text.at(m_position).isSpace())
            ++m_position;
    }

    bool takeWord(QStringView symbol, QStringView word)
    {
        skipSpace();
        const QStringView rest = QStringView(m_text).mid(m_position);
        if (rest.startsWith(symbol)) {
            m_position += symbol.size();
            return true;
        }
        // The word must not run on into a letter or digit, so ORDER is not taken for OR. Leading
        // space is skipped even when nothing is taken, which does no harm because the other steps
        // skip space themselves.
        if (rest.startsWith(word, Qt::CaseInsensitive) && (rest.size() == word.size() || !rest.at(word.size()).isLetterOrNumber())) {
            m_position += word.size();
            return true;
        }
        return false;
    }

    // Serves both levels of the grammar: an Or takes And junctions as its operands, and an And
    // takes comparisons. That is what makes && bind tighter, so a==1 || b==2 && c==3 becomes an Or
    // of a==1 and an And of the other two. The Or nodes made here leave texts empty and are
    // evaluated child by child.
    std::shared_ptr<const Node> parseJunction(Node::Kind kind)
    {
        const bool isOr = kind == Node::Kind::Or;
        auto first = isOr ? parseJunction(Node::Kind::And) : parseComparison();
        if (!first)
            return nullptr;
        auto node = std::make_shared<Node>();
        node->kind = kind;
        node->children.append(first);
        while (isOr ? takeWord(u"||", u"OR") : takeWord(u"&&", u"AND")) {
            auto next = isOr ? parseJunction(Node::Kind::And) : parseComparison();
            if (!next)
                return nullptr;
            node->children.append(next);
        }
        // A junction of one operand is replaced by that operand, so a lone comparison does not end
        // up wrapped in an And and an Or.
        if (node->children.size() == 1)
            return first;
        return node;
    }

    std::shared_ptr<const Node> parseOr() { return parseJunction(Node::Kind::Or); }

    std::shared_ptr<const Node> parseComparison()
    {
        skipSpace();
        const qsizetype start = m_position;
        // A dot belongs to the key, so a whole path such as a.b is read as one piece and split
        // later by valueForKeyPath().
        while (m_position < m_text.size() && (m_text.at(m_position).isLetterOrNumber() || m_text.at(m_position) == u'_' || m_text.at(m_position) == u'.'))
            ++m_position;
        if (m_position == start)
            return failAt(u"a key is missing"_s);
        auto node = std::make_shared<Node>();
        node->keyPath = m_text.mid(start, m_position - start);

        skipSpace();
        // The first match wins, so the two-character operators must stand before their
        // one-character beginnings. With < ahead of <=, the text a<=5 would be read as a< followed
        // by the unreadable value =5.
        static const std::pair<QStringView, Operator> operators[] = {
            {u"==", Operator::Equal},          {u"!=", Operator::NotEqual},    {u"<>", Operator::NotEqual},       {u"<=", Operator::LessOrEqual},
            {u">=", Operator::GreaterOrEqual}, {u"=<", Operator::LessOrEqual}, {u"=>", Operator::GreaterOrEqual}, {u"<", Operator::Less},
            {u">", Operator::Greater},         {u"=", Operator::Equal},
        };
        bool found = false;
        for (const auto &[symbol, op] : operators) {
            if (QStringView(m_text).mid(m_position).startsWith(symbol)) {
                node->op = op;
                m_position += symbol.size();
                found = true;
                break;
            }
        }
        if (!found)
            return failAt(u"an operator is missing"_s);

        std::optional<QVariant> value = parseValue();
        // parseValue() has already recorded the message, so nothing is added here.
        if (!value)
            return nullptr;
        node->value = *value;
        return node;
    }

    std::optional<QVariant> parseValue()
    {
        skipSpace();
        const QStringView rest = QStringView(m_text).mid(m_position);
        if (rest.startsWith(u"%@")) {
            m_position += 2;
            if (m_nextArgument >= m_arguments.size()) {
                failAt(u"an argument is missing"_s);
                return std::nullopt;
            }
            // Arguments are handed out in the order of their marks. Each keeps its own type, so a
            // text argument needs no quotes and a date can be compared as a date.
            return m_arguments.at(m_nextArgument++);
        }
        if (rest.startsWith(u'"') || rest.startsWith(u'\'')) {
            const QChar quote = rest.at(0);
            QString text;
            for (qsizetype i = 1; i < rest.size(); ++i) {
                // A backslash makes the next character literal, whatever it is: \" does not close
                // the text, and \n gives the letter n rather than a line break.
                if (rest.at(i) == u'\\' && i + 1 < rest.size()) {
                    text += rest.at(++i);
                } else if (rest.at(i) == quote) {
                    // The index counts from the opening quote, so one more steps past the closing
                    // one: for "ab" the closing quote is at 3 and the position moves by 4.
                    m_position += i + 1;
                    return QVariant(text);
                } else {
                    text += rest.at(i);
                }
            }
            failAt(u"a text is not closed"_s);
            return std::nullopt;
        }
        for (const auto &[word, truth] : {std::pair{u"YES", true}, {u"TRUE", true}, {u"NO", false}, {u"FALSE", false}}) {
            const QStringView w(word);
            // The same word-end rule as in takeWord() keeps a longer word that merely starts with
            // NO from being read as false.
            if (rest.startsWith(w, Qt::CaseInsensitive) && (rest.size() == w.size() || !rest.at(w.size()).isLetterOrNumber())) {
                m_position += w.size();
                return QVariant(truth);
            }
        }
        qsizetype consumed = 0;
        const Decimal number = Decimal::fromString(rest, &consumed);
        if (consumed == 0) {
            failAt(u"a value is missing"_s);
            return std::nullopt;
        }
        // More text may follow the number, such as && b==2, so the position moves only by the
        // characters that were read as part of it.
        m_position += consumed;
        return QVariant::fromValue(number);
    }

    const QString &m_text;
    const QVariantList &m_arguments;
    qsizetype m_position = 0;
    qsizetype m_nextArgument = 0;
    QString m_error;
};

} // namespace

KeyPredicate::KeyPredicate(std::shared_ptr<const Node> root)
    : m_root(std::move(root))
{
}

std::optional<KeyPredicate> KeyPredicate::fromFormat(const QString &format, const QVariantList &arguments, QString *error)
{
    auto root = PredicateParser(format, arguments).parse(error);
    if (!root)
        return std::nullopt;
    return KeyPredicate(std::move(root));
}

KeyPredicate KeyPredicate::withFormat(const QString &format, const QVariantList &arguments)
{
    QString error;
    std::optional<KeyPredicate> predicate = fromFormat(format, arguments, &error);
    // In a debug build a malformed format stops here with the parser's message. Release builds
    // compile the assertion out and go on to the fallback below, with which filtered() keeps every
    // object that is not null.
    Q_ASSERT_X(predicate, "KeyPredicate::withFormat", qPrintable(error));
    if (!predicate)
        return conjunction({}); // matches everything rather than crash a release build
    return *predicate;
}

// Builds the node directly, so the value keeps its type and needs no quoting. The key path is not
// checked against the parser's rules for keys.
KeyPredicate KeyPredicate::comparison(const QString &keyPath, Operator op, const QVariant &value)
{
    auto node = std::make_shared<Node>();
    node->keyPath = keyPath;
    node->op = op;
    node->value = value;
    return KeyPredicate(std::move(node));
}

// Shares the roots of the given predicates instead of copying them. An empty list gives a
// predicate that is true for every object.
KeyPredicate KeyPredicate::conjunction(const QList<KeyPredicate> &predicates)
{
    auto node = std::make_shared<Node>();
    node->kind = Node::Kind::And;
    for (const KeyPredicate &predicate : predicates)
        node->children.append(predicate.m_root);
    return KeyPredicate(std::move(node));
}

// Shares the given roots as conjunction() does, but an empty list gives a predicate that is true
// for no object.
KeyPredicate KeyPredicate::disjunction(const QList<KeyPredicate> &predicates)
{
    auto node = std::make_shared<Node>();
    node->kind = Node::Kind::Or;
    for (const KeyPredicate &predicate : predicates)
        node->children.append(predicate.m_root);
    // Texts compare exactly, so a choice among texts of one key is a set of them.
    const auto isTextChoice = [&node](const std::shared_ptr<const Node> &child) {
        // The key path is compared with the first child's, since the set is probed with the value
        // of one key only.
        return child->kind == Node::Kind::Comparison && child->op == Operator::Equal && child->value.typeId() == QMetaType::QString
            && child->keyPath == node->children.first()->keyPath;
    };
    // The size check also protects the first() call below: all_of is true for an empty list, which
    // has no first child. A single child would gain nothing from a set.
    if (node->children.size() > 1 && std::all_of(node->children.cbegin(), node->children.cend(), isTextChoice)) {
        node->keyPath = node->children.first()->keyPath;
        for (const auto &child : std::as_const(node->children))
            node->texts.insert(child->value.toString());
    }
    return KeyPredicate(std::move(node));
}

// The root is used without a null check. fromFormat() returns nothing instead of wrapping a null
// root, and the other factories make a node themselves; only a predicate that has been moved from
// lacks one and must not be evaluated.
bool KeyPredicate::evaluate(const KeyValueObject &object) const
{
    return evaluateNode(*m_root, object);
}

QString KeyPredicate::predicateFormat() const
{
    return formatNode(*m_root, false);
}
