#!/usr/bin/env bash
# The command line, through the built program: each case's exit status,
# standard output and error, and what became of the report.
#   bash options_test.sh /path/to/natjoin
. "$(dirname "$0")/harness.sh" "$1"

cp "$data/worked.in" in.txt
cp "$data/worked.in" ./-x                        # an input that looks like an option
cp "$data/second_line_header.in" doubtful.txt    # draws one warning
printf 'an earlier report\n' > before

usage=$'usage: natjoin [OPTION]... INPUT REPORT\nTry \'natjoin --help\' for more information.'
count_usage=$'usage: natjoin --count [OPTION]... INPUT\nTry \'natjoin --help\' for more information.'
explain_usage=$'usage: natjoin --explain [OPTION]... INPUT\nTry \'natjoin --help\' for more information.'
fix_usage=$'usage: natjoin --fix [--max-rows N] INPUT FIXED\nTry \'natjoin --help\' for more information.'
from_csv_usage=$'usage: natjoin --from-csv [--max-rows N] FILE.csv... INPUT\nTry \'natjoin --help\' for more information.'
missing=$'2 param\xe9tert k\xe9rek !'
warning="doubtful.txt:2: line 2 is not empty: it is read as a header line, which usually means that the first line, the title, is missing"

# Each case: name | arguments | exit status | standard output | standard
# error | the report afterwards: "kept" (as it was), or the name of the
# fixture whose report it holds. Outputs are $'...' texts; HELP stands for
# the help text, VERSION for "natjoin" and a version number.
while IFS='|' read -r name args want_status want_out want_err want_report; do
  eval "args=($args)"
  eval "want_out=$want_out" && eval "want_err=$want_err"
  cp before report
  # Standard input holds an input too, for the operand "-".
  "$natjoin" "${args[@]}" < in.txt > out 2> err; status=$?
  out=$(cat out) err=$(cat err)
  problem=
  if [ "$status" != "$want_status" ]; then
    problem="exit status $status, expected $want_status"
  elif [ "$want_out" = HELP ]; then
    [ "$(head -n 1 out)" = "usage: natjoin [OPTION]... INPUT REPORT" ] &&
      grep -q -- '--strict' out && grep -q -- '--version' out && grep -q 'man natjoin' out &&
      grep -q -- '--count' out && grep -q -- '--csv' out && grep -q -- '--result-only' out ||
      problem="the help text is '$out'"
  elif [ "$want_out" = VERSION ]; then
    [[ $out =~ ^natjoin\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || problem="the version line is '$out'"
  elif [ "$out" != "$want_out" ]; then
    problem="standard output is '$out', expected '$want_out'"
  fi
  if [ -z "$problem" ] && [ "$err" != "$want_err" ]; then
    problem="standard error is '$err', expected '$want_err'"
  elif [ -z "$problem" ] && [ "$want_report" = kept ] && ! cmp -s report before; then
    problem="the report changed"
  elif [ -z "$problem" ] && [ "$want_report" != kept ] &&
       ! cmp -s report "$data/$want_report.report"; then
    problem="the report is not $want_report's"
  elif [ -z "$problem" ] && [ "$(ls -A | wc -l)" != 7 ]; then
    problem="the folder holds $(ls -A | tr '\n' ' ')"
  fi
  verdict "$name" "$problem"
done <<'CASES'
no operand||1|"$missing"|"natjoin: missing INPUT and REPORT operands"$'\n'"$usage"|kept
one operand|in.txt|1|"$missing"|"natjoin: missing REPORT operand after 'in.txt'"$'\n'"$usage"|kept
one operand and an option|--strict in.txt|1|"$missing"|"natjoin: missing REPORT operand after 'in.txt'"$'\n'"$usage"|kept
--count without an operand|--count|1|"$missing"|"natjoin: missing INPUT operand"$'\n'"$count_usage"|kept
--count|--count in.txt|0|"3 rows, 183 bytes"|""|kept
--count of standard input|--count -|0|"3 rows, 183 bytes"|""|kept
--count and a warning|--count doubtful.txt|0|"1 rows, 48 bytes"|"natjoin: warning: $warning"|kept
--count and --strict|--strict --count doubtful.txt|2|""|"natjoin: $warning"|kept
--count of the CSV|--count --csv in.txt|0|"3 rows, 37 bytes"|""|kept
--count of the result alone|--result-only --count in.txt|0|"3 rows, 71 bytes"|""|kept
--count of a missing input|--count nothing.txt|2|""|"natjoin: cannot read input file 'nothing.txt': No such file or directory"|kept
-h|-h|0|HELP|""|kept
--help, after operands|in.txt report --help|0|HELP|""|kept
--help abbreviated|--he|0|HELP|""|kept
-V|-V|0|VERSION|""|kept
--version|--version in.txt|0|VERSION|""|kept
an unknown short option|-x in.txt report|1|""|"natjoin: unknown option '-x'"$'\n'"$usage"|kept
an unknown option in a group|-hx in.txt report|0|HELP|""|kept
an unknown option before -h|-xh in.txt report|1|""|"natjoin: unknown option '-x'"$'\n'"$usage"|kept
an unknown long option|in.txt --frobnicate report|1|""|"natjoin: unknown option '--frobnicate'"$'\n'"$usage"|kept
an option given a value|--strict=yes in.txt report|1|""|"natjoin: option '--strict' doesn't allow an argument"$'\n'"$usage"|kept
--count given a value|--count=3 in.txt|1|""|"natjoin: option '--count' doesn't allow an argument"$'\n'"$count_usage"|kept
--count and two operands, its usage|--count in.txt report|1|""|"natjoin: extra operand 'report'"$'\n'"$count_usage"|kept
--csv and --result-only|--csv --result-only in.txt report|1|""|"natjoin: options '--csv' and '--result-only' cannot be given together"$'\n'"$usage"|kept
--csv without REPORT|--csv in.txt|0|$'a,b,c\n1,alpha,10\n2,beta,20\n2,beta,21'|""|kept
--result-only without REPORT|--result-only in.txt|0|"$(tail -n 4 "$data/worked.report")"|""|kept
--csv without an operand|--csv|1|""|"natjoin: missing INPUT operand"$'\n'"$usage"|kept
--csv, three operands|--csv in.txt report extra|1|""|"natjoin: extra operand 'extra'"$'\n'"$usage"|kept
--no-progress|--no-progress in.txt report|0|""|""|worked
--explain given another argument|--explain=csv in.txt|1|""|"natjoin: invalid argument 'csv' for '--explain'; the one argument it takes is 'tsv'"$'\n'"$explain_usage"|kept
--explain and --count|--explain --count in.txt|1|""|"natjoin: options '--count' and '--explain' cannot be given together"$'\n'"$count_usage"|kept
--fix without an operand, its usage|--fix|1|""|"natjoin: missing INPUT and FIXED operands"$'\n'"$fix_usage"|kept
--from-csv with one operand|--from-csv in.txt|1|""|"natjoin: missing INPUT operand after 'in.txt'"$'\n'"$from_csv_usage"|kept
--fix and --explain|--fix --explain in.txt report|1|""|"natjoin: --fix writes no report and takes no --explain"$'\n'"$fix_usage"|kept
--from-csv and --explain=tsv|--explain=tsv --from-csv in.txt report|1|""|"natjoin: --from-csv writes no report and takes no --explain"$'\n'"$from_csv_usage"|kept
--fix given a value|--fix=3 in.txt report|1|""|"natjoin: option '--fix' doesn't allow an argument"$'\n'"$fix_usage"|kept
an extra operand|in.txt report extra|1|""|"natjoin: extra operand 'extra'"$'\n'"$usage"|kept
two extra operands|in.txt report a b|1|""|"natjoin: extra operand 'a'"$'\n'"$usage"|kept
two operands|in.txt report|0|""|""|worked
-- before an input named -x|-- -x report|0|""|""|worked
- for standard input|- report|0|""|""|worked
--strict, nothing to warn about|--strict in.txt report|0|""|""|worked
a warning|doubtful.txt report|0|""|"natjoin: warning: $warning"|second_line_header
--strict and a warning|--strict doubtful.txt report|2|""|"natjoin: $warning"|kept
--strict after the operands|doubtful.txt report --strict|2|""|"natjoin: $warning"|kept
--strict after --|-- doubtful.txt report --strict|1|""|"natjoin: extra operand '--strict'"$'\n'"$usage"|kept
--max-rows at the default|--max-rows 10000 in.txt report|0|""|""|worked
--max-rows=N, the most|--max-rows=1073741822 in.txt report|0|""|""|worked
--max-rows 0|--max-rows 0 in.txt report|1|""|"natjoin: invalid --max-rows '0': a whole number from 1 to 1073741822 is needed, the most rows a table can hold"$'\n'"$usage"|kept
--max-rows above the most|in.txt --max-rows 1073741823 report|1|""|"natjoin: invalid --max-rows '1073741823': a whole number from 1 to 1073741822 is needed, the most rows a table can hold"$'\n'"$usage"|kept
--max-rows not a number|--max-rows=+5 in.txt report|1|""|"natjoin: invalid --max-rows '+5': a whole number from 1 to 1073741822 is needed, the most rows a table can hold"$'\n'"$usage"|kept
--max-rows without N|in.txt report --max-rows|1|""|"natjoin: option '--max-rows' needs an argument"$'\n'"$usage"|kept
CASES

finish
