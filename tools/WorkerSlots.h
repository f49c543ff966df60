// WorkerSlots: the solver's worker slots, shared by every process of one solver run (level
// processes, their snapshot processes and the plan children forked from those). A process holds
// a slot for each stretch of simulation it runs, so however many levels are being solved at once,
// no more than the run's job count simulate at the same time, and a slot one level leaves idle
// (its boot waiting for a fall, the last plan of its pass) is taken by another level's work.
//
// The slots are a System V semaphore. Every take is made with SEM_UNDO, so the kernel gives a
// slot back when the process holding it ends, however it ends: a crashed worker never keeps one.
// A small keeper process removes the semaphore once every process of the run has ended, however
// the run ended (killed outright included). Without the semaphore (the system refuses it) taking
// and giving are no-ops and Available() is false; the caller then solves one level at a time.
#pragma once

namespace Tools {

class WorkerSlots {
public:
    // Creates the run's slots in the coordinating process (the processes it forks share them).
    // Returns false and stays unavailable when the system refuses the semaphore.
    static bool Create(int count);
    // Lets go of the run's slots: the semaphore goes once no process of the run is left.
    static void Destroy();
    static bool Available();
    // The semaphore's id (-1 without one), for diagnostics.
    static int Id();

    // Waits for a free slot and holds it until Give() or the end of the process.
    static void Take();
    // Takes a free slot if there is one, without waiting (true when there was no semaphore).
    static bool TryTake();
    static void Give();
};

// Holds a slot for its lifetime.
class WorkerSlot {
public:
    WorkerSlot() { WorkerSlots::Take(); }
    ~WorkerSlot() { WorkerSlots::Give(); }
    WorkerSlot(const WorkerSlot&) = delete;
    WorkerSlot& operator=(const WorkerSlot&) = delete;
};

}  // namespace Tools
