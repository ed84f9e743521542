#pragma once

#include "network/wire/NetWire.h"

#include <QCborArray>
#include <QHash>
#include <QString>

#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <tuple>

// The argument and answer types of the operation tables.
namespace NetTypes {
using Id = QString;
using Data = QByteArray;
using Int = qint64;
using Value = QVariant;
using Ids = QStringList;
} // namespace NetTypes

// What the handler of a request that answers nothing gives when it may refuse: nothing
// when it was carried out, else the reason the sender is told.
using NetRefusal = std::optional<QString>;

// Who may send an operation: anyone connected, or only a registered client.
enum class NetAccess { Open, Registered };

struct NetOperationInfo
{
    std::string_view selector;
    NetAccess access;
};

template<typename Signature>
struct NetSignature;

template<typename R, typename... A>
struct NetSignature<R(A...)>
{
    using Return = R;
    using Arguments = std::tuple<A...>;

    static std::optional<Arguments> decode(const QCborArray &array) { return NetWire::decodeArguments<A...>(array); }
};

// The typed answer of an operation (NetWire::Void for one that answers nothing).
template<typename Op>
using NetReturn = NetWire::Result<typename NetSignature<typename Op::Signature>::Return>;

#define JUVO_NET_OPERATION_STRUCT(name, selector_, access_, R, ...)                                                                                            \
    struct name                                                                                                                                                \
    {                                                                                                                                                          \
        using Signature = R(__VA_ARGS__);                                                                                                                      \
        static constexpr std::string_view selector = selector_;                                                                                                \
        static constexpr NetAccess access = NetAccess::access_;                                                                                                \
    };
#define JUVO_NET_OPERATION_INFO(name, selector_, access_, R, ...) NetOperationInfo{selector_, NetAccess::access_},

// One struct per operation (its signature, wire name and access) and the list of all.
#define JUVO_NET_DECLARE_OPERATIONS(ns, TABLE)                                                                                                                 \
    namespace ns {                                                                                                                                             \
        using namespace NetTypes;                                                                                                                              \
        TABLE(JUVO_NET_OPERATION_STRUCT)                                                                                                                       \
        inline constexpr NetOperationInfo all[] = {TABLE(JUVO_NET_OPERATION_INFO)};                                                                            \
    }

inline QString netSelector(std::string_view selector)
{
    return QString::fromLatin1(selector.data(), qsizetype(selector.size()));
}

// The arguments of an operation encoded for the wire; the call does not compile when their
// number or types do not fit the operation's signature.
template<typename Op, typename... Args>
QCborArray netEncodeArguments(Args &&...arguments)
{
    typename NetSignature<typename Op::Signature>::Arguments typed{std::forward<Args>(arguments)...};
    return std::apply([](const auto &...value) { return NetWire::encodeArguments(value...); }, typed);
}

// What serving a request or a push gave: a result, or an error text for the sender.
struct NetOutcome
{
    QCborValue result;
    QString error;
    // Failed with no answer from the service: the request was never sent, or its answer did
    // not come (a time-out, a closed connection). Unlike a refusal, the service may have
    // carried it out.
    bool unanswered = false;

    bool failed() const { return !error.isEmpty(); }
    static NetOutcome failure(const QString &error) { return {QCborValue(), error}; }
    static NetOutcome noAnswer(const QString &error) { return {QCborValue(), error, true}; }
};

// Serves the operations of one table: each has a typed handler, or answers that it is not
// supported; a name outside the table is unknown. Handlers take the context first.
template<typename Context>
class NetDispatch
{
public:
    using Handler = std::function<NetOutcome(Context &, const QCborArray &)>;
    // Asked before every handler: the refusal of the request, or nothing to serve it.
    using Guard = std::function<std::optional<QString>(Context &, const QString &, const QCborArray &)>;

    explicit NetDispatch(std::span<const NetOperationInfo> operations)
    {
        for (const NetOperationInfo &info : operations)
            m_entries.insert(netSelector(info.selector), Entry{info.access, {}});
    }

    template<typename Op, typename F>
    void handle(F handler)
    {
        using Sig = NetSignature<typename Op::Signature>;
        const QString selector = netSelector(Op::selector);
        m_entries[selector].handler = [handler = std::move(handler), selector](Context &context, const QCborArray &array) -> NetOutcome {
            auto arguments = Sig::decode(array);
            if (!arguments)
                return NetOutcome::failure(QStringLiteral("The arguments of %1 do not fit it.").arg(selector));
            auto call = [&](auto &...values) { return handler(context, values...); };
            if constexpr (std::is_void_v<typename Sig::Return>) {
                // A request that answers nothing still reaches its sender as a failure when
                // its handler says it was refused.
                using Given = decltype(std::apply(call, *arguments));
                if constexpr (std::is_same_v<Given, bool>) {
                    if (!std::apply(call, *arguments))
                        return NetOutcome::failure(QStringLiteral("The service refused %1.").arg(selector));
                } else if constexpr (std::is_same_v<Given, NetRefusal>) {
                    if (const NetRefusal refusal = std::apply(call, *arguments))
                        return NetOutcome::failure(*refusal);
                } else {
                    std::apply(call, *arguments);
                }
                return NetOutcome{QCborValue(QCborValue::Null), {}};
            } else {
                return NetOutcome{NetWire::toCbor(typename Sig::Return(std::apply(call, *arguments))), {}};
            }
        };
    }

    bool isKnown(const QString &selector) const { return m_entries.contains(selector); }
    bool isSupported(const QString &selector) const
    {
        const auto it = m_entries.constFind(selector);
        return it != m_entries.cend() && it->handler;
    }
    NetAccess access(const QString &selector) const { return m_entries.value(selector).access; }
    void setGuard(Guard guard) { m_guard = std::move(guard); }

    NetOutcome dispatch(Context &context, const QString &selector, const QCborArray &arguments) const
    {
        const auto it = m_entries.constFind(selector);
        if (it == m_entries.cend())
            return NetOutcome::failure(QStringLiteral("Unknown operation %1.").arg(selector.left(200)));
        if (m_guard) {
            if (std::optional<QString> refusal = m_guard(context, selector, arguments))
                return NetOutcome::failure(*refusal);
        }
        if (!it->handler)
            return NetOutcome::failure(QStringLiteral("%1 is not supported by this service.").arg(selector));
        return it->handler(context, arguments);
    }

private:
    struct Entry
    {
        NetAccess access = NetAccess::Registered;
        Handler handler;
    };
    QHash<QString, Entry> m_entries;
    Guard m_guard;
};

// The typed answer of a reply's CBOR result.
template<typename R>
NetResult<NetWire::Result<R>> netTypedResult(const NetOutcome &outcome, const QString &selector)
{
    using T = NetWire::Result<R>;
    if (outcome.failed())
        return NetResult<T>::failure(outcome.error, outcome.unanswered);
    T value{};
    if (!NetWire::fromCbor(outcome.result, value))
        return NetResult<T>::failure(QStringLiteral("The answer to %1 is not of its type.").arg(selector));
    return value;
}
