// The making of an input file from CSV files (RFC 4180: a header row, fields
// quoted or not, doubled quotes, CR LF or LF line ends): each file becomes
// one table, its columns put in ascending name order and typed by what they
// hold, so that the file reads without a warning.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One CSV file: its path as given, its name in messages and its bytes.
struct CsvFile {
  std::string path;
  std::string name;
  std::string_view bytes;
};

// An input file made from CSV files, and what a join of it will drop.
struct ImportedInput {
  std::string text;
  std::vector<std::string> warnings;  // each "warning: FILE:LINE: ..."
};

// Makes the input file that holds one table per file, in the order given,
// titled with the files' names joined by " * ". A table is named by its
// file's name without folder and extension, a column by its header field
// with each space made '_'. A column is int when every value of its name,
// in every file, is an int written as natjoin writes one (so that the
// tables join on it), else char of its longest value's width in its file
// (at least 1). Warns, naming the file's line, of a table of more than
// max_rows rows or more than 50 columns. Throws Error, naming FILE:LINE and
// what to change in the CSV, for a value that the format cannot hold (a
// comma, NUL, CR or LF, more than 100 bytes), a header field that is empty,
// repeated or not a name the format holds, a row with another number of
// fields than the header, a file without a header row, and a quoted field
// left open or followed by more text.
ImportedInput ImportCsv(const std::vector<CsvFile>& files, std::int64_t max_rows);
