// The column-list parser: the items of a header line's column list cut
// into names and types, and the columns made from them.
#include "column_list.h"

#include <string>

#include "string_helpers.h"

ItemParts SplitItem(std::string_view item) {
  std::size_t start = item.find_first_not_of(' ');
  item.remove_prefix(start == std::string_view::npos ? item.size() : start);
  long space = FindFirst(' ', item);
  return {item, Slice(item, 1, space - 1), Slice(item, space, static_cast<long>(item.size()))};
}

std::vector<Column*> ParseColumns(std::string_view list, Arena& arena, std::size_t most,
                                  std::vector<std::string_view>* types) {
  std::vector<Column*> columns;
  for (ItemCursor items(list); items.More() && columns.size() < most;) {
    const ItemParts parts = SplitItem(items.Take());
    const std::string_view type = parts.type;
    std::int32_t width = 0;
    if (FindFirst('t', type) == 0 &&
        !ParseInt(Slice(type, FindFirst('(', type) + 1, FindFirst(')', type) - 1), &width))
      width = 100;
    columns.push_back(&arena.columns.emplace_back(std::string(parts.name), width));
    if (types != nullptr) types->push_back(type);
  }
  return columns;
}
