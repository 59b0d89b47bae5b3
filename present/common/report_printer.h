// The error report's line on stderr, for every run that has a stderr.
#pragma once

#include <memory>

#include "machine/machine_observer.h"

std::unique_ptr<MachineObserver> OpenReportPrinter();
