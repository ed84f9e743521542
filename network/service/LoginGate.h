#pragma once

#include <QHash>
#include <QString>

#include <optional>

// What keeps password guessing from costing the service its time: by peer address, each
// failed login in a row makes the next check from that address wait longer (half a second,
// doubling, at most half a minute), and an address has at most two logins being checked at a
// time, the whole service sixteen. Times are milliseconds of one monotonic clock the caller
// reads. A success clears its address; an address is forgotten an hour after its last
// failure, and the table keeps at most MaxAddresses of them.
class LoginGate
{
public:
    static constexpr qint64 FirstDelay = 500;
    static constexpr qint64 MaxDelay = 30'000;
    static constexpr int MaxCheckingPerAddress = 2;
    static constexpr int MaxChecking = 16;
    static constexpr qint64 ForgetAfter = 3'600'000;
    static constexpr int MaxAddresses = 4096;

    enum class Refusal { None, Waiting, Busy };

    // How long a login from the address must wait before its password is checked; nothing,
    // with the reason, when the wait would pass `longestWait` or too many checks run.
    std::optional<qint64> waitFor(const QString &address, qint64 now, qint64 longestWait, Refusal *refusal = nullptr) const;
    // A check of a login from the address starts, and ends with its outcome.
    void started(const QString &address);
    void finished(const QString &address, bool succeeded, qint64 now);
    // A check that never ran, its peer gone while it waited.
    void abandoned(const QString &address);

    int failuresOf(const QString &address) const { return m_addresses.value(address).failures; }
    int checking() const { return m_checking; }

private:
    struct Address
    {
        int failures = 0;
        qint64 lastFailure = 0;
        int checking = 0;
    };
    void forgetOld(qint64 now);

    QHash<QString, Address> m_addresses;
    int m_checking = 0;
};
