#include "show/sections.h"

#include "platform/machine_clock.h"
#include "platform/machine_observer.h"
#include "platform/viewer_controls.h"

namespace {
std::string current;
}

const std::vector<std::string>& SectionNames() {
  static const std::vector<std::string> names = {
      "opening", "logo",    "credits-picture", "torus-1",       "fire",        "torus-2",  "tunnel",
      "torus-3", "message", "torus-4",         "fade-to-white", "end-credits", "farewell"};
  return names;
}

void BeginSection(const std::string& name) {
  current = name;
  MarkSectionStart(NextFrameNumber());
  if (MachineObserver* o = CurrentMachineObserver()) o->OnSection({name, NextFrameNumber(), MachineNow()});
}

const std::string& CurrentSection() { return current; }
void ResetSections() { current.clear(); }
