// The storage of one run: every table, attribute, cell and text that the run
// makes lives here until the run ends, so that tables can point at and share
// them freely. Elements never move once made.
#pragma once

#include <deque>
#include <string_view>

#include "Tabla.h"

struct Arena {
  std::deque<Tabla> tables;
  std::deque<TAttributum> attributes;
  std::deque<DataType> cells;
  // Views into the run's input bytes, which must outlive the Arena.
  std::deque<std::string_view> texts;
};
