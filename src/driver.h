// One run of natjoin, in two halves split where the report file is opened:
// everything that the input alone can reveal is found in the first, so that
// a failed run leaves the report file untouched.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "join.h"
#include "reader.h"
#include "report.h"

class Job {
 public:
  // Reads and checks the input bytes, runs every join of the chain but the
  // last and prepares the last. path names the input in messages. Throws
  // Error for any input error.
  Job(std::string path, Bytes bytes);
  // The same, on a copy of text (a std::string, a literal, a view).
  template <class Text>
    requires(std::is_convertible_v<const Text&, std::string_view> &&
             !std::is_same_v<Text, Bytes>)
  Job(std::string path, const Text& text)
      : Job(std::move(path), Bytes(std::string_view(text))) {}
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;

  // What the input made natjoin drop or doubt, each as "warning: ...".
  const std::vector<std::string>& Warnings() const { return warnings_; }

  // Writes the whole report: the command line, an empty line, every input
  // table followed by an empty line, and the table "result", produced row
  // by row as it is written. Throws Error when out fails.
  void Write(Report& out) const;

 private:
  void Warn(long line, const std::string& text);
  void CheckForJoin(std::size_t table);
  void CheckPair(const Tabla& left, std::size_t right);
  void CopyAsResult(const Tabla& table);
  void RunChain();

  Input input_;
  std::vector<std::string> warnings_;
  std::unique_ptr<Join> last_;  // the final join, of two or more tables
  Tabla* only_ = nullptr;       // the result of a single table
};
