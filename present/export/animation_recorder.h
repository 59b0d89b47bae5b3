// --record=clip.gif or clip.webp: the clip as an animation made in the
// program, exact to the pixel, each picture timed by ClipTimeline.
#pragma once

#include <memory>
#include <string>

#include "machine/machine_observer.h"
#include "present/common/presenter_options.h"

std::unique_ptr<MachineObserver> OpenAnimationRecorder(const PresenterOptions& options, std::string* error);
