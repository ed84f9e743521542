#pragma once

#include <QFile>
#include <QString>

#include <sys/inotify.h>
#include <unistd.h>

// Counts the files renamed into a folder, as every atomic write ends, while it lives (or
// the other inotify events given, such as IN_CLOSE_WRITE for the files written in place).
class RenamesInto
{
public:
    explicit RenamesInto(const QString &folder, uint32_t events = IN_MOVED_TO)
        : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_fd >= 0)
            inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), events);
    }
    ~RenamesInto()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    RenamesInto(const RenamesInto &) = delete;
    RenamesInto &operator=(const RenamesInto &) = delete;

    // The renames so far that named the file.
    int of(const QString &fileName)
    {
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            const ssize_t length = m_fd < 0 ? -1 : ::read(m_fd, buffer, sizeof buffer);
            if (length <= 0)
                break;
            for (ssize_t at = 0; at < length;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                if (event->len > 0 && QFile::decodeName(event->name) == fileName)
                    ++m_count;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return m_count;
    }

private:
    int m_fd = -1;
    int m_count = 0;
};
