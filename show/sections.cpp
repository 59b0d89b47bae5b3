#include "show/sections.h"

#include <algorithm>

namespace {
std::vector<SectionObserver*> observers;
}

const std::vector<std::string>& SectionNames() {
  static const std::vector<std::string> names = {
      "opening", "logo",    "credits-picture", "torus-1",       "fire",        "torus-2",  "tunnel",
      "torus-3", "message", "torus-4",         "fade-to-white", "end-credits", "farewell"};
  return names;
}

void AddSectionObserver(SectionObserver* observer) { observers.push_back(observer); }

void RemoveSectionObserver(SectionObserver* observer) {
  observers.erase(std::remove(observers.begin(), observers.end(), observer), observers.end());
}

void BeginSection(const std::string& name) {
  // A copy: an observer may remove itself when its section comes.
  const std::vector<SectionObserver*> current = observers;
  for (SectionObserver* o : current) o->OnSection(name);
}
