// The ways out that skip the program's own clean-up: a crash, and SIGQUIT,
// whose core dump is wanted as it is. The signal's default action still
// ends the program, but first what must not outlive it is put right: the
// terminal given back, a child encoder ended before it finishes a video
// from half a show.
#pragma once

// A step for that moment: async-signal-safe calls only. The first one
// installs the handlers, for the signals nobody else handles (a sanitizer's
// are left alone).
void AtFatalSignal(void (*step)());
