/*
 * Holds one process-wide set of rules and answers from it whether a client or a group is hidden.
 * Both setters end in rulesChanged, the cue to ask filterClient and filterGroup again; a group's
 * answer is built from those of its members.
 */
#include "panes/clients/ClientFilterRule.h"

#include "transfer/clients/ClientGroupSpec.h"
#include "transfer/clients/ClientSpec.h"

namespace {

constexpr int SettledStatus = 2;

} // namespace

ClientFilterRule &ClientFilterRule::shared()
{
    static ClientFilterRule rules;
    return rules;
}

void ClientFilterRule::setRule(int value, int tag)
{
    if (tag < 0 || tag >= TagCount || m_rules[tag] == value)
        return;
    m_rules[tag] = value;
    Q_EMIT rulesChanged();
}

void ClientFilterRule::setCurrentRulesForClientFilter(int tag, int state)
{
    if (tag == ShowAll) {
        m_rules[ShowAll] = 1;
        m_rules[ShowOverdueInvoice] = m_rules[ShowOutstandingBalance] = m_rules[ShowActive] = 0;
    } else {
        m_rules[ShowAll] = 0;
        if (tag > ShowAll && tag < TagCount)
            m_rules[tag] = state;
        // Switching off the last rule falls back to show-all: with only ShowActive on, tag 3 and
        // state 0 leave all three at 0, so ShowAll becomes 1.
        if (!m_rules[ShowOverdueInvoice] && !m_rules[ShowOutstandingBalance] && !m_rules[ShowActive])
            m_rules[ShowAll] = 1;
    }
    Q_EMIT rulesChanged();
}

int ClientFilterRule::ruleForClientFilter(int tag) const
{
    return tag >= 0 && tag < TagCount ? m_rules[tag] : 0;
}

bool ClientFilterRule::filterClient(const ClientSpec &client) const
{
    if (m_rules[ShowAll] == 1)
        return false;
    // A client without a figure counts as zero and is hidden.
    if (m_rules[ShowOverdueInvoice] == 1 && client.numberOverdueInvoices().value_or(0) == 0)
        return true;
    if (m_rules[ShowOutstandingBalance] == 1 && client.balance().value_or(Decimal()).isZero())
        return true;
    if (m_rules[ShowActive] == 1)
        return client.clientStatus() == SettledStatus;
    return false;
}

bool ClientFilterRule::filterGroup(const ClientGroupSpec &group) const
{
    if (showAllActive())
        return false;
    for (const auto &member : group.children()) {
        if (member && !filterClient(*member))
            return false;
    }
    // A group with no members ends here and is hidden.
    return true;
}
