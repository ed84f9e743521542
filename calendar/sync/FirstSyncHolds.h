#pragma once

#include <QSet>
#include <QString>

// The projects passes leave alone until the user chose what their first sync does: from
// the moment their sync is switched on or their calendar changes, while the question is
// open and while the answer is carried out. Changes hold a project only while something
// asks those questions, so that none is held for ever. Main thread only.
class FirstSyncHolds
{
public:
    static FirstSyncHolds &shared();

    // Whether a question follows each change.
    void setAsking(bool asking);
    // A change that a question will follow.
    void changed(const QString &projectIdentifier);

    void hold(const QString &projectIdentifier) { m_held.insert(projectIdentifier); }
    void letGo(const QString &projectIdentifier) { m_held.remove(projectIdentifier); }
    bool holds(const QString &projectIdentifier) const { return m_held.contains(projectIdentifier); }
    const QSet<QString> &held() const { return m_held; }

private:
    bool m_asking = false;
    QSet<QString> m_held;
};
