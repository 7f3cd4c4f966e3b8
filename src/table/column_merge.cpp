// The merge of two column lists by name.
#include "column_merge.h"

std::vector<const Column*> MergeColumns(const std::vector<const Column*>& left,
                                        const std::vector<Column*>& right,
                                        std::vector<const Column*>* common) {
  std::vector<const Column*> merged;
  std::size_t l = 0, r = 0;
  while (l < left.size() || r < right.size()) {
    // A step takes left when right is done or left's name is smaller, right when left is done or
    // right's is smaller; equal names take the right column, add it to common and advance both
    // indexes.
    bool take_left = r == right.size() || (l < left.size() && left[l]->name < right[r]->name);
    bool take_right = !take_left && (l == left.size() || right[r]->name < left[l]->name);
    const Column* taken = take_left ? left[l] : right[r];
    if (!take_left && !take_right) common->push_back(taken);
    l += !take_right;
    r += !take_left;
    merged.push_back(taken);
  }
  return merged;
}
