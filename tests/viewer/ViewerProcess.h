// The built LXViewer as a process of a test: started offscreen with its output captured, and
// waited for until it has put its own handler on a signal (before that the signal's default
// action would end it, which is not what a test of its handling means to see).
#pragma once

#include "platform/files/ChildProcess.h"

// Starts build/viewer/LXViewer on the offscreen platform, standard input from nothing, its
// output and errors captured. False when it could not start (viewer.StartError() says why).
bool StartViewer(CChildProcess& viewer);

// Waits until the running viewer catches nSignal (its "SigCgt" mask in /proc), for at most
// CChildProcess::kDefaultWait. False when it ended or the wait ran out first.
bool WaitUntilItCatches(CChildProcess& viewer, int nSignal);
