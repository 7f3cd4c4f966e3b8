// The values of a table's data lines, cut from the input's bytes again.
#include "written_values.h"

#include <algorithm>
#include <string_view>

#include "string_helpers.h"

namespace {

// The bytes of the 1-based line `number` of bytes and those after it.
std::string_view FromLine(std::string_view bytes, long number) {
  for (long line = 1; line < number; ++line) {
    const std::size_t end = bytes.find('\n');
    if (end == std::string_view::npos) return {};
    bytes.remove_prefix(end + 1);
  }
  return bytes;
}

// A field's value as its writer most likely meant it.
std::string_view Value(std::string_view field) {
  const std::size_t open = field.find('\'');
  const std::size_t close = field.rfind('\'');
  if (open != close) return field.substr(open + 1, close - open - 1);
  const std::size_t first = field.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return field.substr(first, field.find_last_not_of(' ') - first + 1);
}

}  // namespace

std::size_t LongestWritten(const Input& input, std::size_t table, std::size_t column) {
  std::string_view rest = FromLine(input.bytes, input.sources[table].header_line + 1);
  std::size_t longest = 0;
  for (std::int64_t row = 0; row < input.tables[table]->RowCount() && !rest.empty(); ++row) {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (line.ends_with('\r')) line.remove_suffix(1);
    ItemCursor items(line);
    for (std::size_t k = 0; k < column && items.More(); ++k) items.Take();
    if (items.More()) longest = std::max(longest, Value(items.Take()).size());
  }
  return longest;
}
