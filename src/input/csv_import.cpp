// Reading CSV files into tables and writing them as an input file.
#include "csv_import.h"

#include <algorithm>
#include <numeric>
#include <set>

#include "error.h"
#include "table.h"

namespace {

constexpr std::size_t kWidest = 100;  // the widest text a char column holds

struct Field {
  std::string value;
  long line;  // where the field begins
};
using Record = std::vector<Field>;

// Cuts a CSV file into records of fields.
class CsvReader {
 public:
  CsvReader(std::string_view bytes, const std::string& name) : bytes_(bytes), name_(name) {
    if (bytes_.starts_with("\xEF\xBB\xBF")) bytes_.remove_prefix(3);  // a UTF-8 byte order mark
  }

  // Reads the next record into *record; false at the end of the file.
  bool Next(Record* record, long* line) {
    record->clear();
    if (at_ >= bytes_.size()) return false;
    *line = line_;
    for (;;) {
      Field& field = record->emplace_back(Field{{}, line_});
      if (at_ < bytes_.size() && bytes_[at_] == '"')
        Quoted(field);
      else
        Unquoted(field);
      if (at_ >= bytes_.size()) return true;
      if (bytes_[at_] == ',') {
        ++at_;
        continue;
      }
      at_ += bytes_[at_] == '\r' ? 2 : 1;  // the line end, CR LF or LF
      ++line_;
      return true;
    }
  }

 private:
  bool LineEndAt(std::size_t at) const {
    return bytes_[at] == '\n' ||
           (bytes_[at] == '\r' && at + 1 < bytes_.size() && bytes_[at + 1] == '\n');
  }
  void Unquoted(Field& field) {
    const std::size_t start = at_;
    while (at_ < bytes_.size() && bytes_[at_] != ',' && !LineEndAt(at_)) ++at_;
    field.value.assign(bytes_.substr(start, at_ - start));
  }
  void Quoted(Field& field) {
    for (++at_;; ++at_) {
      if (at_ >= bytes_.size())
        throw InputError(name_, field.line,
                         "a quoted field has no closing quote; end it with '\"', doubling each "
                         "quote inside it");
      if (bytes_[at_] == '"') {
        if (at_ + 1 < bytes_.size() && bytes_[at_ + 1] == '"') {
          ++at_;
        } else {
          ++at_;
          break;
        }
      } else if (bytes_[at_] == '\n') {
        ++line_;
      }
      field.value += bytes_[at_];
    }
    if (at_ < bytes_.size() && bytes_[at_] != ',' && !LineEndAt(at_))
      throw InputError(name_, line_,
                       "a quoted field is followed by more text before the next comma; quote "
                       "the whole field, doubling each quote inside it");
  }

  std::string_view bytes_;
  const std::string& name_;
  std::size_t at_ = 0;
  long line_ = 1;
};

// Whether text is an int as natjoin writes one: an optional '-', then
// digits without a leading zero (0 alone but never -0), within 32 bits.
bool IsWrittenInt(std::string_view text) {
  const bool negative = text.starts_with('-');
  const std::string_view digits = text.substr(negative ? 1 : 0);
  if (digits.empty() || digits.size() > 10) return false;
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  if (digits[0] == '0') return digits.size() == 1 && !negative;
  const long long value = std::stoll(std::string(digits));
  return negative ? value <= 2147483648LL : value <= 2147483647LL;
}

// What keeps a name from a header line as it stands; nullptr when nothing.
const char* NameFault(std::string_view name) {
  if (name.empty()) return "is empty";
  if (name.size() > static_cast<std::size_t>(kMaxNameBytes)) return "is longer than 30 bytes";
  for (char c : name) {
    if (c == ',') return "holds a comma";
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return "holds a control byte";
  }
  return nullptr;
}

std::string Spaced(std::string_view name) {
  std::string spaced(name);
  std::replace(spaced.begin(), spaced.end(), ' ', '_');
  return spaced;
}

// The base name of path, less its folder and its last extension.
std::string BaseName(const std::string& path) {
  std::string base = path.substr(path.find_last_of('/') + 1);
  const std::size_t dot = base.find_last_of('.');
  if (dot != std::string::npos && dot > 0) base.resize(dot);
  return base;
}

// One CSV file as a table: its name, columns in file order and rows.
struct CsvTable {
  std::string name;
  std::vector<std::string> columns;
  std::vector<Record> rows;
  std::vector<long> row_lines;
};

CsvTable ReadTable(const CsvFile& file) {
  CsvTable table;
  table.name = Spaced(BaseName(file.path));
  if (const char* fault = NameFault(table.name);
      fault != nullptr || table.name.find_first_of("()") != std::string::npos)
    throw InputError(file.name, "the table's name " + Quoted(table.name) +
                                    ", the file's name without folder and extension, " +
                                    (fault != nullptr ? fault : "holds a parenthesis") +
                                    "; rename the file");
  CsvReader reader(file.bytes, file.name);
  Record header;
  long line = 1;
  if (!reader.Next(&header, &line))
    throw InputError(file.name, "the file is empty; its first row must name the columns");
  for (std::size_t i = 0; i < header.size(); ++i) {
    std::string name = Spaced(header[i].value);
    if (const char* fault = NameFault(name))
      throw InputError(file.name, header[i].line,
                       "header field " + std::to_string(i + 1) + ", the name of a column, " +
                           Quoted(name) + " " + fault + "; write the column's name there");
    for (std::size_t j = 0; j < i; ++j)
      if (table.columns[j] == name)
        throw InputError(file.name, header[i].line,
                         "column name " + Quoted(name) + " is given twice (header fields " +
                             std::to_string(j + 1) + " and " + std::to_string(i + 1) +
                             "); rename one of them");
    table.columns.push_back(std::move(name));
  }
  for (Record row; reader.Next(&row, &line);) {
    if (row.size() != header.size())
      throw InputError(file.name, line,
                       "the row has " + Counted(row.size(), "field") + ", the header row " +
                           std::to_string(header.size()) +
                           "; give the row one field per column, quoting a field that holds a "
                           "comma");
    table.rows.push_back(std::move(row));
    table.row_lines.push_back(line);
  }
  return table;
}

// What keeps value out of a char column and what to do about it in the
// CSV, or nullptr.
const char* ValueFault(std::string_view value) {
  if (value.size() > kWidest)
    return "is longer than the 100 bytes that the input format holds; shorten it";
  if (value.find(',') != std::string_view::npos)
    return "holds a comma, which the input format cannot hold; remove or replace it";
  if (value.find('\0') != std::string_view::npos)
    return "holds a NUL byte, which the input format cannot hold; remove it";
  if (value.find_first_of("\r\n") != std::string_view::npos)
    return "holds a line end (CR or LF), which the input format cannot hold; put the text on "
           "one line";
  return nullptr;
}

// Checks every value of the table; throws Error for one that no column
// can hold.
void CheckValues(const CsvTable& table, const CsvFile& file) {
  for (const Record& row : table.rows)
    for (std::size_t c = 0; c < row.size(); ++c)
      if (const char* fault = ValueFault(row[c].value))
        throw InputError(file.name, row[c].line,
                         "column " + Quoted(table.columns[c]) + ": the value " +
                             Quoted(row[c].value) + " " + fault + " in the CSV");
}

// Notes in texts each column name of table that holds a value other than a
// written int.
void NoteTexts(const CsvTable& table, std::set<std::string>& texts) {
  for (const Record& row : table.rows)
    for (std::size_t c = 0; c < row.size(); ++c)
      if (!IsWrittenInt(row[c].value)) texts.insert(table.columns[c]);
}

// How each column of table is declared: "int" for a name that holds only
// written ints in every file, else "char(N)" for its longest value here.
std::vector<std::string> TypesOf(const CsvTable& table, const std::set<std::string>& texts) {
  std::vector<std::string> types;
  for (std::size_t c = 0; c < table.columns.size(); ++c) {
    std::size_t longest = 1;
    for (const Record& row : table.rows) longest = std::max(longest, row[c].value.size());
    types.push_back(texts.contains(table.columns[c]) ? "char(" + std::to_string(longest) + ")"
                                                     : "int");
  }
  return types;
}

void Warn(ImportedInput& imported, const CsvFile& file, const CsvTable& table,
          const std::vector<std::size_t>& order, std::int64_t max_rows) {
  const auto rows = static_cast<std::int64_t>(table.rows.size());
  if (rows > max_rows)
    imported.warnings.push_back(
        "warning: " + InputError(file.name, table.row_lines[static_cast<std::size_t>(max_rows)],
                                 "table " + Quoted(table.name) + " has " + std::to_string(rows) +
                                     " rows, more than the " + std::to_string(max_rows) +
                                     " that natjoin reads into a table; join it with --max-rows " +
                                     std::to_string(rows))
                          .message);
  if (order.size() > static_cast<std::size_t>(kMaxColumns))
    imported.warnings.push_back(
        "warning: " +
        InputError(file.name, 1,
                   "table " + Quoted(table.name) + " has " + std::to_string(order.size()) +
                       " columns, more than the " + std::to_string(kMaxColumns) +
                       " a table holds; a join reads only the first " +
                       std::to_string(kMaxColumns) + " in name order, up to " +
                       Quoted(table.columns[order[kMaxColumns - 1]]))
            .message);
}

// Appends the table block: header line, then one data line per row.
void WriteTable(std::string& out, const CsvTable& table, const std::vector<std::size_t>& order,
                const std::vector<std::string>& types) {
  out += table.name + "(";
  for (std::size_t k = 0; k < order.size(); ++k)
    out += (k > 0 ? ", " : "") + table.columns[order[k]] + " " + types[order[k]];
  out += ")\n";
  for (const Record& row : table.rows) {
    for (std::size_t k = 0; k < order.size(); ++k) {
      if (k > 0) out += ',';
      const std::string& value = row[order[k]].value;
      out += types[order[k]] == "int" ? value : "'" + value + "'";
    }
    out += '\n';
  }
}

}  // namespace

ImportedInput ImportCsv(const std::vector<CsvFile>& files, std::int64_t max_rows) {
  ImportedInput imported;
  for (std::size_t i = 0; i < files.size(); ++i)
    imported.text +=
        (i > 0 ? " * " : "") + files[i].path.substr(files[i].path.find_last_of('/') + 1);
  std::replace_if(
      imported.text.begin(), imported.text.end(), [](char c) { return c == '\n' || c == '\r'; },
      '_');
  imported.text += "\n";
  std::vector<CsvTable> tables;
  std::set<std::string> texts;
  for (const CsvFile& file : files) {
    tables.push_back(ReadTable(file));
    CheckValues(tables.back(), file);
    NoteTexts(tables.back(), texts);
  }
  for (std::size_t t = 0; t < tables.size(); ++t) {
    const CsvTable& table = tables[t];
    std::vector<std::size_t> order(table.columns.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return table.columns[a] < table.columns[b]; });
    Warn(imported, files[t], table, order, max_rows);
    imported.text += "\n";
    WriteTable(imported.text, table, order, TypesOf(table, texts));
  }
  return imported;
}
