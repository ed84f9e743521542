#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The changes of a journal since its file was last written whole, appended beside it one
// record a change, so that an edit costs what it changed rather than the whole journal.
// The log opens with a hash of the bytes of the file it applies to: one left behind by a
// crash after the file was written whole is known as stale. Records are framed by their
// length and a checksum, so that a record torn by a crash mid-append is told apart from
// the ones before it. Main thread only.
class JournalLog
{
public:
    enum class Kind : char {
        Put = 'P', // the archive of one entry, replacing any of its identifier
        Drop = 'D', // the identifier (UTF-8) of an entry that left the file
    };
    struct Record
    {
        Kind kind;
        QByteArray data;
    };
    enum class State {
        Clean, // every record read (or no log)
        TornTail, // the last record was cut short or garbled; those before it were read
        Unreadable, // a bad record with more after it, or no log of this format
        Stale, // written against another file than the one given
    };
    struct Contents
    {
        QList<Record> records;
        State state = State::Clean;
    };

    explicit JournalLog(const QString &path);

    QString path() const { return m_path; }
    // The bytes of the log as this object last read or wrote them.
    qint64 size() const { return m_size; }

    // The hash naming the file's bytes (empty for a missing file).
    static QByteArray baseHash(const QByteArray &fileData);

    // The records of the log written against the file of the hash, read up to the first
    // that is torn or bad; appends go after those.
    Contents read(const QByteArray &baseHash);
    // Appends the records at the end of those read or written, starting a log for the
    // file of the hash when there is none; false (logged) when they could not all be
    // written, leaving the log as it was.
    bool append(const QList<Record> &records, const QByteArray &baseHash);
    // Removes the log once the file holds all it said; false (logged) when it stays.
    bool remove();

private:
    QString m_path;
    qint64 m_size = 0;
};
