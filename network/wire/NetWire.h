#pragma once

#include <QByteArray>
#include <QCborArray>
#include <QCborValue>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

// The values that requests and pushes carry, as CBOR. Identifiers and keys are texts (null
// for none), indexes and type codes integers, archives and encrypted payloads byte strings
// (null for none), id lists arrays of texts. A loose value (what `takeValue:forKey:` sets)
// travels as the keyed archive of that one value, read back with plain classes only.
namespace NetWire {

// The result of an operation that answers nothing.
struct Void
{
    friend bool operator==(Void, Void) { return true; }
};

template<typename R>
using Result = std::conditional_t<std::is_void_v<R>, Void, R>;

QCborValue toCbor(bool value);
QCborValue toCbor(qint64 value);
QCborValue toCbor(const QString &value);
QCborValue toCbor(const QByteArray &value);
QCborValue toCbor(const QStringList &value);
QCborValue toCbor(const QVariant &value);
QCborValue toCbor(Void);

// False when the CBOR value is not of the type.
bool fromCbor(const QCborValue &cbor, bool &value);
bool fromCbor(const QCborValue &cbor, qint64 &value);
bool fromCbor(const QCborValue &cbor, QString &value);
bool fromCbor(const QCborValue &cbor, QByteArray &value);
bool fromCbor(const QCborValue &cbor, QStringList &value);
bool fromCbor(const QCborValue &cbor, QVariant &value);
bool fromCbor(const QCborValue &cbor, Void &value);

template<typename... A>
QCborArray encodeArguments(const A &...arguments)
{
    QCborArray array;
    (array.append(toCbor(arguments)), ...);
    return array;
}

// The arguments of an operation, or nothing when their number or a type differs.
template<typename... A>
std::optional<std::tuple<std::decay_t<A>...>> decodeArguments(const QCborArray &array)
{
    if (array.size() != qsizetype(sizeof...(A)))
        return std::nullopt;
    std::tuple<std::decay_t<A>...> values;
    bool ok = true;
    qsizetype index = 0;
    std::apply([&](auto &...value) { ((ok = ok && fromCbor(array.at(index++), value)), ...); }, values);
    if (!ok)
        return std::nullopt;
    return values;
}

} // namespace NetWire

// The answer of a request: its value, or the error that stopped it (not supported, not
// registered, refused arguments, connection lost, time-out).
template<typename T>
class NetResult
{
public:
    NetResult(T value)
        : m_value(std::move(value))
    {
    }
    static NetResult failure(const QString &error, bool unanswered = false)
    {
        NetResult result;
        result.m_error = error;
        result.m_unanswered = unanswered;
        return result;
    }

    bool ok() const { return m_value.has_value(); }
    const T &value() const { return *m_value; }
    T valueOr(T fallback) const { return m_value ? *m_value : std::move(fallback); }
    QString error() const { return m_error; }
    // Failed without the service's answer (see NetOutcome::unanswered).
    bool unanswered() const { return m_unanswered; }

private:
    NetResult() = default;
    std::optional<T> m_value;
    QString m_error;
    bool m_unanswered = false;
};
