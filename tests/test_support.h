// Helpers that several test files share.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "report.h"
#include "speed_paths.h"
#include "table.h"
#include "table_writer.h"

// The bytes that table.Write writes by the given speed paths.
inline std::string Written(const Table& table, SpeedPaths paths = SpeedPaths::Default()) {
  std::string out;
  Report report(&out, paths);
  WriteTable(report, table);
  report.close();
  return out;
}

// A choice of speed paths that a suite of tests runs under.
struct PathChoice {
  std::string name;
  SpeedPaths paths;
};

// Every speed path, every plain twin, and each of `alone` switched off
// alone: each choice must give the bytes, the tables and the errors that
// the others give.
inline std::vector<PathChoice> PathChoices(std::initializer_list<SpeedPath> alone) {
  std::vector<PathChoice> choices = {{"All", SpeedPaths::All()}, {"Plain", SpeedPaths::Plain()}};
  for (SpeedPath path : alone) {
    std::string name = "No_";
    for (char c : SpeedPathName(path)) name += c == '-' ? '_' : c;
    choices.push_back({name, SpeedPaths::All().With(path, false)});
  }
  return choices;
}

// The choices for the reader, the table writer and the report buffer.
inline std::vector<PathChoice> ReaderAndWriterChoices() {
  return PathChoices({SpeedPath::kIntWords, SpeedPath::kLinesAsWritten, SpeedPath::kAllIntLoop,
                      SpeedPath::kEightDigits, SpeedPath::kDirectWrite, SpeedPath::kLineEndMasks,
                      SpeedPath::kFieldsAcrossLines});
}

// The choices for the join and the result writer.
inline std::vector<PathChoice> JoinPathChoices() {
  return PathChoices({SpeedPath::kDirectIndex, SpeedPath::kBatchedProbes, SpeedPath::kCountByWalk,
                      SpeedPath::kReplay, SpeedPath::kTextsAsWritten, SpeedPath::kPaddedMoves,
                      SpeedPath::kEightDigits, SpeedPath::kLiveRows, SpeedPath::kKeySet,
                      SpeedPath::kRangeFilter, SpeedPath::kOneRowChains, SpeedPath::kRunsAsWritten,
                      SpeedPath::kCsvLines});
}

// A choice, as a failed test shows its parameter.
inline void PrintTo(const PathChoice& choice, std::ostream* out) { *out << choice.name; }

// The name of a choice in a parameterised test's name.
inline std::string ChoiceName(const testing::TestParamInfo<PathChoice>& info) {
  return info.param.name;
}

// A column list of `count` int columns PREFIX00, PREFIX01, ... in order.
inline std::string IntColumns(const std::string& prefix, int count) {
  std::string list;
  for (int i = 0; i < count; ++i) {
    if (i > 0) list += ", ";
    list.append(prefix).append(1, static_cast<char>('0' + i / 10));
    list.append(1, static_cast<char>('0' + i % 10)).append(" int");
  }
  return list;
}

// A test with a fresh folder of its own, removed with all it holds.
class FolderTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string folder = (std::filesystem::temp_directory_path() / "natjoin-XXXXXX").string();
    ASSERT_NE(nullptr, ::mkdtemp(folder.data()));
    folder_ = folder;
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::filesystem::path folder_;
};
