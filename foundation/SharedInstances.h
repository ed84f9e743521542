#pragma once

#include <memory>
#include <utility>

// The one owner of the process's shared instances. Each instance ends in a stage of its
// own, so that the order in which they end depends neither on the compiler, nor on the
// link order, nor on the order in which they were first asked for: every instance of a
// stage ends before any of a later stage, which it may still use as it ends; within a
// stage the one made last ends first.
//
// The programs end them at quit, while their application object lives; whatever is left
// then (a test, or an instance made after that) ends as the application object is
// destroyed, and failing that as the process exits.
class SharedInstances
{
public:
    enum class Stage {
        Interface, // windows, panes and their controllers, the web page host
        Connection, // the data service, the connection to it, check-outs and the rules of users
        Copies, // the shared copies of stored objects that the interface keeps
        Calendar, // the calendar links and the journal of calendar changes
        Model, // the client list and what it holds, templates, presets
        Tables, // the class-wide tables from identifiers to stored objects
        Settings, // the defaults, the address book, the calendar store
        Notifications, // the notification centre: every other instance may remove its observers as it ends
    };

    // Ends every instance now, in the order of their stages. Main thread only.
    static void endAll();
    // How many instances are alive: for tests.
    static int count();

    // For SharedInstance<T>: a slot that holds an instance, and the slot letting it go.
    static void enlist(Stage stage, void *slot, void (*end)(void *slot));
    static void withdraw(void *slot);
};

// The slot of one shared instance: a function-local `static constinit SharedInstance<T>`.
// It has no destructor of its own, so the process's exit never ends the instance behind
// the owner's back. Answers as a std::unique_ptr does.
template<class T>
class SharedInstance
{
public:
    explicit constexpr SharedInstance(SharedInstances::Stage stage)
        : m_stage(stage)
    {
    }
    SharedInstance(const SharedInstance &) = delete;
    SharedInstance &operator=(const SharedInstance &) = delete;

    explicit operator bool() const { return m_instance != nullptr; }
    T *get() const { return m_instance; }
    T &operator*() const { return *m_instance; }
    T *operator->() const { return m_instance; }

    // The instance, made with its default constructor when there is none.
    T &ensure()
    {
        if (!m_instance)
            reset(new T);
        return *m_instance;
    }

    // Ends the instance held, if any, and holds the one given.
    void reset(T *instance = nullptr)
    {
        T *previous = std::exchange(m_instance, instance);
        if (previous)
            SharedInstances::withdraw(this);
        if (instance)
            SharedInstances::enlist(m_stage, this, &SharedInstance::end);
        delete previous;
    }
    SharedInstance &operator=(std::unique_ptr<T> instance)
    {
        reset(instance.release());
        return *this;
    }

private:
    static void end(void *slot) { static_cast<SharedInstance *>(slot)->reset(); }

    T *m_instance = nullptr;
    SharedInstances::Stage m_stage;
};
