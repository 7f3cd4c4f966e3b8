// The hash indexes of a level: by the hash of all its keys, and, for one int
// key, by the hash of that int. Each gives the slot of the chain of rows
// that a partial row matches, in two steps, so that a batch of probes can
// fetch every probe's slot before it compares any (see ProbeBatch).
#pragma once

#include <cstddef>
#include <cstdint>

#include "cell_hash.h"
#include "join_plan.h"
#include "row_chains.h"

// The index of a level of any keys by their hash.
class HashIndex {
 public:
  struct Probe {
    std::uint64_t hash;
    Cell first;  // the partial row's cell of the first key
  };
  // REQUIRES: the level has keys and rows; plan outlives the index.
  HashIndex(const JoinPlan& plan, std::size_t level);

  const RowChains& Chains() const { return chains_; }
  Probe Start(const std::uint32_t* rows, const std::uint32_t* at) const {
    const Cell first = plan_->KeyValue(*keys_, rows, at);
    std::uint64_t hash = Combine(kHashSeed, HashCell(first, keys_->text));
    for (const Key* key = keys_ + 1; key != keys_end_; ++key)
      hash = Combine(hash, HashCell(plan_->KeyValue(*key, rows, at), key->text));
    return {hash, first};
  }
  const Slot* Home(const Probe& probe) const {
    return chains_.Slots() + (static_cast<std::size_t>(probe.hash) & chains_.Mask());
  }
  // The slot that holds the key of rows, or kNoSlot.
  std::uint32_t Resolve(const Probe& probe, const std::uint32_t* rows,
                        const std::uint32_t* at) const;

 private:
  const JoinPlan* plan_;
  const Key* keys_;
  const Key* keys_end_;
  TableCells own_;  // the indexed table's
  RowChains chains_;
};

// The index of a level of one int key, taken from an earlier table, by the
// hash of the int.
class IntHashIndex {
 public:
  struct Probe {
    std::size_t at;  // the home slot
    std::uint32_t key;
  };
  // REQUIRES: the level has rows and one int key from an earlier table.
  IntHashIndex(const JoinPlan& plan, std::size_t level);

  const RowChains& Chains() const { return chains_; }
  Probe Start(const std::uint32_t* rows, const std::uint32_t* at) const {
    const std::uint32_t key = left_.Of(rows, at);
    return {HomeOf(key), key};
  }
  const Slot* Home(const Probe& probe) const { return chains_.Slots() + probe.at; }
  std::uint32_t Resolve(const Probe& probe, const std::uint32_t*, const std::uint32_t*) const {
    const Slot* slots = chains_.Slots();
    const std::size_t mask = chains_.Mask();
    for (std::size_t at = probe.at;; at = (at + 1) & mask) {
      if (slots[at].Free()) return kNoSlot;
      if (slots[at].tag == probe.key) return static_cast<std::uint32_t>(at);
    }
  }

 private:
  std::size_t HomeOf(std::uint32_t key) const {
    return static_cast<std::size_t>(Combine(kHashSeed, key)) & chains_.Mask();
  }

  IntKeyColumn left_;
  RowChains chains_;
};

inline std::uint32_t HashIndex::Resolve(const Probe& probe, const std::uint32_t* rows,
                                        const std::uint32_t* at) const {
  const Slot* slots = chains_.Slots();
  const std::size_t mask = chains_.Mask();
  const auto tag = static_cast<std::uint32_t>(probe.hash >> 32);
  for (std::size_t i = static_cast<std::size_t>(probe.hash) & mask;; i = (i + 1) & mask) {
    if (slots[i].Free()) return kNoSlot;
    if (slots[i].tag != tag) continue;
    const std::uint32_t head = slots[i].head;
    if (!SameCell(probe.first, own_.At(head, keys_->right), keys_->text)) continue;
    const Key* key = keys_ + 1;
    while (key != keys_end_ &&
           SameCell(plan_->KeyValue(*key, rows, at), own_.At(head, key->right), key->text))
      ++key;
    if (key == keys_end_) return static_cast<std::uint32_t>(i);
  }
}
