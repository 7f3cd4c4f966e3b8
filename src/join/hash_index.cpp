// The building of the hash indexes of a level.
#include "hash_index.h"

HashIndex::HashIndex(const JoinPlan& plan, std::size_t level)
    : plan_(&plan),
      keys_(plan.KeysOf(level).data()),
      keys_end_(keys_ + plan.KeysOf(level).size()),
      own_(plan.CellsOf(level)),
      chains_(static_cast<std::uint32_t>(plan.TableAt(level).RowCount())) {
  const auto rows = static_cast<std::uint32_t>(plan.TableAt(level).RowCount());
  Slot* slots = chains_.Slots();
  // Two rows of the indexed table are one key when they agree on the right column of every key, so
  // each distinct key combination gets one slot.
  auto same = [&](std::uint32_t a, std::uint32_t b) {
    for (const Key* key = keys_; key != keys_end_; ++key)
      if (!SameCell(own_.At(a, key->right), own_.At(b, key->right), key->text)) return false;
    return true;
  };
  for (std::uint32_t r = rows; r-- > 0;) {
    std::uint64_t hash = kHashSeed;
    for (const Key* key = keys_; key != keys_end_; ++key)
      hash = Combine(hash, HashCell(own_.At(r, key->right), key->text));
    // The upper 32 bits become the tag and the lower bits pick the home slot, so a tag mismatch
    // skips the full comparison of cells.
    const auto tag = static_cast<std::uint32_t>(hash >> 32);
    std::size_t at = static_cast<std::size_t>(hash) & chains_.Mask();
    // Linear probing stops at a free slot or at the slot already holding this key combination, so
    // rows with equal keys join one chain.
    while (!slots[at].Free() && (slots[at].tag != tag || !same(slots[at].head, r)))
      at = (at + 1) & chains_.Mask();
    slots[at].tag = tag;
    chains_.Link(at, r);
  }
  chains_.Seal();
}

IntHashIndex::IntHashIndex(const JoinPlan& plan, std::size_t level)
    : left_(plan.CellsOf(static_cast<std::size_t>(plan.KeysOf(level)[0].left.table)),
            plan.KeysOf(level)[0]),
      chains_(static_cast<std::uint32_t>(plan.TableAt(level).RowCount())) {
  const auto rows = static_cast<std::uint32_t>(plan.TableAt(level).RowCount());
  const TableCells& own = plan.CellsOf(level);
  const int column = plan.KeysOf(level)[0].right;
  Slot* slots = chains_.Slots();
  for (std::uint32_t r = rows; r-- > 0;) {
    // The int key itself serves as the tag; probing stops at a free slot or at the slot of the
    // same key.
    const auto key = static_cast<std::uint32_t>(own.At(r, column).IntValue());
    std::size_t at = HomeOf(key);
    while (!slots[at].Free() && slots[at].tag != key) at = (at + 1) & chains_.Mask();
    slots[at].tag = key;
    chains_.Link(at, r);
  }
  chains_.Seal();
}
