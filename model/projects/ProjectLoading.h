#pragma once

// The process-wide flag that is set only while a project reads its stored dictionary.
// While it is set, the model's tracked setters post no change notification and stamp
// no modification date, so a loaded object keeps the date it was stored with.
class ProjectLoading
{
public:
    static bool projectsAreLoading();
    static void setProjectsAreLoading(bool loading);

    // Sets the flag for the life of a scope, then restores the previous state.
    class Scope
    {
    public:
        Scope();
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        bool m_previous;
    };
};
