/*
 * Holds the file descriptions in order, each owned by the list; Add and Insert return a fresh
 * empty entry for the caller to fill, and the two sums total FileSize across entries.
 */
#include "engine/file_list.h"

#include <algorithm>

namespace lf {

TFileDescription& TFileList::Add() { return *items_.emplace_back(std::make_unique<TFileDescription>()); }

TFileDescription& TFileList::Insert(int index) {
  // An out-of-range index is clamped: -1 inserts first, and 10 on three entries appends.
  const auto at = items_.begin() + std::clamp<std::ptrdiff_t>(index, 0, static_cast<std::ptrdiff_t>(items_.size()));
  return **items_.insert(at, std::make_unique<TFileDescription>());
}

void TFileList::Delete(int index) {
  // An out-of-range index deletes nothing.
  if (index >= 0 && index < Count()) items_.erase(items_.begin() + index);
}

void TFileList::Clear() { items_.clear(); }

// Sizes are 32-bit in the control file; their sums wrap as 32-bit integers do.
std::int32_t TFileList::TotalSize() const {
  std::uint32_t sum = 0;
  for (const auto& item : items_) sum += static_cast<std::uint32_t>(item->FileSize);
  return static_cast<std::int32_t>(sum);
}

std::int32_t TFileList::CompletedSize() const {
  std::uint32_t sum = 0;
  // Only entries before ActiveItem count, so ActiveItem 2 sums entries 0 and 1; zero or less gives
  // 0.
  for (int i = 0; i < ActiveItem && i < Count(); ++i) sum += static_cast<std::uint32_t>((*this)[i].FileSize);
  return static_cast<std::int32_t>(sum);
}

}  // namespace lf
