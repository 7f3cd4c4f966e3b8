// The run: read, check, join, write, in that order.
#include "driver.h"

#include "error.h"

namespace {

const char* Kind(const TAttributum* attribute) {
  return attribute->IsText() ? "char" : "int";
}

}  // namespace

Job::Job(std::string path, Bytes bytes)
    : input_(std::move(path), std::move(bytes)) {
  Beolvas(input_);
  if (input_.Tablak.empty()) throw Error{input_.path + ": no table found"};
  for (std::size_t i = 0; i < input_.Tablak.size(); ++i) {
    const TableSource& source = input_.sources[i];
    const std::string name = Quoted(input_.Tablak[i]->nev());
    if (source.declaredColumns > AttrMax)
      Warn(source.headerLine, "table " + name + " has more than " +
                                  std::to_string(AttrMax) +
                                  " columns; the columns after the " +
                                  std::to_string(AttrMax) + "th are dropped");
    if (source.emptyName)
      Warn(source.headerLine, "table " + name +
                                  " has a column without a space between name"
                                  " and type; its name is empty");
    if (source.firstDroppedRow != 0)
      Warn(source.firstDroppedRow, "table " + name + " has more than " +
                                       std::to_string(SorMax) +
                                       " rows; the rows after the " +
                                       std::to_string(SorMax) + "th are dropped");
    if (input_.Tablak.size() > 1) CheckForJoin(i);
  }
  if (input_.unreadHeaderLine != 0)
    Warn(input_.unreadHeaderLine,
         "the file ends in a header line without a line end;"
         " it is not read as a table");
  RunChain();
}

void Job::Warn(long line, const std::string& text) {
  warnings_.push_back("warning: " + InputError(input_.path, line, text).message);
}

// What every table of a join must hold: one kind per name and a value for
// every column. Column lists out of order only draw a warning.
void Job::CheckForJoin(std::size_t table) {
  const Tabla& tabla = *input_.Tablak[table];
  const TableSource& source = input_.sources[table];
  const std::vector<TAttributum*>& attributes = tabla.Attributumok();
  for (std::size_t i = 0; i < attributes.size(); ++i) {
    const TAttributum* first = attributes[tabla.GetIndex(attributes[i])];
    if (first->IsText() != attributes[i]->IsText())
      throw InputError(input_.path, source.headerLine,
                       "table " + Quoted(tabla.nev()) + " declares column " +
                           Quoted(first->Name) + " both as int and as char");
  }
  if (source.firstShortRow != 0) {
    throw InputError(
        input_.path, source.firstShortRow,
        "too few values for table " + Quoted(tabla.nev()) + " with " +
            Counted(attributes.size(), "column") +
            "; a table that is joined needs a value in every column");
  }
  for (std::size_t i = 1; i < attributes.size(); ++i) {
    if (!(attributes[i - 1]->Name < attributes[i]->Name)) {
      Warn(source.headerLine,
           "columns of table " + Quoted(tabla.nev()) +
               " are not in ascending name order or repeat a name;"
               " shared columns may not be matched");
      return;
    }
  }
}

// The join of one table is the table itself, named "result".
void Job::CopyAsResult(const Tabla& table) {
  std::vector<TAttributum*> attributes;
  for (const TAttributum* attribute : table.Attributumok())
    attributes.push_back(&input_.arena.attributes.emplace_back(*attribute));
  only_ = &input_.arena.tables.emplace_back("result", attributes);
  for (int r = 0; r < table.SorSzam(); ++r) only_->betesz(table.SorCellak(r));
}

// What keeps `left` and the input table `right` from being joined.
void Job::CheckPair(const Tabla& left, std::size_t right) {
  const Tabla& tabla = *input_.Tablak[right];
  const long line = input_.sources[right].headerLine;
  if (const TAttributum* clash = KindClash(left, tabla)) {
    const TAttributum* other = left.Attributum(left.GetIndex(clash));
    throw InputError(
        input_.path, line,
        "column " + Quoted(clash->Name) + " is " + Kind(clash) + " in table " +
            Quoted(tabla.nev()) + " but " + Kind(other) + " in table " +
            Quoted(input_.Tablak.at(other->Origin)->nev()) + " (line " +
            std::to_string(input_.sources.at(other->Origin).headerLine) + ")");
  }
}

void Job::RunChain() {
  const std::vector<Tabla*>& tables = input_.Tablak;
  if (tables.size() == 1) return CopyAsResult(*tables[0]);
  Tabla* left = tables[0];
  for (std::size_t i = 1; i < tables.size(); ++i) {
    CheckPair(*left, i);
    auto join = std::make_unique<Join>(*left, *tables[i], input_.arena);
    if (join->MergedCount() > AttrMax && join->AnyMatch())
      throw InputError(input_.path, input_.sources[i].headerLine,
                       "joining table " + Quoted(tables[i]->nev()) + " gives " +
                           std::to_string(join->MergedCount()) +
                           " columns, more than the " + std::to_string(AttrMax) +
                           " a table can hold");
    if (i + 1 == tables.size()) {
      last_ = std::move(join);
      return;
    }
    Tabla* next = join->IntoTable();
    if (i > 1) left->ReleaseRows();  // an earlier result, read for the last time
    left = next;
  }
}

void Job::Write(Report& out) const {
  out.put(input_.Parancs);
  out.put("\n\n");
  for (const Tabla* table : input_.Tablak) {
    table->Kiir(out);
    out.put('\n');
  }
  if (only_ != nullptr) {
    only_->Kiir(out);
    return;
  }
  last_->Kiir(out);
}
