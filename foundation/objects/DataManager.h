#pragma once

// Guards the class-wide identifier tables of job events, projects and to-dos: while
// additions are closed, objects made (for instance by unarchiving copies that must stay
// out of the tables) are not entered. Additions are open at start.
class DataManager
{
public:
    static bool allowAdditionToStaticDictionaries();
    static void setAllowAdditionToStaticDictionaries(bool allow);

    // Closes the tables to additions for the life of a scope, then restores the
    // previous state, also when the scope is left by an exception.
    class ClosedToAdditions
    {
    public:
        ClosedToAdditions();
        ~ClosedToAdditions();
        ClosedToAdditions(const ClosedToAdditions &) = delete;
        ClosedToAdditions &operator=(const ClosedToAdditions &) = delete;

    private:
        bool m_previous;
    };
};
