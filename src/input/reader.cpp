// The input reader: the layout of the input file (the command line, then
// table blocks separated by empty lines), each block's header line and data
// lines read in one pass over views of the input bytes.
#include "reader.h"

#include <cassert>
#include <optional>
#include <string>
#include <utility>

#include "column_list.h"
#include "data_line.h"
#include "error.h"
#include "line_reader.h"
#include "string_helpers.h"
#include "written_lines.h"

namespace {

// The stretch of input bytes that a block's rows were read from, as long as
// every row's line holds what the writer writes for it and each line before
// the last ends in a lone LF: the stretch is then the block as written.
class RowLines {
 public:
  // Takes the next line of the block and whether ReadDataLine found it written.
  void Add(std::string_view line, bool written) {
    if (line.empty()) return;
    if (!written || (end_ != nullptr && line.data() != end_ + 1)) copyable_ = false;
    if (start_ == nullptr) start_ = line.data();
    end_ = line.data() + line.size();
  }
  // The lines, less the last line end; empty when they are not as written.
  std::string_view Copyable() const {
    if (!copyable_ || start_ == nullptr) return {};
    return std::string_view(start_, static_cast<std::size_t>(end_ - start_));
  }

 private:
  const char* start_ = nullptr;
  const char* end_ = nullptr;
  bool copyable_ = true;
};

}  // namespace

void ReadInput(Input& input) {
  LineReader reader(input.bytes);
  // Texts as cells hold their address: where the last byte's fits, all do.
  const bool readable = Cell::Fits(std::string_view(input.bytes).substr(input.bytes.size()));
  input.title = reader.Read();
  std::string_view current = reader.Read();
  for (;;) {
    while (current.empty() && !reader.eof()) current = reader.Read();
    if (reader.eof()) {
      if (!current.empty()) input.unread_header_line = reader.number();
      return;
    }

    TableSource source;
    source.header_line = reader.number();
    long open = FindFirst('(', current);
    long close = FindLast(')', current);
    source.no_opening = open == 0;
    source.no_closing = close <= open;
    source.name_text = Slice(current, 1, open - 1);
    std::string name = WithoutSpaces(source.name_text);
    current = Slice(current, open + 1, close - 1);
    source.column_list = current;
    std::vector<Column*> columns = ParseColumns(current, input.arena, kMaxColumns, &source.types);
    source.declared_columns = CountItems(current);
    Table* table = &input.arena.tables.emplace_back(std::move(name), columns);
    for (Column* column : table->Columns()) {
      column->origin = static_cast<int>(input.tables.size());
      if (column->name.empty()) source.empty_name = true;
    }

    // Every data line of the block up to the max_rows-th gives a row.
    const bool masks = input.paths.On(SpeedPath::kLineEndMasks);
    if (!current.empty()) CountPath(SpeedPath::kLineEndMasks, masks);
    const std::size_t rows = current.empty() ? 0
                             : masks         ? MaskedBlockLength(reader, input.max_rows)
                                             : BlockLength(reader, input.max_rows);
    assert(!masks || current.empty() || rows == BlockLength(reader, input.max_rows));
    table->Reserve(rows, table->ColumnCount());
    // Lines as written are read in runs (WrittenLines) or, by the plain
    // twin, each through ReadDataLine. Either way the block's lines are
    // kept when all are as written: ReadDataLine tells which are, so that
    // what the writers copy from them does not hang on the runs.
    std::optional<WrittenLines> written;
    if (table->ColumnCount() > 0) {
      const bool runs = readable && input.paths.On(SpeedPath::kLinesAsWritten);
      CountPath(SpeedPath::kLinesAsWritten, runs);
      if (runs) written.emplace(*table, input.paths);
    }
    RowLines lines;
    Retry retry;
    // A refused data line ends the reading; the table read so far is kept,
    // so that the warnings of the lines before it go with the error.
    try {
      while (!reader.eof() && !current.empty()) {
        // Most lines are as written: they are read apart, many at once.
        const std::size_t done = static_cast<std::size_t>(table->RowCount());
        if (written && rows > done && retry.Now()) {
          const char* next;
          if (std::size_t taken = written->Read(reader.Next(), rows - done, &next)) {
            retry.Found();
            current = reader.Skip(taken, next);
            lines.Add(current, true);
            continue;
          }
          retry.Missed();
        }
        current = reader.Read();
        if (table->RowCount() < input.max_rows)
          lines.Add(current, ReadDataLine(current, table, input, source, reader.number()));
        else if (!current.empty() && source.first_dropped_row == 0)
          source.first_dropped_row = reader.number();
      }
    } catch (const Error&) {
      input.tables.push_back(table);
      input.sources.push_back(std::move(source));
      throw;
    }
    table->KeepLines(lines.Copyable());
    input.tables.push_back(table);
    input.sources.push_back(std::move(source));
    // The line that ended the block was a data line, or the empty line after it.
    if (reader.eof()) return;
  }
}
