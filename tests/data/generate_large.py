#!/usr/bin/env python3
"""Writes the fixtures that are too long to keep by hand.

Run from this folder: python3 generate_large.py
The expected reports are built here from the rules they check (the row and
column limits), not taken from a run of the program.
"""


def write(name, text):
    with open(name, 'w', newline='\n') as f:
        f.write(text)


def block(name, cols, rows):
    return [f"{name} ({', '.join(cols)})"] + rows


def many_rows():
    # A has 10005 data lines on lines 4..10008; the 10001st (line 10004) is
    # the first that is dropped.  B's keys find row 10000 but not 10001.
    # A dropped line is not parsed at all, so one with too many values and an
    # integer out of range is no error.
    a = [str(i) for i in range(1, 10006)]
    a[10002] = '10003,99999999999'
    b = ['10000,1', '10001,2', '1,3']
    lines = ['many rows', '', 'A(k int)'] + a + ['', 'B(k int, v int)'] + b
    write('many_rows.in', '\n'.join(lines) + '\n')
    rep = (['many rows', '']
           + block('A', ['k int'], a[:10000]) + ['']
           + block('B', ['k int', 'v int'], b) + ['']
           # left-major: A's row 1 first, then A's row 10000.
           + block('result', ['k int', 'v int'], ['1,3', '10000,1']))
    write('many_rows.report', '\n'.join(rep) + '\n')
    write('many_rows.stderr',
          "natjoin: warning: many_rows.in:10004: table 'A' has more than "
          "10000 rows; the rows after the 10000th are dropped (--max-rows sets the limit)\n")


def wide_table():
    # 51 columns declared; only the first 50 are kept, so a row of 50 values fits.
    cols = [f'c{i:02d} int' for i in range(1, 52)]
    row = ','.join(str(i) for i in range(1, 51))
    write('wide_table.in', f"wide\n\nW({', '.join(cols)})\n{row}\n")
    rep = (['wide', ''] + block('W', cols[:50], [row]) + ['']
           + block('result', cols[:50], [row]))
    write('wide_table.report', '\n'.join(rep) + '\n')
    write('wide_table.stderr',
          "natjoin: warning: wide_table.in:3: table 'W' has more than 50 "
          "columns; the columns after the 50th are dropped\n")


def wide_join(name, right_key):
    # L: a01..a26, k (27 columns); S: k, z01..z26 (27 columns).
    # Merged: a01..a26, k, z01..z26 = 53 attributes.
    left = [f'a{i:02d} int' for i in range(1, 27)] + ['k int']
    right = ['k int'] + [f'z{i:02d} int' for i in range(1, 27)]
    lrow = ','.join(['0'] * 26 + ['1'])
    srow = ','.join([str(right_key)] + ['0'] * 26)
    write(f'{name}.in', f"wide join\n\nL({', '.join(left)})\n{lrow}\n\n"
                        f"S({', '.join(right)})\n{srow}\n")
    return left, right, lrow, srow


def wide_join_no_match():
    left, right, lrow, srow = wide_join('wide_join_no_match', 2)
    merged = left + right[1:]
    rep = (['wide join', ''] + block('L', left, [lrow]) + ['']
           + block('S', right, [srow]) + [''] + block('result', merged[:50], []))
    write('wide_join_no_match.report', '\n'.join(rep) + '\n')


def wide_join_overflow():
    wide_join('wide_join_overflow', 1)
    write('wide_join_overflow.status', '2\n')
    write('wide_join_overflow.stderr',
          "natjoin: wide_join_overflow.in:6: joining table 'S' gives 53 "
          "columns, more than the 50 a table can hold\n")


def too_many_values_over_limit():
    # 51 columns declared, 50 kept: a line of 51 values is one too many.
    cols = [f'c{i:02d} int' for i in range(1, 52)]
    row = ','.join(str(i) for i in range(1, 52))
    write('too_many_values_over_limit.in',
          f"wide\n\nW({', '.join(cols)})\n{row}\n")
    write('too_many_values_over_limit.status', '2\n')
    write('too_many_values_over_limit.stderr',
          "natjoin: too_many_values_over_limit.in:4: 51 values for table 'W' "
          "with 50 columns\n")


many_rows()
too_many_values_over_limit()
wide_table()
wide_join_no_match()
wide_join_overflow()
