// The merge of two column lists by name, the way two lists in ascending
// name order are merged: the step by which a join forms its result's
// columns and finds the columns that both tables hold.
#pragma once

#include <vector>

#include "table.h"

// The merged list of left and right: at each step the column of the
// smaller name, or, for a name met in both at the same step, the right one,
// which is also appended to *common. Names compare byte by byte, unsigned.
// Runs the same steps on lists in any order.
std::vector<const Column*> MergeColumns(const std::vector<const Column*>& left,
                                        const std::vector<Column*>& right,
                                        std::vector<const Column*>* common);
