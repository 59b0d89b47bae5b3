// Named sections of the timeline, for the trace and for starting further in.
#pragma once

#include <string>
#include <vector>

const std::vector<std::string>& SectionNames();

// Called by the timeline at the start of each section: the machine's
// observer hears of it.
void BeginSection(const std::string& name);
// The section begun last; "" before the first (after ResetShowState).
const std::string& CurrentSection();
void ResetSections();
// The show ends (as after its farewell) where this section would begin: the
// end of a clip. "": no such end. Kept over ResetSections.
void EndShowAtSection(const std::string& name);
