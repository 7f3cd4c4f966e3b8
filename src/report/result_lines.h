// The lines of the join's result as the walk finds them, written into the
// buffered output: straight from the cells, or from pieces written once and
// gathered into constant stretches.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "csv_writer.h"
#include "join_plan.h"
#include "kept_lines.h"
#include "memory.h"
#include "report.h"
#include "result_walk.h"
#include "result_writer.h"
#include "speed_paths.h"
#include "table.h"

// A part of result_writer.cpp, the one file that includes it: the class
// stays in an unnamed namespace, so that the compiler inlines its members
// as it did when they lay in that file (without it, callgrind counts 2.4%
// more instructions for a whole run on W2 of the benchmark).
namespace {

// Writes result lines. A line whose last table's row is the only match of
// its partial row is written straight from the cells. Otherwise the line is
// made of pieces: the written values of each run of result columns that
// come from one table (or are zero cells), joined by commas. What stays the
// same while the last table's rows go by is gathered once into constant
// stretches; the last table's pieces are written for each of its rows, or,
// when `prewrite` says that its rows recur, once for each ahead of the walk.
// A run's fields that stand in its table's kept lines as they are to be
// written are copied from there as one piece (runs_as_written).
//
// The lines are the report's data lines, or with kCsv the CSV's rows
// (CsvWriter::WriteRow's bytes).
template <bool kEightDigits, bool kPadded, bool kCsv>
class LineWriter {
 public:
  LineWriter(const JoinPlan& plan, Report& out, const Progress& progress, bool prewrite,
             bool texts_as_written, bool runs_as_written)
      : plan_(plan),
        out_(out),
        progress_(progress),
        last_(plan.Levels()),
        longest_(LongestLine(plan.Result())),
        alone_(plan.Sources().size() == 1),
        constant_(longest_ + kSlack) {
    const std::vector<Source>& sources = plan.Sources();
    for (std::size_t c = 0; c < sources.size(); ++c) {
      const int table = sources[c].table;
      const int size = plan.Columns()[c]->size;
      // The texts that a CSV writes are not as the input holds them.
      const std::string_view lines =
          kCsv || !texts_as_written || table < 0 || size == 0
              ? std::string_view()
              : plan.TableAt(static_cast<std::size_t>(table)).KeptLines();
      columns_.push_back({table, sources[c].column, size, lines});
      if (!lines.empty()) {
        if (!text_runs_.empty() && text_runs_.back().second + 1 == c &&
            columns_[c - 1].table == table)
          text_runs_.back().second = c;
        else
          text_runs_.push_back({c, c});
      }
      if (c == 0 || sources[c].table != sources[c - 1].table)
        runs_.push_back({sources[c].table, c, c});
      runs_.back().last = c + 1;
    }
    if (runs_as_written) FindKeptLines();
    for (Run& run : runs_) CutIntoSegments(run);
    for (std::size_t i = 0; i < runs_.size(); ++i) {
      if (runs_[i].table != static_cast<int>(last_)) continue;
      own_.push_back(i);
      for (std::size_t c = runs_[i].first; c < runs_[i].last; ++c)
        row_bound_ += Bound(columns_[c].size) + 1;
    }
    scratch_.resize(row_bound_ + kSlack);
    last_ends_.assign(own_.size() + 1, 0);
    prewritten_ = prewrite && !own_.empty();
    if (prewritten_) Prewrite();
  }

  // Each call brings a new partial row: the constant stretches are made
  // again from it.
  bool Last(const LevelIndex& level, std::uint32_t slot, std::uint32_t* rows) {
    if (columns_.empty()) {
      level.EachRow(slot, [&](std::uint32_t) { return Counted(); });
    } else if (!prewritten_ && level.Single(slot)) {
      rows[last_] = level.Head(slot);
      Direct(rows);
      Counted();
    } else {
      Gather(rows);
      if (prewritten_)
        Lines<true>(level, slot);
      else
        Lines<false>(level, slot);
    }
    return true;
  }

  // Asks for the kept texts of the line of rows, the last table's row
  // being last_row, to be fetched from memory ahead: from the first text
  // of each stretch of kept text columns to its last. Always inlined: the
  // compiler sees no effect in a call that only prefetches, and would drop
  // it.
  [[gnu::always_inline]] void Soon(const std::uint32_t* rows, std::uint32_t last_row) const {
    for (const auto& [first, last] : text_runs_) {
      const std::string_view from = TextOf(columns_[first], rows, last_row);
      if (from.empty()) continue;
      const std::string_view to = TextOf(columns_[last], rows, last_row);
      const auto begin = reinterpret_cast<std::uintptr_t>(from.data());
      const auto later = reinterpret_cast<std::uintptr_t>(to.data());
      std::uintptr_t end = begin + from.size();
      if (!to.empty() && later > end && later - end < 8192) end = later + to.size();
      for (std::uintptr_t at = begin; at <= end; at += 64)
        __builtin_prefetch(reinterpret_cast<const void*>(at));
    }
  }

  std::uint64_t Rows() const { return rows_; }

 private:
  struct Column {
    int table;  // < 0 for the zero cell
    int column;
    int size;
    // The kept lines of the table, for a text column; else empty.
    std::string_view lines;
  };
  struct Run {
    int table;                                 // < 0 for zero cells
    std::size_t first, last;                   // result columns [first, last)
    std::size_t segment = 0, segment_end = 0;  // its segments [segment, segment_end)
  };
  // A stretch of a run's columns, written as one: when copied, they are
  // the fields [field, field + fields) of their table's kept line.
  struct Segment {
    int table;
    std::size_t first, last;  // result columns [first, last)
    bool copied = false;
    unsigned field = 0, fields = 0;
    const KeptLines* kept = nullptr;
    // Whether it starts where the table's segment before it in the line
    // left off (its cursor), and whether it leaves the cursor for a later
    // one.
    bool resume = false, keep = false;
    // Whether its start or its end is found from the lengths of the values
    // before or after it, rather than by a look for commas.
    bool head_by_values = false, tail_by_values = false;
    bool to_line_end = false;  // whether its last field is the line's last
    unsigned line_fields = 0;  // the fields of its table's line
  };
  // Where a table's fields were left off in a line: field `field` of
  // row's line starts at `at`.
  struct Cursor {
    std::uint32_t row = 0;
    unsigned field = 0;
    const char* at = nullptr;
  };
  // The room past the end of what Lines copies from and to, so that a short
  // copy can move a fixed count of bytes.
  static constexpr std::size_t kSlack = 16;
  // Constant bytes of the line, then the last table's piece-th piece (none
  // when negative).
  struct Stretch {
    std::uint32_t begin, size;
    int piece;
  };

  // The most bytes that a column of that size may change as its value is
  // written.
  static constexpr std::size_t Bound(int size) {
    if constexpr (kCsv) return CsvWriter::FieldBound(size);
    return size == 0 ? 11 : static_cast<std::size_t>(size) + 2;
  }
  // The longest line of result, line end included: its values' bounds and
  // a comma or the line end after each.
  static std::size_t LongestLine(const Table& result) {
    if constexpr (!kCsv) return result.LongestLine();
    std::size_t longest = 1;
    for (const ::Column* column : result.Columns()) longest += Bound(column->size) + 1;
    return longest;
  }
  // Writes cell's value in a column of that size at out; returns its end.
  char* Value(char* out, Cell cell, int size) const {
    if constexpr (kCsv) return CsvWriter::WriteField(out, cell, size, alone_, kEightDigits);
    return kEightDigits ? WriteValue(out, cell, size) : WritePlainValue(out, cell, size);
  }

  bool Counted() {
    if ((++rows_ & 0xfff) == 0 && progress_) progress_(rows_);
    return true;
  }
  std::string_view TextOf(const Column& column, const std::uint32_t* rows,
                          std::uint32_t last_row) const {
    const std::uint32_t row =
        static_cast<std::size_t>(column.table) == last_ ? last_row : rows[column.table];
    return plan_.CellOf(column.table, row, column.column).Text();
  }
  // The lines of each table that a run's fields may be copied from.
  void FindKeptLines() {
    kept_.resize(plan_.Levels() + 1);
    cursors_.resize(plan_.Levels() + 1);
    sizes_.resize(plan_.Levels() + 1);
    for (const Run& run : runs_) {
      if (run.table < 0 || !sizes_[static_cast<std::size_t>(run.table)].empty()) continue;
      const Table& table = plan_.TableAt(static_cast<std::size_t>(run.table));
      kept_[static_cast<std::size_t>(run.table)] = KeptLines(table);
      std::vector<int>& sizes = sizes_[static_cast<std::size_t>(run.table)];
      for (const ::Column* column : table.Columns()) sizes.push_back(column->size);
    }
  }
  // Whether result column c writes what its table's kept line holds for it:
  // it has its input column's kind and width, and, in a CSV, is an int.
  bool WrittenAsKept(std::size_t c) const {
    const Column& column = columns_[c];
    const int size =
        plan_.TableAt(static_cast<std::size_t>(column.table)).ColumnAt(column.column)->size;
    return size == column.size && (!kCsv || size == 0);
  }
  // Cuts run into segments: stretches of columns copied from consecutive
  // fields of one table's kept line, and the columns between them.
  void CutIntoSegments(Run& run) {
    run.segment = segments_.size();
    const bool kept = run.table >= 0 && static_cast<std::size_t>(run.table) < kept_.size() &&
                      !kept_[static_cast<std::size_t>(run.table)].empty();
    if (!kept) {
      segments_.push_back({run.table, run.first, run.last});
      run.segment_end = segments_.size();
      return;
    }
    for (std::size_t c = run.first; c < run.last; ++c) {
      const bool copied = WrittenAsKept(c);
      const auto field = static_cast<unsigned>(columns_[c].column);
      Segment* last = segments_.size() > run.segment ? &segments_.back() : nullptr;
      if (last != nullptr && last->copied == copied &&
          (!copied || last->field + last->fields == field)) {
        last->last = c + 1;
        last->fields += copied;
      } else {
        segments_.push_back({run.table, c, c + 1, copied, field, copied});
      }
    }
    run.segment_end = segments_.size();
    for (std::size_t i = run.segment; i < segments_.size(); ++i) {
      CountPath(SpeedPath::kRunsAsWritten, segments_[i].copied);
      if (segments_[i].copied) PlanCopy(i);
    }
  }
  // How copied segment i finds its fields in the line: from the cursor
  // that the table's copied segment before it in the line leaves, when
  // that one ends at or before it, else from the line's start; its end
  // by a look for commas, or back from the line's end.
  void PlanCopy(std::size_t i) {
    Segment& s = segments_[i];
    const Table& table = plan_.TableAt(static_cast<std::size_t>(s.table));
    s.kept = &kept_[static_cast<std::size_t>(s.table)];
    for (std::size_t j = i; j-- > 0;) {
      Segment& before = segments_[j];
      if (before.table != s.table || !before.copied) continue;
      if (before.field + before.fields <= s.field) s.resume = before.keep = true;
      break;
    }
    // A look for commas costs about a third of an instruction a byte; a
    // value's length about ten instructions.
    auto bytes = [&](unsigned from, unsigned to) {
      std::size_t sum = 0;
      for (unsigned k = from; k < to; ++k)
        sum += Bound(table.ColumnAt(static_cast<int>(k))->size) + 1;
      return sum;
    };
    const auto fields = static_cast<unsigned>(table.ColumnCount());
    s.line_fields = fields;
    s.head_by_values = bytes(0, s.field) / 3 > 10 * s.field;
    const unsigned end = s.field + s.fields;
    s.to_line_end = end == fields;
    s.tail_by_values = bytes(s.field, end) / 3 > 10 * (fields - end);
  }
  Cell CellOf(const Column& column, const std::uint32_t* rows) const {
    return column.table < 0 ? Cell()
                            : plan_.CellOf(column.table, rows[column.table], column.column);
  }
  // Writes the line of rows straight from the cells.
  void Direct(const std::uint32_t* rows) {
    char* const start = out_.reserve(longest_ + kSlack);
    char* next =
        WriteSegments(0, segments_.size(), start, [rows](int table) { return rows[table]; });
    // The line is its values as the form writes them, however its pieces
    // were made.
    assert(AsWritten(
        0, columns_.size(), [&](const Column& column) { return CellOf(column, rows); },
        std::string_view(start, static_cast<std::size_t>(next - start))));
    *next++ = '\n';
    out_.commit(next);
  }
  // Writes the values of run's columns, with commas between them, at next.
  char* WriteRun(const Run& run, const std::uint32_t* rows, char* next) {
    return WriteSegments(run.segment, run.segment_end, next,
                         [rows](int table) { return rows[table]; });
  }
  // The last table's pieces of row into out, their ends into ends[1...].
  char* WriteOwn(std::uint32_t row, char* out, std::uint32_t* ends, const char* base) {
    for (std::size_t j = 0; j < own_.size(); ++j) {
      const Run& run = runs_[own_[j]];
      out = WriteSegments(run.segment, run.segment_end, out, [row](int) { return row; });
      ends[j + 1] = static_cast<std::uint32_t>(out - base);
    }
    return out;
  }
  // Writes the values of the columns of segments [begin, end), with commas
  // between them, at out; row_of(table) is the row of each table.
  template <class RowOf>
  char* WriteSegments(std::size_t begin, std::size_t end, char* out, RowOf row_of) {
    const Segment* const first = segments_.data() + begin;
    const Segment* const last = segments_.data() + end;
    for (const Segment* s = first; s != last; ++s) {
      if (s != first) *out++ = ',';
      if (s->copied) {
        out = CopyFields(*s, row_of(s->table), out);
        continue;
      }
      out = WriteColumns(s->first, s->last, out, [&](const Column& column) {
        return column.table < 0 ? Cell()
                                : plan_.CellOf(column.table, row_of(column.table), column.column);
      });
    }
    return out;
  }
  // The bytes of fields [first, last) of row's kept line in table, each
  // with its comma or line end.
  [[gnu::noinline]] std::size_t ValuesLength(int table, std::uint32_t row, unsigned first,
                                             unsigned last) const {
    const TableCells& cells = plan_.CellsOf(static_cast<std::size_t>(table));
    const std::vector<int>& sizes = sizes_[static_cast<std::size_t>(table)];
    std::size_t length = 0;
    for (unsigned k = first; k < last; ++k)
      length += ValueLength(cells.At(row, static_cast<int>(k)), sizes[k]) + 1;
    return length;
  }
  // Copies segment s's fields from row's kept line to out; returns their
  // end.
  //
  // Speed path (kRunsAsWritten; twin: the values written one by one). What
  // must hold: a table's kept line is what the table writer writes for the
  // row, values with a comma after each but the last, and no value written
  // holds a comma (a data line is cut at every comma); the result columns
  // of s have their input columns' kinds and widths, so they write what the
  // line holds, and in a CSV they are ints, which it writes as the report
  // does; 16 bytes past every byte of the kept lines may be read (they lie
  // in the input, before its padding). Why it is faster: the fields go as
  // one copy, with no value taken apart and written again. Measured
  // (callgrind, a whole run, against the writer before it): W6 (wide rows,
  // the fields of two tables in turn) 17% fewer instructions (111.0 to
  // 92.4 million), W7 (wide texts) 7%, W1 (one key) 8%, W5 (a chain of
  // keys) 3%; W2 and W3 (fan-out, cross product), which write each row's
  // pieces once ahead, 2% more, as the lines of their tables are found.
  [[gnu::always_inline]] char* CopyFields(const Segment& s, std::uint32_t row, char* out) {
    Cursor& cursor = cursors_[static_cast<std::size_t>(s.table)];
    const char* from;
    if (s.resume)
      from = cursor.field == s.field ? cursor.at : NthComma(cursor.at, s.field - cursor.field) + 1;
    else if (s.field == 0)
      from = s.kept->Begin(row);
    else if (s.head_by_values)
      from = s.kept->Begin(row) + ValuesLength(s.table, row, 0, s.field);
    else
      from = NthComma(s.kept->Begin(row), s.field) + 1;
    const unsigned end = s.field + s.fields;
    const char* to;
    if (s.to_line_end)
      to = s.kept->End(row);
    else if (s.tail_by_values)
      to = s.kept->End(row) - ValuesLength(s.table, row, end, s.line_fields);
    else
      to = NthComma(from, s.fields);
    if (s.keep) cursor = {row, end, to + 1};
    const auto size = static_cast<std::size_t>(to - from);
    assert(AsWritten(
        s.first, s.last,
        [&](const Column& column) { return plan_.CellOf(s.table, row, column.column); },
        std::string_view(from, size)));
    return Copy(out, from, size);
  }
  // Writes the values of columns [first, last), with commas between them,
  // at out, each column's cell given by cell_of. Texts that stand in their
  // table's kept lines exactly as they are to be written, one after the
  // other, are copied from there at once.
  template <class CellOf>
  char* WriteColumns(std::size_t first, std::size_t last, char* out, CellOf cell_of) const {
    for (std::size_t c = first; c < last;) {
      if (c > first) *out++ = ',';
      const Cell cell = cell_of(columns_[c]);
      if (!columns_[c].lines.empty()) {
        const std::size_t end = WrittenTexts(c, last, cell, cell_of, &out);
        if (end > c) {
          c = end;
          continue;
        }
      }
      out = Value(out, cell, columns_[c].size);
      ++c;
    }
    return out;
  }
  // When the text of column c's cell, and those of the columns after it up
  // to last from the same table, stand in the table's kept lines quoted and
  // joined by commas, as written, copies them to *out, moves *out past them
  // and returns the column after the last copied; else returns c.
  //
  // Speed path (kTextsAsWritten; twin: WriteValue for each cell). What must
  // hold: a text that points into its table's kept lines (Table::KeptLines)
  // between two apostrophes is the very bytes WriteValue writes for it,
  // quotes included; so a text cut to its column, the empty text and a
  // text not in the kept lines are never copied. Why it is faster: a run
  // of texts goes as one copy, with no length of each to take apart.
  // Measured (callgrind): 0.8% fewer instructions on W7 (wide texts); 13%
  // more on W6 (wide rows), where its runs are short.
  template <class CellOf>
  std::size_t WrittenTexts(std::size_t c, std::size_t last, Cell cell, CellOf cell_of,
                           char** out) const {
    const std::string_view lines = columns_[c].lines;
    const auto lines_begin = reinterpret_cast<std::uintptr_t>(lines.data());
    const std::uintptr_t lines_end = lines_begin + lines.size();
    std::string_view text = cell.Text();
    const auto begin = reinterpret_cast<std::uintptr_t>(text.data());
    // Every text as written is quoted; a text cut to its column, or the
    // empty text (the zero cell), is not copied.
    if (text.empty() || text.size() > static_cast<std::size_t>(columns_[c].size) ||
        begin <= lines_begin || begin + text.size() >= lines_end || text.data()[-1] != '\'' ||
        text.data()[text.size()] != '\'')
      return c;
    std::uintptr_t end = begin + text.size();
    std::size_t d = c + 1;
    for (; d < last && columns_[d].table == columns_[c].table && !columns_[d].lines.empty(); ++d) {
      text = cell_of(columns_[d]).Text();
      const auto at = reinterpret_cast<std::uintptr_t>(text.data());
      if (text.empty() || text.size() > static_cast<std::size_t>(columns_[d].size) ||
          at != end + 3 || at + text.size() >= lines_end)
        break;
      const char* between = text.data() - 3;
      if (between[1] != ',' || between[2] != '\'' || text.data()[text.size()] != '\'') break;
      end = at + text.size();
    }
    const char* from = reinterpret_cast<const char*>(begin) - 1;
    const std::size_t size = end + 1 - (begin - 1);
    assert(AsWritten(c, d, cell_of, std::string_view(from, size)));
    std::memcpy(*out, from, size);
    *out += size;
    return d;
  }
  // Whether bytes are what Value writes for columns [first, last), with
  // commas between them.
  template <class CellOf>
  bool AsWritten(std::size_t first, std::size_t last, CellOf cell_of,
                 std::string_view bytes) const {
    std::string expected;
    for (std::size_t c = first; c < last; ++c) {
      std::vector<char> value(Bound(columns_[c].size));
      if (c > first) expected += ',';
      expected.append(value.data(), Value(value.data(), cell_of(columns_[c]), columns_[c].size));
    }
    return expected == bytes;
  }
  // The line with every piece but the last table's, in constant stretches.
  void Gather(const std::uint32_t* rows) {
    stretches_.clear();
    std::uint32_t at = 0, begin = 0;
    int piece = 0;
    for (std::size_t i = 0; i < runs_.size(); ++i) {
      if (i > 0) constant_[at++] = ',';
      if (runs_[i].table == static_cast<int>(last_)) {
        stretches_.push_back({begin, at - begin, piece++});
        begin = at;
        continue;
      }
      at = static_cast<std::uint32_t>(WriteRun(runs_[i], rows, constant_.data() + at) -
                                      constant_.data());
    }
    constant_[at++] = '\n';
    stretches_.push_back({begin, at - begin, -1});
  }
  void Prewrite() {
    const auto rows = static_cast<std::uint32_t>(plan_.TableAt(last_).RowCount());
    store_.resize(static_cast<std::size_t>(rows) * row_bound_ + kSlack);
    ends_.assign(static_cast<std::size_t>(rows) * own_.size() + 1, 0);
    char* next = store_.data();
    for (std::uint32_t r = 0; r < rows; ++r)
      next = WriteOwn(r, next, ends_.data() + static_cast<std::size_t>(r) * own_.size(),
                      store_.data());
  }
  // Writes the line of each row of slot's chain at level, the last table's.
  // Lines go into the report in batches of room asked for once, and what
  // they copy from is held in locals, since the bytes written may alias
  // anything in memory.
  template <bool kPrewritten>
  void Lines(const LevelIndex& level, std::uint32_t slot) {
    const std::size_t pieces = own_.size();
    const char* const constant = constant_.data();
    const Stretch* const stretches = stretches_.data();
    const std::size_t stretch_count = stretches_.size();
    const std::uint32_t first_size = stretches[0].size;
    const char* const second = constant + stretches[stretch_count - 1].begin;
    const std::uint32_t second_size = stretches[stretch_count - 1].size;
    const std::size_t longest = longest_;
    const std::size_t batch = (Report::kReserveMax - kSlack) / longest;
    const bool keyed = level.Keyed();
    const std::uint32_t* const links = level.Links();
    const std::uint32_t level_rows = level.Rows();
    const char* base = kPrewritten ? store_.data() : scratch_.data();
    std::uint32_t* const all_ends = kPrewritten ? ends_.data() : last_ends_.data();
    std::uint64_t rows = rows_;
    std::size_t room = batch;
    char* next = out_.reserve(batch * longest + kSlack);
    for (std::uint32_t r = level.Head(slot); r != kNoRow;
         r = keyed ? (links != nullptr ? links[r] : kNoRow)
                   : (r + 1 < level_rows ? r + 1 : kNoRow)) {
      if (room == 0) {
        out_.commit(next);
        next = out_.reserve(batch * longest + kSlack);
        room = batch;
      }
      --room;
      if (!kPrewritten) WriteOwn(r, scratch_.data(), all_ends, scratch_.data());
      const std::uint32_t* ends =
          kPrewritten ? all_ends + static_cast<std::size_t>(r) * pieces : all_ends;
      if (pieces == 1) {
        // The usual shape: the last table's one piece between two stretches.
        next = Copy(next, constant, first_size);
        next = Copy(next, base + ends[0], ends[1] - ends[0]);
        next = Copy(next, second, second_size);
      } else {
        for (std::size_t i = 0; i < stretch_count; ++i) {
          next = Copy(next, constant + stretches[i].begin, stretches[i].size);
          if (stretches[i].piece < 0) continue;
          const std::size_t p = static_cast<std::size_t>(stretches[i].piece);
          next = Copy(next, base + ends[p], ends[p + 1] - ends[p]);
        }
      }
      if ((++rows & 0xfff) == 0 && progress_) progress_(rows);
    }
    out_.commit(next);
    rows_ = rows;
  }
  // Copies n bytes to out and returns their end.
  //
  // Speed path (kPaddedMoves, with kPadded; twin: a memcpy of n bytes).
  // What must hold: both sides have kSlack bytes of room past what they
  // hold (the report's reserve, constant_, scratch_ and store_ ask for
  // kSlack more). Why it is faster: up to kSlack bytes go as one move of
  // kSlack bytes, with no call and no branch on n. Measured (callgrind): 41%
  // fewer instructions on W2 (fan-out).
  static char* Copy(char* out, const char* from, std::size_t n) {
    static_assert(kSlack == 16, "one 16-byte move");
    if (kPadded && n <= kSlack)
      std::memcpy(out, from, kSlack);
    else
      std::memcpy(out, from, n);
    return out + n;
  }

  const JoinPlan& plan_;
  Report& out_;
  const Progress& progress_;
  const std::size_t last_;  // the last table
  std::vector<Column> columns_;
  std::vector<Run> runs_;
  std::vector<std::size_t> own_;  // the last table's runs
  // The first and the last column of each stretch of text columns of one
  // table with kept lines.
  std::vector<std::pair<std::size_t, std::size_t>> text_runs_;
  std::size_t row_bound_ = 0;             // the most bytes of a row's pieces
  std::vector<char> scratch_;             // the last table's pieces of one row
  std::vector<std::uint32_t> last_ends_;  // where they end in scratch_
  bool prewritten_ = false;
  std::vector<char, BlockAllocator<char>> store_;
  // ends_[row * own + j + 1]: where the row's j-th piece ends in store_.
  std::vector<std::uint32_t, BlockAllocator<std::uint32_t>> ends_;
  const std::size_t longest_;
  const bool alone_;  // whether the line has one column alone
  // The segments of every run, in line order; kept_[t], the kept lines of
  // table t (none unless some segment is copied from them); cursors_[t],
  // where their fields were last found.
  std::vector<Segment> segments_;
  std::vector<KeptLines> kept_;
  std::vector<Cursor> cursors_;
  std::vector<std::vector<int>> sizes_;  // sizes_[t]: the sizes of table t's columns
  std::vector<char> constant_;
  std::vector<Stretch> stretches_;
  std::uint64_t rows_ = 0;
};

}  // namespace
