/*
 * Keeps the one current observer by pointer, never deleting it: it must outlive its registration.
 */
#include "machine/machine_observer.h"

namespace {
MachineObserver* observer = nullptr;
}

void SetMachineObserver(MachineObserver* o) { observer = o; }
MachineObserver* CurrentMachineObserver() { return observer; }

void PollObserverInput() {
  if (observer) observer->PollInput();
}
