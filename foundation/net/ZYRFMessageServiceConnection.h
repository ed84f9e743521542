#pragma once

#include "foundation/Error.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QTcpSocket;
class ZYRFMessageService;

// One accepted connection: reads a request frame, has the service answer it, writes the
// reply and closes. It deletes itself once it has answered.
class ZYRFMessageServiceConnection : public QObject
{
    Q_OBJECT

public:
    ZYRFMessageServiceConnection(QTcpSocket *connection, ZYRFMessageService *service, const QString &key, int readTimeoutMilliseconds);

    QString encyrptionKey() const { return m_key; }
    ZYRFMessageService *service() const { return m_service; }
    QByteArray data() const { return m_data; }
    QTcpSocket *connection() const { return m_connection; }

private:
    void read();
    void answerWithError(const Error &error);
    void close(const QByteArray &reply);

    QString m_key;
    QPointer<ZYRFMessageService> m_service;
    QByteArray m_data;
    QTcpSocket *m_connection;
    int m_readTimeoutMilliseconds;
    QTimer m_timer;
    bool m_answered = false;
};
