// Running a call on the GUI thread on behalf of another thread.
//
// A thread that wants the GUI thread to run something puts the call in one process-wide queue
// under a lock, wakes the GUI thread through the hook the GUI backend installed, and blocks until
// the call has run. The GUI thread runs every queued call when woken, when its loop goes idle,
// and while it waits for another thread's end. An exception raised by the call is raised again
// in the thread that asked for it.
#pragma once

#include <chrono>
#include <functional>

// The thread that started the program (the GUI thread).
bool IsMainThread();

// Installed by the GUI backend; may be called from any thread. Empty: nobody is woken, and the
// queue is only run when the GUI thread calls CheckSynchronize itself.
void SetWakeMainThread(std::function<void()> wake);

// Has the GUI thread run `call` and waits for it; on the GUI thread itself it runs at once.
void Synchronize(const std::function<void()>& call);

// Runs every queued call. GUI thread only; gives whether any ran.
bool CheckSynchronize();

// Blocks the GUI thread until a call is queued, `stop` gives true, or `timeout` has passed,
// whichever comes first. `stop` is tested under the queue's lock, so a SignalSynchronize that
// follows the change `stop` looks at is never missed.
void WaitForSynchronize(const std::function<bool()>& stop, std::chrono::milliseconds timeout);

// Wakes a WaitForSynchronize so that it tests its stop condition again; any thread may call it
// (a thread whose body has ended does, so the GUI thread waiting for it returns at once).
void SignalSynchronize();
