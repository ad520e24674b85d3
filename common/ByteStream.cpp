/*
 * Lays out a sharing writer's output flat: Size counts own and block bytes, Pieces lists the runs
 * in order, and Join copies them into one vector.
 */
#include "common/ByteStream.h"

size_t TSharedBytes::Size() const {
  size_t size = FOwn.size();
  for (const TSharedBlock& block : FBlocks) size += block.Size;
  return size;
}

std::vector<std::span<const uint8_t>> TSharedBytes::Pieces() const {
  std::vector<std::span<const uint8_t>> pieces;
  pieces.reserve(2 * FBlocks.size() + 1);
  size_t at = 0;
  for (const TSharedBlock& block : FBlocks) {
    if (block.Offset > at) pieces.emplace_back(FOwn.data() + at, block.Offset - at);
    pieces.emplace_back(block.Bytes(), block.Size);
    // A block takes no own bytes, so own bytes resume at its Offset: 10 own bytes with a 3-byte
    // block at 4 give own 0-4, the block, then own 4-10.
    at = block.Offset;
  }
  if (FOwn.size() > at) pieces.emplace_back(FOwn.data() + at, FOwn.size() - at);
  return pieces;
}

std::vector<uint8_t> TSharedBytes::Join() const {
  std::vector<uint8_t> bytes;
  bytes.reserve(Size());
  for (const std::span<const uint8_t> piece : Pieces()) bytes.insert(bytes.end(), piece.begin(), piece.end());
  return bytes;
}
