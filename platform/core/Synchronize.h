// Running a call on the GUI thread on behalf of another thread.
//
// A thread that wants the GUI thread to run something puts the call in one process-wide queue
// under a lock, wakes the GUI thread through the hook the GUI backend installed, and blocks until
// the call has run. The GUI thread runs every queued call when woken, when its loop goes idle,
// and while it waits for another thread's end. An exception raised by the call is raised again
// in the thread that asked for it.
#pragma once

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
