// The input reader: the layout of the input file (command line, table blocks
// separated by empty lines), the column list of a header line and the data
// lines of a table block.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "arena.h"
#include "memory.h"
#include "speed_paths.h"
#include "table.h"

// How often something was seen in the input, and the first lines where.
struct Sightings {
  static constexpr std::size_t kKept = 4;  // most lines kept

  void Add(long line) {
    if (count < kKept) lines[count] = line;
    ++count;
  }
  // The first line; 0 when nothing was seen.
  long first() const { return count == 0 ? 0 : lines[0]; }

  std::size_t count = 0;
  std::array<long, kKept> lines{};  // the first min(count, kKept) lines
};

// The values of one column that are read otherwise than they are written,
// by kind.
struct ValueDoubts {
  Sightings not_whole;               // int fields that are more than an integer
  std::string_view not_whole_field;  // the first of them, within the input bytes
  Sightings unquoted;                // char fields without a pair of apostrophes
  Sightings too_long;                // texts longer than their column's width
  // Fields that are a whole data line of white space only; noted in the
  // first column alone, since such a line is one field.
  Sightings blank_lines;
};

// Where one input table stands in the input file, and what the reader
// noticed about it; lines are 1-based, 0 means "none".
struct TableSource {
  long header_line = 0;
  // The header line's bytes before its first '(' (the name, spaces and all)
  // and its column list, within the input bytes.
  std::string_view name_text;
  std::string_view column_list;
  long first_short_row = 0;    // a row with fewer values than columns
  long first_dropped_row = 0;  // a non-empty data line after the max_rows-th row
  // The items of the column list, those after the kMaxColumns-th included: a
  // data line may hold this many values, those past the kept columns dropped.
  std::size_t declared_columns = 0;
  bool empty_name = false;  // a kept column whose item held no space
  bool no_opening = false;  // the header line holds no '('
  // The header line holds no ')' after its first '(', or none at all when
  // it holds no '('.
  bool no_closing = false;
  // The type text of each kept column as its item holds it, from the space
  // after the name on; empty for an item without a space.
  std::vector<std::string_view> types;
  // By kept column, once a value of the table has been doubted; empty
  // until then.
  std::vector<ValueDoubts> doubts;
};

// One input file as read: the command line, the tables in file order with
// their sources, and the storage of them all. Not movable: tables and cells
// point into bytes.
struct Input {
  Input(std::string path, Bytes bytes, SpeedPaths paths = SpeedPaths::Default())
      : path(std::move(path)), bytes(std::move(bytes)), paths(paths) {}
  // Holds a copy of text (a std::string, a literal, a view).
  template <class Text>
  requires(std::is_convertible_v<const Text&, std::string_view> && !std::is_same_v<Text, Bytes>)
      Input(std::string path, const Text& text, SpeedPaths paths = SpeedPaths::Default())
      : Input(std::move(path), Bytes(std::string_view(text)), paths) {}
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  std::string path;
  Bytes bytes;
  SpeedPaths paths;  // the speed paths that reading takes
  // The most data lines read into one table; the rest of a block is dropped.
  std::int64_t max_rows = kMaxRows;
  std::string_view title;  // the command line, within bytes
  std::vector<Table*> tables;
  std::vector<TableSource> sources;  // sources[i] belongs to tables[i]
  // The file's last line, when it lacks a line end and stands where a
  // header line is due, so that no table is made from it; 0 when none.
  long unread_header_line = 0;
  Arena arena;
  std::array<Cell, kMaxColumns> row;  // ReadDataLine's row, kept for its storage
};

// Reads input.bytes into input.title, input.tables, input.sources and
// input.unread_header_line. A table whose data lines are all as its writer
// writes them, each ended by a lone LF, keeps them to be copied
// (KeepLines). Throws Error, located at its line, for a data line with more
// values than its column list has items (naming the table's header line)
// and for an int value outside the 32-bit range; the table of that line is
// then kept as read up to it, with the tables before it.
// REQUIRES: input holds no table yet.
void ReadInput(Input& input);
