#pragma once

#include <QFile>
#include <QString>

#include <dirent.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

// While it lives, the folder's files can be opened by name but the folder cannot be listed,
// as a folder of another owner's making. Root ignores modes, so this thread lays aside the
// rights that let it; other threads keep theirs.
class UnlistableFolder
{
public:
    explicit UnlistableFolder(const QString &path)
        : m_path(QFile::encodeName(path))
    {
        struct stat info
        {
        };
        if (::stat(m_path.constData(), &info) == 0)
            m_mode = info.st_mode & 07777;
        ::chmod(m_path.constData(), 0300);
        m_header.version = _LINUX_CAPABILITY_VERSION_3;
        if (::syscall(SYS_capget, &m_header, m_saved) == 0) {
            __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
            lowered[0].effective &= ~((1U << CAP_DAC_OVERRIDE) | (1U << CAP_DAC_READ_SEARCH));
            m_lowered = ::syscall(SYS_capset, &m_header, lowered) == 0;
        }
    }
    ~UnlistableFolder()
    {
        if (m_lowered)
            ::syscall(SYS_capset, &m_header, m_saved);
        ::chmod(m_path.constData(), m_mode);
    }
    UnlistableFolder(const UnlistableFolder &) = delete;
    UnlistableFolder &operator=(const UnlistableFolder &) = delete;

    // False where the process may list it all the same.
    bool holds() const
    {
        DIR *dir = ::opendir(m_path.constData());
        if (!dir)
            return true;
        ::closedir(dir);
        return false;
    }

private:
    QByteArray m_path;
    __user_cap_header_struct m_header{};
    __user_cap_data_struct m_saved[2]{};
    mode_t m_mode = 0700;
    bool m_lowered = false;
};
