// Inner loops of natjoin, one at a time: cutting a line into fields,
// integer conversion, the reader on a whole table block, the writing back of
// input tables, the hash join's build and probe, and the writing of result
// rows. Run build-*/bench/natjoin_micro;
// the workloads of bench/run measure the program as a whole.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "arena.h"
#include "join_plan.h"
#include "level_index.h"
#include "reader.h"
#include "report.h"
#include "result_count.h"
#include "result_walk.h"
#include "string_helpers.h"
#include "table.h"
#include "table_writer.h"

namespace {

std::string RandomText(std::mt19937& rng, int shortest, int longest) {
  static constexpr char kAlnum[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::uniform_int_distribution<int> length(shortest, longest);
  std::uniform_int_distribution<int> pick(0, sizeof kAlnum - 2);
  std::string text(static_cast<std::size_t>(length(rng)), ' ');
  for (char& c : text) c = kAlnum[pick(rng)];
  return text;
}

// A data line of `fields` values, every third a text, the others integers
// of up to ten digits: the shape of a wide table's rows.
std::string DataLine(std::mt19937& rng, int fields) {
  std::uniform_int_distribution<std::int32_t> value(-2000000000, 2000000000);
  std::string line;
  for (int i = 0; i < fields; ++i) {
    if (i > 0) line += ',';
    if (i % 3 == 0) {
      line += '\'';
      line += RandomText(rng, 4, 12);
      line += '\'';
    } else {
      line += std::to_string(value(rng));
    }
  }
  return line;
}

void BM_ForEachItem(benchmark::State& state) {
  std::mt19937 rng(1);
  const std::string line = DataLine(rng, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::size_t bytes = 0;
    ForEachItem(line, [&](std::string_view field) { bytes += field.size(); });
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ForEachItem)->Arg(4)->Arg(50)->Arg(10000);

void BM_ParseInt(benchmark::State& state) {
  std::mt19937 rng(2);
  std::uniform_int_distribution<std::int32_t> value(-2147483647 - 1, 2147483647);
  std::uniform_int_distribution<std::int32_t> small(0, 10000);
  // In a line a field is followed by the line's rest, which the conversion
  // may look at; alone it is all there is.
  const std::string rest = state.range(1) ? ",'abcdefgh',123" : "";
  std::vector<std::string> texts;
  for (int i = 0; i < 1024; ++i)
    texts.push_back(std::to_string(state.range(0) ? value(rng) : small(rng)) + rest);
  std::size_t bytes = 0;
  for (const std::string& text : texts) bytes += text.size() - rest.size();
  for (auto _ : state) {
    std::int64_t sum = 0;
    for (const std::string& text : texts) {
      std::int32_t parsed = 0;
      std::size_t stop;
      bool shortest;
      ParseInt(text, &parsed, &stop, &shortest);
      sum += parsed + static_cast<std::int64_t>(stop) + shortest;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(texts.size()));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}
// Values up to 10000, as ids and keys (0), or of the whole 32-bit range (1);
// alone (0) or followed by the rest of a line (1).
BENCHMARK(BM_ParseInt)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1});

// An input of two 10000-row tables of `fields` columns; with `spaced`, a
// space after every comma, so that no line is as the writer writes it.
std::string TwoTables(int fields, bool spaced) {
  std::mt19937 rng(3);
  std::string bytes = "bench\n\n";
  for (char table : {'R', 'S'}) {
    if (table == 'S') bytes += '\n';
    bytes += table;
    bytes += '(';
    for (int i = 0; i < fields; ++i) {
      bytes += i > 0 ? ", c" : "c";
      bytes += std::to_string(100 + i);
      bytes += i % 3 == 0 ? " char(12)" : " int";
    }
    bytes += ")\n";
    for (int r = 0; r < kMaxRows; ++r) {
      for (char c : DataLine(rng, fields)) {
        bytes += c;
        if (spaced && c == ',') bytes += ' ';
      }
      bytes += '\n';
    }
  }
  return bytes;
}

// The reader on a whole input of two tables: lines as written, or (spaced)
// lines that are not, which take the general path.
void BM_ReadInput(benchmark::State& state) {
  const std::string bytes = TwoTables(static_cast<int>(state.range(0)), state.range(1) != 0);
  for (auto _ : state) {
    Input input("bench.txt", bytes);
    ReadInput(input);
    benchmark::DoNotOptimize(input.tables.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
// fields, spaced
BENCHMARK(BM_ReadInput)
    ->Args({2, 0})
    ->Args({2, 1})
    ->Args({28, 0})
    ->Args({28, 1})
    ->Unit(benchmark::kMillisecond);

// Writing back the two input tables that the reader made: copied lines, or
// (spaced) every row written value by value.
void BM_WriteInput(benchmark::State& state) {
  const std::string bytes = TwoTables(static_cast<int>(state.range(0)), state.range(1) != 0);
  Input input("bench.txt", bytes);
  ReadInput(input);
  std::string memory;
  memory.reserve(bytes.size());
  std::size_t written = 0;
  for (auto _ : state) {
    memory.clear();  // keeps its capacity: no allocation while timed
    Report out(&memory);
    for (const Table* table : input.tables) WriteTable(out, *table);
    out.close();
    written += memory.size();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(written));
}
// fields, spaced
BENCHMARK(BM_WriteInput)
    ->Args({2, 0})
    ->Args({2, 1})
    ->Args({28, 0})
    ->Args({28, 1})
    ->Unit(benchmark::kMicrosecond);

// Two tables R(a, b) and S(a, c) of `rows` rows each, a int or text. Each
// R row has `matches` matching S rows; the right table's keys are shuffled.
struct JoinInputs {
  JoinInputs(int rows, int matches, bool text_key) {
    std::mt19937 rng(4);
    Column* a = &arena.columns.emplace_back("a", text_key ? 30 : 0);
    Column* b = &arena.columns.emplace_back("b", 0);
    Column* a2 = &arena.columns.emplace_back("a", text_key ? 30 : 0);
    Column* c = &arena.columns.emplace_back("c", 0);
    left = &arena.tables.emplace_back("R", std::vector<Column*>{a, b});
    right = &arena.tables.emplace_back("S", std::vector<Column*>{a2, c});
    const int keys = rows / matches;
    for (int i = 0; i < keys; ++i) key_texts.push_back(RandomText(rng, 20, 30));
    std::vector<int> order(static_cast<std::size_t>(rows));
    for (int i = 0; i < rows; ++i) order[static_cast<std::size_t>(i)] = i % keys;
    Fill(*left, order, text_key);
    std::shuffle(order.begin(), order.end(), rng);
    Fill(*right, order, text_key);
  }

  void Fill(Table& table, const std::vector<int>& keys, bool text_key) {
    for (int key : keys) {
      Cell k = text_key ? Cell::FromText(arena.texts.New(key_texts[static_cast<std::size_t>(key)]))
                        : Cell::FromInt(key);
      const Cell row[] = {k, Cell::FromInt(key * 7)};
      table.AddRow(Row(row));
    }
  }

  Arena arena;
  std::deque<std::string> key_texts;  // the texts' bytes; never move
  Table* left;
  Table* right;
};

// Building the index over the right table.
void BM_JoinBuild(benchmark::State& state) {
  JoinInputs inputs(static_cast<int>(state.range(0)), 1, state.range(1) != 0);
  for (auto _ : state) {
    JoinPlan plan(*inputs.left);
    plan.Add(*inputs.right);
    LevelIndex index(plan, 1, SpeedPaths::All());
    benchmark::DoNotOptimize(&index);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
// rows, text key
BENCHMARK(BM_JoinBuild)->Args({10000, 0})->Args({10000, 1})->Unit(benchmark::kMicrosecond);

// Probing: every left row looked up, every result row placed.
void BM_JoinProbe(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  const int matches = static_cast<int>(state.range(1));
  JoinInputs inputs(rows, matches, state.range(2) != 0);
  Arena arena;
  JoinPlan plan(*inputs.left);
  plan.Add(*inputs.right);
  LevelIndexes levels;
  levels.emplace_back(plan, 1, SpeedPaths::All());
  plan.Finish(arena);
  const ResultCount result = CountResult(plan, levels, false, SpeedPaths::All());
  std::int64_t produced = 0;
  for (auto _ : state) {
    std::int64_t count = 0;
    ForEachRow(plan, levels, result, SpeedPaths::All(), [&](Row row) {
      benchmark::DoNotOptimize(row.data());
      ++count;
      return true;
    });
    produced += count;
  }
  state.SetItemsProcessed(produced);  // result rows
}
// rows, matches per left row, text key: W1, W4 and W2 in shape.
BENCHMARK(BM_JoinProbe)
    ->Args({10000, 1, 0})
    ->Args({10000, 1, 1})
    ->Args({10000, 100, 0})
    ->Unit(benchmark::kMicrosecond);

// Writing result rows into an in-memory report: W3's four columns
// (a int, b char(10), c int, d char(10)) or W6's fifty.
void BM_WriteRow(benchmark::State& state) {
  std::mt19937 rng(5);
  const int columns = static_cast<int>(state.range(0));
  Arena arena;
  std::vector<Column*> attributes;
  for (int i = 0; i < columns; ++i)
    attributes.push_back(&arena.columns.emplace_back(
        std::to_string(100 + i), i % 2 == 1 || (columns > 4 && i % 3 == 0) ? 10 : 0));
  Table& table = arena.tables.emplace_back("result", attributes);
  std::uniform_int_distribution<std::int32_t> value(1, 10000);
  constexpr int kRows = 1024;
  std::deque<std::string> bytes;  // the texts' bytes; never move
  std::vector<Cell> cells;
  for (int r = 0; r < kRows; ++r) {
    for (const Column* attribute : attributes) {
      cells.push_back(attribute->size == 0 ? Cell::FromInt(value(rng))
                                           : Cell::FromText(arena.texts.New(
                                                 bytes.emplace_back(RandomText(rng, 3, 10)))));
    }
  }

  std::string memory;
  memory.reserve(std::size_t{16} << 20);
  Report out(&memory);
  std::size_t written = 0;
  for (auto _ : state) {
    for (int r = 0; r < kRows; ++r)
      WriteTableRow(out, table,
                    Row(cells.data() + static_cast<std::size_t>(r * columns),
                        static_cast<std::size_t>(columns)));
    if (memory.size() > (std::size_t{8} << 20)) {
      written += memory.size();
      memory.clear();  // keeps its capacity: no allocation while timed
    }
  }
  out.close();
  written += memory.size();
  state.SetItemsProcessed(state.iterations() * kRows);  // rows
  state.SetBytesProcessed(static_cast<std::int64_t>(written));
}
BENCHMARK(BM_WriteRow)->Arg(4)->Arg(50)->Unit(benchmark::kMicrosecond);

}  // namespace
