#pragma once

#include <QtGlobal>

#include <functional>

// Threads kept for as long as the process runs, for the walks over every event of a large
// project that its saves and its totals make: each thread holds its own zone table, which
// a thread made afresh at every walk would have to build again.
namespace EventThreads {

// How many slices a walk over this many events is cut into: one below the count from which
// walks take several threads, else a few a thread, so that threads woken late, or slowed
// by the memory they reach, take fewer of them.
qsizetype slicesFor(qsizetype events);
// Runs work on every slice, the first on this thread and the others wherever a thread is
// free, this one included; false, having run nothing, while another walk uses them.
bool run(qsizetype slices, const std::function<void(qsizetype)> &work);
// How many events a walk needs before it takes several threads; lowered by tests, whose
// projects are small, to take that path too.
void threadFrom(qsizetype events);
qsizetype threadedFrom();

} // namespace EventThreads
