#include "network/wire/NetClientProtocal.h"
#include "network/wire/NetServerProtocal.h"

#include <cstddef>
#include <cstdint>

namespace {

struct Context
{
};

// A handler for the operation that takes whatever decoded and answers its type's default.
template<typename Op>
auto acceptAll()
{
    return [](Context &, const auto &...) {
        using R = typename NetSignature<typename Op::Signature>::Return;
        if constexpr (!std::is_void_v<R>)
            return R{};
    };
}

NetDispatch<Context> &serverDispatch()
{
    static NetDispatch<Context> dispatch = [] {
        NetDispatch<Context> made(NetServerOps::all);
#define JUVO_ACCEPT(name, wire, access, R, ...) made.handle<NetServerOps::name>(acceptAll<NetServerOps::name>());
        JUVO_NET_SERVER_OPERATIONS(JUVO_ACCEPT)
#undef JUVO_ACCEPT
        return made;
    }();
    return dispatch;
}

NetDispatch<Context> &clientDispatch()
{
    static NetDispatch<Context> dispatch = [] {
        NetDispatch<Context> made(NetClientOps::all);
#define JUVO_ACCEPT(name, wire, access, R, ...) made.handle<NetClientOps::name>(acceptAll<NetClientOps::name>());
        JUVO_NET_CLIENT_OPERATIONS(JUVO_ACCEPT)
#undef JUVO_ACCEPT
        return made;
    }();
    return dispatch;
}

} // namespace

// Any CBOR value taken as the arguments of every operation of both tables: each decodes
// or refuses, never crashes (loose values go through the keyed-archive reader).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QCborParserError error;
    const QCborValue value = QCborValue::fromCbor(input, &error);
    // The frame reader refuses what does not parse whole before it gets here.
    if (error.error != QCborError::NoError || error.offset != input.size())
        return 0;
    const QCborArray arguments = value.isArray() ? value.toArray() : QCborArray{value};
    Context context;
    for (const NetOperationInfo &info : NetServerOps::all)
        serverDispatch().dispatch(context, netSelector(info.selector), arguments);
    for (const NetOperationInfo &info : NetClientOps::all)
        clientDispatch().dispatch(context, netSelector(info.selector), arguments);
    return 0;
}
