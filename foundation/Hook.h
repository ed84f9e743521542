#pragma once

#include <type_traits>
#include <utility>

// The one replaceable instance of a hook class: a later layer (or a test) installs its
// own, and everything else asks current(). A hook class derives from Hook<itself>; the
// default instance is the class itself, default-constructed on first use. Held is
// `const Hooks` for hooks that answer questions and `Hooks` for those that keep state.
template<typename Hooks, typename Held = const Hooks>
class Hook
{
public:
    // The instance in use; never null. Installing nullptr restores the default. The
    // caller keeps ownership and removes its instance before it dies (ScopedHook does).
    static Held &current() { return s_installed ? *s_installed : defaultInstance(); }
    static void setCurrent(Held *instance) { s_installed = instance; }
    // Installs the instance and answers the one it replaced (null for the default).
    static Held *exchange(Held *instance) { return std::exchange(s_installed, instance); }

private:
    static Held &defaultInstance()
    {
        static Hooks instance;
        return instance;
    }

    static inline Held *s_installed = nullptr;
};

// Installs an instance of a hook class for the life of a scope, then puts back the one
// it replaced, so that a failed check cannot leave a dangling hook behind.
template<typename Hooks>
class ScopedHook
{
public:
    using Held = std::remove_reference_t<decltype(Hooks::current())>;

    explicit ScopedHook(Held &instance)
        : m_previous(Hooks::exchange(&instance))
    {
    }
    ~ScopedHook() { Hooks::setCurrent(m_previous); }
    ScopedHook(const ScopedHook &) = delete;
    ScopedHook &operator=(const ScopedHook &) = delete;

private:
    Held *m_previous;
};
