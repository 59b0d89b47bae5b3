// Named sections of the timeline, for the trace and for starting further in.
#pragma once

#include <string>
#include <vector>

const std::vector<std::string>& SectionNames();

class SectionObserver {
 public:
  virtual ~SectionObserver() = default;
  virtual void OnSection(const std::string& name) = 0;
};

void AddSectionObserver(SectionObserver* observer);
void RemoveSectionObserver(SectionObserver* observer);
// Called by the timeline at the start of each section.
void BeginSection(const std::string& name);
