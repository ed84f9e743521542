#pragma once

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

// xdg-email hands its mailto address to a hook first on the path: this one records it,
// while the object lives.
class RecordedMail
{
public:
    RecordedMail()
        : m_path(qgetenv("PATH"))
    {
        QFile hook(m_bin.filePath(QStringLiteral("xdg-email-hook.sh")));
        m_ready = hook.open(QIODevice::WriteOnly) && hook.write("#!/bin/sh\nprintf '%s' \"$1\" > \"$(dirname \"$0\")/record\"\n") > 0;
        hook.close();
        m_ready = m_ready && hook.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", QFile::encodeName(m_bin.path()) + ':' + m_path);
    }
    ~RecordedMail() { qputenv("PATH", m_path); }
    RecordedMail(const RecordedMail &) = delete;
    RecordedMail &operator=(const RecordedMail &) = delete;

    bool ready() const { return m_ready; }
    // The last mailto address, forgotten once taken; empty when none was made yet. The shell
    // makes the file before the hook's one write fills it: an empty one is left to be filled.
    QString take()
    {
        const QString record = m_bin.filePath(QStringLiteral("record"));
        QFile file(record);
        if (QFileInfo(record).size() == 0 || !file.open(QIODevice::ReadOnly))
            return {};
        const QString mailto = QString::fromUtf8(file.readAll());
        file.close();
        QFile::remove(record);
        return mailto;
    }
    // The mailto address of a mail made: xdg-email runs on while the call has answered.
    QString awaited()
    {
        const QString record = m_bin.filePath(QStringLiteral("record"));
        if (!QTest::qWaitFor([&record] { return QFileInfo(record).size() > 0; }, 30000))
            return {};
        return take();
    }

private:
    QTemporaryDir m_bin;
    QByteArray m_path;
    bool m_ready = false;
};
