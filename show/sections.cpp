/*
 * Holds the show's ordered section names and tracks the section now playing. BeginSection records
 * a start and tells the observer, unless that section is the chosen end.
 */
#include "show/sections.h"

#include "machine/clock/machine_clock.h"
#include "machine/machine_observer.h"
#include "machine/program_exit.h"
#include "viewer/viewer_controls.h"

namespace {
std::string current;
std::string endSection;
}  // namespace

const std::vector<std::string>& SectionNames() {
  static const std::vector<std::string> names = {
      "opening", "logo",    "credits-picture", "torus-1",       "fire",        "torus-2", "tunnel",
      "torus-3", "message", "torus-4",         "fade-to-white", "end-credits", "farewell"};
  return names;
}

void BeginSection(const std::string& name) {
  // Checked before anything is recorded, so the end section is not announced and CurrentSection
  // still names the one before it.
  if (!endSection.empty() && name == endSection) EndProgram(0);
  current = name;
  MarkSectionStart(NextFrameNumber());
  if (MachineObserver* o = CurrentMachineObserver()) o->OnSection({name, NextFrameNumber(), MachineNow()});
}

const std::string& CurrentSection() { return current; }
void ResetSections() { current.clear(); }
void EndShowAtSection(const std::string& name) { endSection = name; }
