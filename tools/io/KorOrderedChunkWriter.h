#pragma once

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>

// Writes a file made of chunks of text that can be formatted independently:
// the chunks are formatted on a few threads and written in their order, so
// the bytes are those of one thread formatting them one after the other.
// Only a window of chunks ahead of the one being written is held at a time,
// so memory stays bounded by the chunks' size, not the file's.
class KorOrderedChunkWriter {
 public:
  // Formats chunk `index` into `text` (empty when given, its capacity
  // reused). Called from the formatting threads, several at once for
  // different chunks.
  using Format = std::function<void(std::size_t index, std::string& text)>;

  // `threads`: those that format (0: one per core; 1 formats on the calling
  // thread, with no other). The first failure of a chunk, in chunk order,
  // goes on to the caller once every thread has stopped; the chunks before
  // it are written by then, none after it.
  static void Write(std::size_t chunkCount, int threads, const Format& format, std::ostream& out);
};
