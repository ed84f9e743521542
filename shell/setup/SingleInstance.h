#pragma once

#include <QLockFile>
#include <QObject>
#include <QStringList>

#include <memory>

class QLocalServer;
class QLocalSocket;

// One running program per edition and user: the first start listens on a socket in the
// user's runtime folder, which only the user may reach; a later start hands it its file
// arguments, which raises the running window, and ends.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    enum class Role {
        // This process runs the program and listens.
        First,
        // A running program took the files; this process ends.
        HandedOver,
        // Neither: the reason is errorString().
        Failed,
    };

    // `edition` names the socket, so that each edition runs once.
    explicit SingleInstance(const QString &edition, QObject *parent = nullptr);
    ~SingleInstance() override;

    static QString socketPath(const QString &edition);

    // Becomes the listening instance, or hands the files (made absolute) to the running one.
    Role start(const QStringList &files);
    QString errorString() const { return m_error; }

Q_SIGNALS:
    // A later start: its files, possibly none, after the request to raise the window.
    void reopenRequested();
    void filesOpened(const QStringList &files);

private:
    bool listen();
    bool handOver(const QStringList &files);
    void serve(QLocalSocket *socket);

    QString m_edition;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
    QString m_error;
};
