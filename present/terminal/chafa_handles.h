// chafa's reference-counted objects held by RAII; only .cpp files include
// this, so chafa's and glib's headers stay out of everyone else's way.
#pragma once

#include <chafa.h>

#include <memory>

struct ChafaUnref {
  void operator()(ChafaCanvasConfig* p) const { chafa_canvas_config_unref(p); }
  void operator()(ChafaCanvas* p) const { chafa_canvas_unref(p); }
  void operator()(ChafaSymbolMap* p) const { chafa_symbol_map_unref(p); }
  void operator()(ChafaTermInfo* p) const { chafa_term_info_unref(p); }
};
template <typename T>
using ChafaHandle = std::unique_ptr<T, ChafaUnref>;

// A canvas's work in the library on the calling thread alone: the presenter
// draws on a thread of its own and must keep to one core.
void UseOneChafaThread();
