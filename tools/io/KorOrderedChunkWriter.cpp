#include "tools/io/KorOrderedChunkWriter.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// Chunks formatted ahead of the one written, per formatting thread: enough
// that a thread rarely waits for the writer, few enough to keep memory low.
constexpr std::size_t kChunksAheadPerThread = 2;

// The chunks in flight, each in the slot of its index modulo the window;
// the writer frees a slot once its chunk is written.
class ChunkWindow {
 public:
  ChunkWindow(std::size_t chunkCount, std::size_t window, const KorOrderedChunkWriter::Format& format)
      : count_(chunkCount), format_(format), slots_(window) {}

  // A formatting thread: takes the next chunk until none are left or the
  // writing stops.
  void Work() {
    for (;;) {
      std::size_t index = 0;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        freed_.wait(lock, [&] { return stop_ || next_ >= count_ || next_ < written_ + slots_.size(); });
        if (stop_ || next_ >= count_) return;
        index = next_++;
      }
      Slot& slot = slots_[index % slots_.size()];
      std::exception_ptr failure;
      try {
        slot.text.clear();
        format_(index, slot.text);
      } catch (...) {
        failure = std::current_exception();
      }
      std::lock_guard<std::mutex> lock(mutex_);
      slot.failure = failure;
      slot.ready = true;
      ready_.notify_all();
    }
  }

  // The calling thread: writes each chunk once it is formatted, in order.
  void WriteAll(std::ostream& out) {
    for (std::size_t index = 0; index < count_; ++index) {
      Slot& slot = slots_[index % slots_.size()];
      {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [&] { return slot.ready; });
      }
      if (slot.failure) std::rethrow_exception(slot.failure);
      out.write(slot.text.data(), static_cast<std::streamsize>(slot.text.size()));
      std::lock_guard<std::mutex> lock(mutex_);
      slot.ready = false;
      ++written_;
      freed_.notify_all();
    }
  }

  // Lets every formatting thread return after its current chunk.
  void Stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    freed_.notify_all();
  }

 private:
  struct Slot {
    std::string text;
    std::exception_ptr failure;
    bool ready = false;
  };

  const std::size_t count_;
  const KorOrderedChunkWriter::Format& format_;
  std::vector<Slot> slots_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable freed_;
  std::size_t next_ = 0;
  std::size_t written_ = 0;
  bool stop_ = false;
};

// Joins the formatting threads however the writing ends.
class FormattingTeam {
 public:
  explicit FormattingTeam(ChunkWindow& window) : window_(window) {}
  FormattingTeam(const FormattingTeam&) = delete;
  FormattingTeam& operator=(const FormattingTeam&) = delete;
  ~FormattingTeam() {
    window_.Stop();
    for (std::thread& thread : threads_) thread.join();
  }

  // Starts up to `count` threads; returns how many run. Threads the system
  // refuses leave their chunks to the others; running out of memory goes on.
  std::size_t Start(std::size_t count) {
    threads_.reserve(count);
    for (std::size_t t = 0; t < count; ++t) {
      try {
        threads_.emplace_back([this] { window_.Work(); });
      } catch (const std::system_error&) {
        break;
      }
    }
    return threads_.size();
  }

 private:
  ChunkWindow& window_;
  std::vector<std::thread> threads_;
};

}  // namespace

void KorOrderedChunkWriter::Write(std::size_t chunkCount, int threads, const Format& format, std::ostream& out) {
  const std::size_t wanted =
      threads > 0 ? static_cast<std::size_t>(threads) : std::max(1u, std::thread::hardware_concurrency());
  const std::size_t formatting = std::min(wanted, chunkCount);
  if (formatting > 1) {
    ChunkWindow window(chunkCount, kChunksAheadPerThread * formatting, format);
    FormattingTeam team(window);
    if (team.Start(formatting) > 0) {
      window.WriteAll(out);
      return;
    }
  }
  std::string text;
  for (std::size_t index = 0; index < chunkCount; ++index) {
    text.clear();
    format(index, text);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
}
