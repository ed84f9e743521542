#pragma once

#include <QObject>

class ClientGroupSpec;
class ClientSpec;

// The four client filter rules of the Clients menu, by tag: 0 show all, 1 only clients with
// an overdue invoice, 2 only clients with a balance, 3 only clients not settled. The rules
// that are on combine: a client must pass each. Show-all is on exactly when none of the
// other three is, as long as the user's toggles set them.
class ClientFilterRule : public QObject
{
    Q_OBJECT

public:
    enum Tag { ShowAll = 0, ShowOverdueInvoice = 1, ShowOutstandingBalance = 2, ShowActive = 3 };
    static constexpr int TagCount = 4;

    static ClientFilterRule &shared();

    // Stores the value as the tag's rule and nothing else (the saved rules at start);
    // other tags are ignored.
    void setRule(int value, int tag);
    // The user's toggle of one rule, keeping the show-all invariant.
    void setCurrentRulesForClientFilter(int tag, int state);
    // 0 for an unknown tag.
    int ruleForClientFilter(int tag) const;
    bool showAllActive() const { return m_rules[ShowAll] == 1; }
    // Whether the rules hide the client.
    bool filterClient(const ClientSpec &client) const;
    // A group shows while the rules show all, or while a member passes them.
    bool filterGroup(const ClientGroupSpec &group) const;

Q_SIGNALS:
    void rulesChanged();

private:
    int m_rules[TagCount] = {0, 0, 0, 0};
};
