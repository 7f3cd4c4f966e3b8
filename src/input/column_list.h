// The column-list parser: a header line's column list, item by item, as
// the reader makes columns of it.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "arena.h"
#include "table.h"

// A column-list item cut as a column is read from it, once its leading
// spaces are gone: the name is what stands before the first space, the type
// the rest from that space on; both are empty for an item without a space.
struct ItemParts {
  std::string_view item;  // the item less its leading spaces
  std::string_view name;
  std::string_view type;
};
ItemParts SplitItem(std::string_view item);

// The columns of the first `most` items of a column list, one new
// column per item, in item order; an empty list gives none. A width whose
// digits lie outside the 32-bit range counts as 100. When types is given,
// it receives each column's type text, a view into list.
std::vector<Column*> ParseColumns(std::string_view list, Arena& arena, std::size_t most,
                                  std::vector<std::string_view>* types = nullptr);
