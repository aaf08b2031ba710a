#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/io/KorModel.h"
#include "tools/io/KorModelReader.h"

// The framing between the tool and its reader process, over two pipes. The
// tool sends one request (the file and the reading options); the reader
// sends stage names as reading goes on and parts to split (the splitter
// runs in the tool, which answers with face ids), then one answer: a model,
// or a failure. The tool trusts no byte: every count is bounded, every
// vertex number checked, and an answer must end with its end mark, so that
// a reader that died halfway or wrote garbage is told apart from one that
// answered.
class KorReaderChannel {
 public:
  // How reading failed in the reader process.
  enum class Failure : std::uint32_t {
    InputError = 1,   // the reader refused the file (KorInputError)
    OutOfMemory = 2,  // an allocation failed
    Other = 3,        // any other exception
  };

  // The message of an OutOfMemory failure under the limit the tool asked
  // for (empty under a tighter one of the user's, or none).
  static constexpr const char* kOwnLimit = "own limit";

  // What the tool received.
  struct Answer {
    enum class Kind {
      Model,       // `model` holds what the reader read
      Failed,      // `failure`, `path`, `line` and `message` say why
      Incomplete,  // the pipe closed before the answer was whole
      Malformed,   // the bytes break the framing; `message` says where
      TimedOut,    // the deadline passed first
    };
    Kind kind = Kind::Incomplete;
    KorModel model;
    Failure failure = Failure::Other;
    std::string path;
    long long line = 0;
    std::string message;
  };

  // What the tool does with the reader's messages on the way. The splitter
  // may throw; Receive then stops and lets the exception through.
  struct Handlers {
    std::function<void(const std::string& stage)> onStage;
    std::function<std::vector<int>(const KorMeshPart& part)> split;
  };

  // The tool's side. SendRequest writes the options' plain values (not the
  // callbacks; a splitter is announced). Receive reads messages until the
  // answer or `deadline`, answering split requests on `requestFd`.
  static bool SendRequest(int fd, const std::string& path, const KorModelReadOptions& options);
  static Answer Receive(int answerFd, int requestFd, std::chrono::steady_clock::time_point deadline,
                        const Handlers& handlers);

  // The reader's side. ReceiveRequest throws std::runtime_error on a
  // request it cannot take; `hasSplitter` says whether to ask for splits.
  static void ReceiveRequest(int fd, std::string& path, KorModelReadOptions& options, bool& hasSplitter);
  static void SendStage(int fd, const std::string& stage);
  // Sends the part and waits for its face ids; throws std::runtime_error
  // when the tool gives none (it failed, or went).
  static std::vector<int> RequestSplit(int answerFd, int requestFd, const KorMeshPart& part);
  static void SendModel(int fd, const KorModel& model);
  // Allocates nothing, so that it may report an allocation failure. `path`:
  // the file the failure is about (a reader may name another file than the
  // one it was given, such as a model's buffer).
  static void SendFailure(int fd, Failure failure, const char* path, long long line, const char* message);
};
