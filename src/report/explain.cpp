// The explanation of the join chain, and its two forms.
#include "explain.h"

#include <algorithm>

#include "error.h"
#include "near_miss.h"
#include "size_text.h"

namespace {

constexpr std::size_t kNameWidth = 24;  // the widest name the table shows whole

// Whether table's column names are in strictly ascending byte order, as a
// join needs them.
bool InOrder(const Table& table) {
  const std::vector<Column*>& columns = table.Columns();
  return std::adjacent_find(columns.begin(), columns.end(), [](const Column* a, const Column* b) {
           return !(a->name < b->name);
         }) == columns.end();
}

// A saturated count is shown with "at least " before its grouped rows.
std::string Count(const RowCount& count) {
  return (count.at_least ? "at least " : "") + Grouped(count.rows);
}

// The names of level k's shared columns, as its table declares them.
std::vector<std::string> JoinedOn(const JoinPlan& plan, std::size_t k) {
  std::vector<std::string> names;
  for (const Key& key : plan.KeysOf(k)) names.push_back(plan.TableAt(k).Columns()[key.right]->name);
  return names;
}

// Why step k gives the rows it gives, given the rows before it; empty
// when nothing is worth a note.
std::string Note(const Input& input, const JoinPlan& plan, const ChainFacts& facts, std::size_t k,
                 const RowCount& before, const RowCount& after) {
  const Table& table = plan.TableAt(k);
  std::vector<std::string> notes;
  // Table k is checked at every step and table k - 1 only at step 1, so each table is checked
  // once: step 1 checks tables 0 and 1, step 2 only table 2.
  for (std::size_t t : {k - 1, k})
    if ((t == k || k == 1) && !InOrder(plan.TableAt(t)))
      notes.push_back("the columns of table " + Quoted(plan.TableAt(t).name()) +
                      " are not in ascending name order or repeat a name, so shared names may"
                      " go unmatched (see the warning at line " +
                      std::to_string(input.sources[t].header_line) + ")");
  const std::vector<Key>& keys = plan.KeysOf(k);
  // The cases are exclusive and taken in this order: an empty table explains the step on its own,
  // then a missing shared column, then a step that empties the join.
  if (table.RowCount() == 0) {
    notes.push_back("the table has no rows");
  } else if (keys.empty()) {
    std::string note =
        "a cross product: it shares no column with the tables before it, so each "
        "of its " +
        Grouped(static_cast<std::uint64_t>(table.RowCount())) +
        " rows is paired with every row of their join";
    // name_near_misses is indexed from level 1, hence k - 1.
    const std::string& near = facts.name_near_misses[k - 1];
    if (!near.empty()) note += "; " + near;
    notes.push_back(note);
  } else if (after.rows == 0 && !after.at_least && before.rows > 0) {
    const std::vector<std::string> none;
    // The case and space pairs apply only when FindEmptyingStep chose this level; none is a named
    // empty list so that the reference outlives the expression.
    const std::vector<std::string>& pairs = facts.emptying.level == k ? facts.emptying.pairs : none;
    std::vector<std::string> names;
    for (const std::string& name : JoinedOn(plan, k)) names.push_back(Quoted(name));
    notes.push_back(pairs.empty()
                        ? "no row: no row before it and no row of it agree on " +
                              FirstFew(names, names.size())
                        : "no row, while some key values agree once letter case and surrounding "
                          "spaces are ignored: " +
                              FirstFew(pairs, pairs.size()));
  }
  std::string all;
  // Notes are joined by "; " with nothing before the first.
  for (const std::string& note : notes) all += (all.empty() ? "" : "; ") + note;
  return all;
}

// text with its tabs, line ends and other control bytes as spaces, so that
// it stays within its field and its line.
std::string OnOneLine(std::string text) {
  // Bytes of 0x80 and above are kept, so multibyte UTF-8 text is left as it is.
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  return text;
}

// A name cut to kNameWidth bytes, its last three "..." when it is cut.
std::string Cut(const std::string& name) {
  std::string shown = OnOneLine(name);
  // A 30-byte name keeps its first 21 bytes and gains "...", 24 bytes in all.
  if (shown.size() > kNameWidth) shown = shown.substr(0, kNameWidth - 3) + "...";
  return shown;
}

std::string Joined(const std::vector<std::string>& names, const char* between) {
  std::string list;
  for (const std::string& name : names) list += (list.empty() ? "" : between) + name;
  return list;
}

// The result's last line: its rows and columns and the report's bytes.
std::string ResultLine(const Explanation& explanation) {
  std::string line = "result: " + Count(explanation.rows) + " rows, " +
                     Counted(explanation.columns, "column") + ", ";
  const std::optional<ResultSize>& report = explanation.report;
  if (!report) return line + "report bytes not counted";
  // A byte count of UINT64_MAX has saturated and stands for that many or more.
  const bool at_least = report->bytes == UINT64_MAX;
  return line + (at_least ? "at least " : "") + Grouped(report->bytes) + " bytes of report";
}

}  // namespace

Explanation Explain(const Input& input, const JoinPlan& plan, const ChainFacts& facts,
                    const std::optional<ResultSize>& report) {
  Explanation explanation;
  // Step 0's so_far is its table's exact row count; each later step reads facts.steps[k - 1],
  // since the facts count levels from 1.
  RowCount before{static_cast<std::uint64_t>(input.tables[0]->RowCount()), false};
  for (std::size_t k = 0; k < input.tables.size(); ++k) {
    const Table& table = *input.tables[k];
    ExplainedStep step;
    step.table = table.name();
    step.line = input.sources[k].header_line;
    step.rows = static_cast<std::uint64_t>(table.RowCount());
    step.so_far = k == 0 ? before : facts.steps[k - 1];
    if (k > 0) {
      step.joined_on = JoinedOn(plan, k);
      // before is still the previous step's so_far here, so Note compares the join before and
      // after this table.
      step.note = Note(input, plan, facts, k, before, step.so_far);
    } else if (table.RowCount() == 0) {
      step.note = "the table has no rows";
    }
    before = step.so_far;
    explanation.steps.push_back(std::move(step));
  }
  explanation.rows = before;
  // The report's own row count, when it is exact, takes the place of the chain's last count.
  if (report && report->rows != UINT64_MAX) explanation.rows = {report->rows, false};
  explanation.columns = plan.Columns().size();
  explanation.report = report;
  return explanation;
}

std::string ExplanationTable(const Explanation& explanation) {
  std::vector<std::vector<std::string>> rows = {
      {"step", "table", "line", "rows", "joined on", "rows so far", "note"}};
  for (std::size_t k = 0; k < explanation.steps.size(); ++k) {
    const ExplainedStep& step = explanation.steps[k];
    std::vector<std::string> names;
    for (const std::string& name : step.joined_on) names.push_back(Cut(name));
    // The first step has no join column and shows "-"; a later step with none is a cross product
    // and shows "(none)".
    rows.push_back({std::to_string(k + 1), Cut(step.table), std::to_string(step.line),
                    Grouped(step.rows),
                    k == 0          ? "-"
                    : names.empty() ? "(none)"
                                    : Joined(names, ", "),
                    Count(step.so_far), OnOneLine(step.note)});
  }
  // Each column is as wide as its widest cell, the header row included.
  std::vector<std::size_t> widths(rows[0].size(), 0);
  for (const auto& row : rows)
    for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
  std::string text;
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t c = 0; c < row.size(); ++c) {
      line += row[c];
      // Pads to the column's width plus two spaces, none after the last cell: width 5 and cell
      // "ab" give five spaces.
      if (c + 1 < row.size()) line += std::string(widths[c] - row[c].size() + 2, ' ');
    }
    // Drops the padding that stays before an empty note.
    line.erase(line.find_last_not_of(' ') + 1);
    text += line + "\n";
  }
  return text + ResultLine(explanation) + "\n";
}

std::string ExplanationTsv(const Explanation& explanation) {
  // Counts are written as plain digits rather than grouped, with at_least in a field of its own as
  // 1 or 0, so scripts can read them.
  std::string text = "step\ttable\tline\trows\tjoined_on\trows_so_far\tat_least\tnote\n";
  auto add = [&text](const std::vector<std::string>& fields) {
    text += Joined(fields, "\t") + "\n";
  };
  for (std::size_t k = 0; k < explanation.steps.size(); ++k) {
    const ExplainedStep& step = explanation.steps[k];
    std::vector<std::string> names;
    for (const std::string& name : step.joined_on) names.push_back(OnOneLine(name));
    add({std::to_string(k + 1), OnOneLine(step.table), std::to_string(step.line),
         std::to_string(step.rows), Joined(names, ","), std::to_string(step.so_far.rows),
         step.so_far.at_least ? "1" : "0", OnOneLine(step.note)});
  }
  const std::string rows = std::to_string(explanation.rows.rows);
  // The result's rows fill both count fields; substr(8) drops ResultLine's "result: ", leaving its
  // rows, columns and report bytes as the note.
  add({"result", "result", "", rows, "", rows, explanation.rows.at_least ? "1" : "0",
       ResultLine(explanation).substr(8)});
  return text;
}
