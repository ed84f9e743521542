#pragma once

#include <QFile>
#include <QStringList>

#include <sys/inotify.h>
#include <unistd.h>

// The item files opened in a folder while it lives.
class FileOpens
{
public:
    explicit FileOpens(const QString &folder)
        : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_OPEN | IN_ACCESS);
    }
    ~FileOpens() { ::close(m_fd); }
    FileOpens(const FileOpens &) = delete;
    FileOpens &operator=(const FileOpens &) = delete;

    // The names opened since the last call, in name order; the folder's own listing left out.
    QStringList take()
    {
        read();
        QStringList names = std::exchange(m_names, {});
        names.sort();
        return names;
    }

    // How often the folder itself was listed since the last call: opened and its entries read,
    // not only opened, as a sync of the folder after a rename does.
    int takeListings()
    {
        read();
        return std::exchange(m_listings, 0);
    }

private:
    void read()
    {
        alignas(inotify_event) char buffer[4096];
        for (ssize_t length; (length = ::read(m_fd, buffer, sizeof buffer)) > 0;) {
            for (char *at = buffer; at < buffer + length;) {
                const auto *event = reinterpret_cast<const inotify_event *>(at);
                if (event->len > 0) {
                    if (event->mask & IN_OPEN)
                        m_names += QFile::decodeName(event->name);
                } else if (event->mask & IN_OPEN) {
                    m_folderOpened = true;
                } else if ((event->mask & IN_ACCESS) && std::exchange(m_folderOpened, false)) {
                    ++m_listings;
                }
                at += sizeof(inotify_event) + event->len;
            }
        }
    }

    int m_fd;
    QStringList m_names;
    int m_listings = 0;
    bool m_folderOpened = false;
};
