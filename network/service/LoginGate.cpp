/*
 * Slows repeated failed logins by address and limits how many checks run at once. waitFor() only
 * reads and reserves nothing; a caller counts a check in with started() and out again with either
 * finished() or abandoned(), which keeps the per-address and total counts in step. Failures
 * recorded by finished() set the next wait.
 */
#include "network/service/LoginGate.h"

#include <algorithm>

std::optional<qint64> LoginGate::waitFor(const QString &address, qint64 now, qint64 longestWait, Refusal *refusal) const
{
    auto refuse = [&](Refusal reason) -> std::optional<qint64> {
        if (refusal)
            *refusal = reason;
        return std::nullopt;
    };
    const Address entry = m_addresses.value(address);
    if (m_checking >= MaxChecking || entry.checking >= MaxCheckingPerAddress)
        return refuse(Refusal::Busy);
    qint64 wait = 0;
    if (entry.failures > 0) {
        // With 4 failures the delay is 500 << 3 = 4000 ms; asked 1500 ms after the last one, 2500
        // ms remain. The seventh failure would give 32000 and is cut to 30000. Capping the
        // doublings at 16 bounds the shift however long the row of failures grows.
        const int doublings = std::min(entry.failures - 1, 16);
        const qint64 delay = std::min(MaxDelay, FirstDelay << doublings);
        wait = std::max<qint64>(0, entry.lastFailure + delay - now);
    }
    if (wait > longestWait)
        return refuse(Refusal::Waiting);
    if (refusal)
        *refusal = Refusal::None;
    return wait;
}

void LoginGate::started(const QString &address)
{
    ++m_addresses[address].checking;
    ++m_checking;
}

void LoginGate::finished(const QString &address, bool succeeded, qint64 now)
{
    m_checking = std::max(0, m_checking - 1);
    const auto it = m_addresses.find(address);
    if (it == m_addresses.end())
        return;
    it->checking = std::max(0, it->checking - 1);
    if (succeeded) {
        it->failures = 0;
    } else {
        ++it->failures;
        it->lastFailure = now;
    }
    if (it->failures == 0 && it->checking == 0)
        m_addresses.erase(it);
    forgetOld(now);
}

void LoginGate::abandoned(const QString &address)
{
    m_checking = std::max(0, m_checking - 1);
    const auto it = m_addresses.find(address);
    if (it == m_addresses.end())
        return;
    it->checking = std::max(0, it->checking - 1);
    if (it->failures == 0 && it->checking == 0)
        m_addresses.erase(it);
}

void LoginGate::forgetOld(qint64 now)
{
    if (m_addresses.size() <= MaxAddresses / 2)
        return;
    m_addresses.removeIf([now](const QHash<QString, Address>::iterator it) { return it->checking == 0 && now - it->lastFailure > ForgetAfter; });
    // Still too many: the addresses that failed longest ago go first.
    while (m_addresses.size() > MaxAddresses) {
        auto oldest = m_addresses.end();
        for (auto it = m_addresses.begin(); it != m_addresses.end(); ++it) {
            // Addresses with a running check are passed over, so their counts survive; when only
            // such remain, the table stays above its limit.
            if (it->checking == 0 && (oldest == m_addresses.end() || it->lastFailure < oldest->lastFailure))
                oldest = it;
        }
        if (oldest == m_addresses.end())
            break;
        m_addresses.erase(oldest);
    }
}
