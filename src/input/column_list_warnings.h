// What the header lines of an input declare otherwise than their writer
// most likely meant: names cut to their limit, white space other than a
// space inside a column, a comma inside a type's parentheses, and a column
// list out of ascending name order, with what that does to the join and the
// list as it should be declared.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "column_list.h"
#include "input_warning.h"
#include "reader.h"

class ColumnListWarnings {
 public:
  // REQUIRES: input outlives this object and stays unchanged.
  explicit ColumnListWarnings(const Input& input);

  // Appends to *out the warnings of table i's header line, at that line, in
  // a fixed order. REQUIRES: called for each table once, in input order.
  void Add(std::size_t i, std::vector<InputWarning>* out);

 private:
  // A column name that is cut, or that is as long as the cut: the first
  // table (by index) where it is declared.
  struct LongName {
    std::string_view name;
    std::size_t table;
  };

  void NameCuts(std::size_t i, const ItemParts& parts, const Column& column,
                std::vector<InputWarning>* out) const;
  std::string OrderWarning(std::size_t i);
  std::string JoinEffect(std::size_t i);
  // The columns of the join of the tables before table i (the first
  // kMaxColumns); folded as far as asked, once. REQUIRES: i > 0, and no
  // smaller i than before.
  const std::vector<const Column*>& JoinedBefore(std::size_t i);

  const Input& input_;
  // By name as cut, the different names of at least kMaxNameBytes bytes
  // that give it (a few at most), so that names that the cut makes equal
  // are found.
  std::map<std::string_view, std::vector<LongName>> long_names_;
  // The columns of the join of the first joined_tables_ tables.
  std::vector<const Column*> joined_;
  std::size_t joined_tables_ = 0;
};
