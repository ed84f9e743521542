#include "network/wire/NetFrame.h"

#include <cstddef>
#include <cstdint>

// Any bytes cut into frames, in chunks of varying size, without crashing; every frame read
// writes a frame that reads back the same.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    NetFrameReader reader(1024 * 1024);
    qsizetype offset = 0;
    qsizetype chunk = 1;
    while (offset < input.size() && !reader.isBroken()) {
        reader.append(input.mid(offset, chunk));
        offset += chunk;
        chunk = chunk * 2 + 1;
        while (std::optional<NetFrame> frame = reader.next()) {
            NetFrameReader again;
            again.append(frame->encode());
            const std::optional<NetFrame> back = again.next();
            if (!back || back->kind != frame->kind || back->id != frame->id || back->operation != frame->operation || back->arguments != frame->arguments
                || back->error != frame->error)
                __builtin_trap();
        }
    }
    return 0;
}
