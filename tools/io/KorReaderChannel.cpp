/*
 * Carries a reading request to another process and its answer back, as tagged binary messages over
 * file descriptors. A buffering Writer and an exact-reading Reader do the transport; above them
 * each send function has a receiving counterpart that must take the same fields in the same order
 * and widths. While waiting for an answer, Receive handles stage notes and split questions until a
 * model or a failure ends the exchange. The receiving side checks counts before reading arrays and
 * reports trouble through three small exception types, which the public functions turn into an
 * answer kind or a runtime_error.
 */
#include "tools/io/KorReaderChannel.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "tools/io/KorJsonWriter.h"
#include "tools/io/KorObjWriter.h"

namespace {

using Clock = std::chrono::steady_clock;

// Tags are compared as whole integers. Values travel as they lie in memory, so both ends must
// share byte order and type sizes.
constexpr std::uint32_t kStage = 0x4b535447;     // "KSTG"
constexpr std::uint32_t kModel = 0x4b4d444c;     // "KMDL"
constexpr std::uint32_t kFailed = 0x4b464149;    // "KFAI"
constexpr std::uint32_t kEnd = 0x4b454e44;       // "KEND"
constexpr std::uint32_t kRequest = 0x4b524551;   // "KREQ"
constexpr std::uint32_t kSplit = 0x4b53504c;     // "KSPL"
constexpr std::uint32_t kSplitIds = 0x4b534944;  // "KSID"
constexpr std::uint32_t kNoSplit = 0x4b4e4f53;   // "KNOS"

// Bounds on what an answer may announce. Vertex numbers are ints, so no
// face holds more; the rest are far above anything a reader gives.
constexpr std::uint64_t kMaximumVertices = 0x7fffffff / 3;
// 715827882 triangles have 2147483646 corners, which still fits an int.
constexpr std::uint64_t kMaximumTriangles = 0x7fffffff / 3;
constexpr std::uint32_t kMaximumFaces = 1u << 26;
constexpr std::uint32_t kMaximumStrings = 1u << 20;
// Both ends use this bound: Writer::Text cuts a text to it and Reader::Text refuses more, so an
// overlong text arrives shortened rather than making the message malformed.
constexpr std::uint32_t kMaximumStringBytes = 1u << 16;
constexpr std::uint32_t kMaximumTimings = 256;
// A product tree has no more nodes than the faces a model may hold.
constexpr std::uint32_t kMaximumProducts = kMaximumFaces;
// Arrays are taken in pieces of this many bytes as they arrive, so that a
// count the bytes do not back costs no memory.
constexpr std::size_t kPieceBytes = 1u << 20;

// The model's element types, whatever they are: the framing follows them.
using Position = std::decay_t<decltype(std::declval<KorModelFace>().positions[0])>;
using Normal = std::decay_t<decltype(std::declval<KorModelFace>().normals[0])>;
using Uv = std::decay_t<decltype(std::declval<KorModelFace>().uvs[0])>;
using Corner = std::decay_t<decltype(std::declval<KorModelFace>().triangles[0])>;
using PartPosition = std::decay_t<decltype(std::declval<KorMeshPart>().positions[0])>;
static_assert(std::is_same_v<Corner, int>, "vertex numbers travel as ints");

// The request carries the options' plain values; one added to them must be
// added to the request too, or the reader process would not see it.
static_assert(sizeof(KorCadReadOptions) == 3 * sizeof(double) + 8 + sizeof(std::function<void(const std::string&)>),
              "KorCadReadOptions changed: carry the new field in the request");
// Whether the splitter may run for several parts at once stays behind (the
// 8 bytes of the flag and its padding): the reader process asks for one
// part's split at a time.
static_assert(sizeof(KorMeshReadOptions) == 2 * sizeof(double) + sizeof(KorMeshReadOptions::Splitter) + 8,
              "KorMeshReadOptions changed: carry the new field in the request");

// Buffered writes that give up silently on the first failure: the child has
// nowhere to report one, and the parent sees the answer incomplete.
class Writer {
 public:
  explicit Writer(int fd) : fd_(fd) {}
  // Sends what is still buffered, which lets most senders end without a flush of their own. The
  // descriptor is borrowed and stays open.
  ~Writer() { Flush(); }
  // A copy would hold the same buffered bytes and send them a second time from its own destructor.
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // Fills the buffer and flushes only when more is to come: 100000 bytes into an empty buffer
  // become 65536 copied, a flush, then 34464 left waiting for the next call or the destructor.
  void Bytes(const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
      if (used_ == sizeof buffer_) Flush();
      const std::size_t piece = std::min(size, sizeof buffer_ - used_);
      std::memcpy(buffer_ + used_, bytes, piece);
      used_ += piece;
      bytes += piece;
      size -= piece;
    }
  }
  // Sends the object's own bytes, so the type at the call decides the width on the wire. Callers
  // cast to fixed-width types where the receiver reads one.
  template <class T>
  void Value(T value) {
    Bytes(&value, sizeof value);
  }
  void Text(const char* text, std::size_t size) {
    const auto length = static_cast<std::uint32_t>(std::min<std::size_t>(size, kMaximumStringBytes));
    Value(length);
    Bytes(text, length);
  }
  void Text(const std::string& text) { Text(text.data(), text.size()); }
  // No count goes with the elements: the receiver must have learned it from a value sent earlier.
  template <class T>
  void Array(const std::vector<T>& values) {
    Bytes(values.data(), values.size() * sizeof(T));
  }
  // Covers only what has been flushed; bytes still in the buffer have not been tried yet.
  bool Ok() const { return !failed_; }
  void Flush() {
    std::size_t at = 0;
    while (at < used_ && !failed_) {
      // A socket's peer that went must not end this process with SIGPIPE.
      ssize_t written = send(fd_, buffer_ + at, used_ - at, MSG_NOSIGNAL);
      // send works on sockets only; for a pipe it fails with ENOTSOCK and the same bytes go
      // through write instead.
      if (written < 0 && errno == ENOTSOCK) written = write(fd_, buffer_ + at, used_ - at);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) failed_ = true;
      // The kernel may take fewer bytes than offered, so the loop goes on from where it stopped.
      if (written > 0) at += static_cast<std::size_t>(written);
    }
    // Emptied after a failure too: Bytes needs room in the buffer to finish its loop, and later
    // data is then dropped.
    used_ = 0;
  }

 private:
  int fd_;
  bool failed_ = false;
  std::size_t used_ = 0;
  char buffer_[1 << 16];
};

// The ways a read can stop early: the peer closed or the descriptor failed, the time ran out, or
// the bytes break the format. BadFrame keeps only a pointer, so its text must outlive the throw,
// as a string literal does.
struct EndOfStream {};
struct PastDeadline {};
struct BadFrame {
  const char* what;
};

// Exact reads from the pipe, each waiting no later than the deadline.
class Reader {
 public:
  Reader(int fd, Clock::time_point deadline) : fd_(fd), deadline_(deadline), bounded_(true) {}
  // Without a deadline the reader waits as long as the peer keeps its end open. PastDeadline is
  // then never thrown, so the callers using this form do not catch it.
  explicit Reader(int fd) : fd_(fd) {}

  void Bytes(void* data, std::size_t size) {
    char* bytes = static_cast<char*>(data);
    while (size > 0) {
      if (at_ == end_) Fill();
      const std::size_t piece = std::min(size, end_ - at_);
      std::memcpy(bytes, buffer_ + at_, piece);
      at_ += piece;
      bytes += piece;
      size -= piece;
    }
  }
  template <class T>
  T Value() {
    T value;
    Bytes(&value, sizeof value);
    return value;
  }
  std::string Text() {
    const auto length = Value<std::uint32_t>();
    // Checked before the string is allocated, since the length comes from the peer.
    if (length > kMaximumStringBytes) throw BadFrame{"a text longer than any the child sends"};
    std::string text(length, '\0');
    Bytes(text.data(), length);
    return text;
  }
  // Grows by at most 1 MiB per round: 300000 ints arrive as 262144 and then 37856. If the stream
  // ends early, the exception leaves before the next piece is allocated. The destination is worked
  // out anew after each resize, because growing may move the elements.
  template <class T>
  std::vector<T> Array(std::uint64_t count) {
    std::vector<T> values;
    const std::size_t piece = kPieceBytes / sizeof(T);
    for (std::uint64_t done = 0; done < count;) {
      const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(piece, count - done));
      values.resize(values.size() + take);
      Bytes(values.data() + done, take * sizeof(T));
      done += take;
    }
    return values;
  }

 private:
  // Called only when the buffer is used up, and returns only with at least one new byte. It may
  // read past the current message, so consecutive messages must go through the same Reader.
  void Fill() {
    for (;;) {
      long long left = 60'000;
      if (bounded_) {
        // Recomputed on every round, so interruptions and empty polls do not extend the deadline.
        // The cast drops fractions: with less than one millisecond left, the time counts as over.
        left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
        if (left <= 0) throw PastDeadline{};
      }
      pollfd entry{fd_, POLLIN, 0};
      // One wait lasts a minute at most, which keeps the value within poll's int; a longer wait is
      // made of several rounds.
      const int ready = poll(&entry, 1, static_cast<int>(std::min<long long>(left, 60'000)));
      if (ready < 0 && errno != EINTR) throw EndOfStream{};
      if (ready <= 0) continue;
      const ssize_t got = read(fd_, buffer_, sizeof buffer_);
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      // Zero bytes means that the writing end is closed; other read errors are treated the same
      // way.
      if (got <= 0) throw EndOfStream{};
      at_ = 0;
      end_ = static_cast<std::size_t>(got);
      return;
    }
  }

  int fd_;
  Clock::time_point deadline_;
  bool bounded_ = false;
  // The unread bytes are those from at_ up to end_; when the two are equal the buffer is empty.
  std::size_t at_ = 0;
  std::size_t end_ = 0;
  char buffer_[1 << 16];
};

// Catches a sender and receiver that disagree on the fields: a field added on one side alone
// shifts what follows, and the mark is no longer where it is expected.
void ExpectEnd(Reader& in) {
  if (in.Value<std::uint32_t>() != kEnd) throw BadFrame{"an answer without its end mark"};
}

// A name the outputs could not carry (a line break, bytes that are not
// UTF-8) is refused here rather than where it would be written.
std::string ReceiveName(Reader& in) {
  std::string name = in.Text();
  if (!KorObjWriter::NameProblem(name).empty() || !KorJsonWriter::TextProblem(name).empty())
    throw BadFrame{"a name the outputs cannot carry"};
  return name;
}

// A NaN fails both comparisons and is refused like any value outside 0 to 1.
bool IsColour(const std::array<float, 3>& colour) {
  return std::all_of(colour.begin(), colour.end(), [](float c) { return c >= 0.0f && c <= 1.0f; });
}

KorModelFace ReceiveFace(Reader& in, const std::vector<KorProductNode>& products) {
  KorModelFace face;
  face.name = ReceiveName(in);
  face.planar = in.Value<std::uint8_t>() != 0;
  face.product = in.Value<std::int32_t>();
  face.partFace = in.Value<std::int32_t>();
  face.coloured = in.Value<std::uint8_t>() != 0;
  for (float& c : face.colour) c = in.Value<float>();
  // A face may belong to no product (-1) or to a leaf. An assembly has part -1, so a face naming
  // one is refused.
  if (face.product < -1 || face.product >= static_cast<std::int64_t>(products.size()) ||
      (face.product >= 0 && products[static_cast<std::size_t>(face.product)].part < 0))
    throw BadFrame{"a face placed by no instance of the product tree"};
  // Product and face number are given together or not at all: product 2 with partFace -1 is
  // refused, as is product -1 with partFace 0.
  if ((face.product < 0) != (face.partFace < 0) || face.partFace >= static_cast<std::int64_t>(kMaximumFaces))
    throw BadFrame{"a face number out of range"};
  if (!IsColour(face.colour)) throw BadFrame{"a colour out of range"};
  const auto vertices = in.Value<std::uint64_t>();
  const auto triangles = in.Value<std::uint64_t>();
  const auto normals = in.Value<std::uint64_t>();
  const auto uvs = in.Value<std::uint64_t>();
  // The bounds come before the products below, so 3 * vertices cannot wrap around in 64 bits and
  // match a wrong count.
  if (vertices > kMaximumVertices) throw BadFrame{"a face with more vertices than it can number"};
  if (triangles > kMaximumTriangles) throw BadFrame{"a face with more triangles than it can number"};
  if (normals != 3 * vertices) throw BadFrame{"normals that do not come 3 per vertex"};
  if (uvs != 0 && uvs != 2 * vertices) throw BadFrame{"texture coordinates that do not come 2 per vertex"};
  // The arrays come in the order positions, normals, triangles, uvs, which differs from the order
  // of their counts above.
  face.positions = in.Array<Position>(3 * vertices);
  face.normals = in.Array<Normal>(normals);
  face.triangles = in.Array<Corner>(3 * triangles);
  face.uvs = in.Array<Uv>(uvs);
  for (const Corner corner : face.triangles)
    if (corner < 0 || static_cast<std::uint64_t>(corner) >= vertices)
      throw BadFrame{"a triangle naming a vertex its face does not have"};
  return face;
}

// Node `index` of a product tree: its parent comes before it, so the tree
// has no cycle; a leaf's part number is at most its own.
KorProductNode ReceiveProduct(Reader& in, std::uint32_t index) {
  KorProductNode node;
  node.name = ReceiveName(in);
  node.parent = in.Value<std::int32_t>();
  for (double& value : node.placement) value = in.Value<double>();
  node.part = in.Value<std::int32_t>();
  // Node 0 can only be a root, as no earlier node exists for it to name.
  if (node.parent < -1 || node.parent >= static_cast<std::int64_t>(index)) throw BadFrame{"a product out of order"};
  // Each leaf introduces at most one new part number, so node 3, preceded by three nodes, can have
  // part 3 at the highest.
  if (node.part < -1 || node.part > static_cast<std::int64_t>(index)) throw BadFrame{"a part number out of range"};
  if (!std::all_of(node.placement.begin(), node.placement.end(), [](double v) { return std::isfinite(v); }))
    throw BadFrame{"a placement that is not finite"};
  return node;
}

// The product tree is read before the faces because ReceiveFace checks each face against it.
// Elements are appended as they arrive, so an announced count alone reserves nothing.
KorModel ReceiveModel(Reader& in) {
  KorModel model;
  model.path = in.Text();
  model.stem = in.Text();
  const auto products = in.Value<std::uint32_t>();
  if (products > kMaximumProducts) throw BadFrame{"a product tree larger than any model has"};
  for (std::uint32_t p = 0; p < products; ++p) model.products.push_back(ReceiveProduct(in, p));
  const auto faces = in.Value<std::uint32_t>();
  if (faces > kMaximumFaces) throw BadFrame{"more faces than any model has"};
  for (std::uint32_t f = 0; f < faces; ++f) model.faces.push_back(ReceiveFace(in, model.products));
  const auto warnings = in.Value<std::uint32_t>();
  if (warnings > kMaximumStrings) throw BadFrame{"more warnings than any reader gives"};
  for (std::uint32_t w = 0; w < warnings; ++w) model.warnings.push_back(in.Text());
  const auto timings = in.Value<std::uint32_t>();
  if (timings > kMaximumTimings) throw BadFrame{"more reading stages than there are"};
  for (std::uint32_t t = 0; t < timings; ++t) {
    KorStageTime timing;
    timing.stage = in.Text();
    timing.seconds = in.Value<double>();
    model.timings.push_back(std::move(timing));
  }
  ExpectEnd(in);
  return model;
}

KorReaderChannel::Answer ReceiveFailure(Reader& in) {
  KorReaderChannel::Answer answer;
  answer.kind = KorReaderChannel::Answer::Kind::Failed;
  const auto failure = in.Value<std::uint32_t>();
  // Checked before the cast, so that only the numbers 1 to 3 become a Failure.
  if (failure < 1 || failure > 3) throw BadFrame{"a failure of no known kind"};
  answer.failure = static_cast<KorReaderChannel::Failure>(failure);
  answer.path = in.Text();
  answer.line = in.Value<long long>();
  answer.message = in.Text();
  ExpectEnd(in);
  return answer;
}

// A part the reader wants split, checked as the splitter would need it.
KorMeshPart ReceivePart(Reader& in) {
  KorMeshPart part;
  const auto vertices = in.Value<std::uint64_t>();
  const auto triangles = in.Value<std::uint64_t>();
  const auto fileParts = in.Value<std::uint64_t>();
  if (vertices > kMaximumVertices || triangles > kMaximumTriangles) throw BadFrame{"a part too large to number"};
  // Every part holds a triangle: a file has no more parts than triangles.
  if (fileParts < 1 || fileParts > kMaximumTriangles) throw BadFrame{"a part count out of range"};
  // The bound just checked keeps this conversion within int.
  part.filePartCount = static_cast<int>(fileParts);
  part.positions = in.Array<PartPosition>(3 * vertices);
  part.triangles = in.Array<int>(3 * triangles);
  part.cornerSeamIds = in.Array<int>(3 * triangles);
  ExpectEnd(in);
  for (const int corner : part.triangles)
    if (corner < 0 || static_cast<std::uint64_t>(corner) >= vertices)
      throw BadFrame{"a part's triangle naming a vertex the part does not have"};
  return part;
}

// Null means that the split failed and sends a single tag with no end mark, at which RequestSplit
// stops reading. An empty vector is different: it is a proper reply with a count of 0.
void SendSplitIds(int fd, const std::vector<int>* ids) {
  Writer out(fd);
  if (ids == nullptr) {
    out.Value(kNoSplit);
    return;
  }
  out.Value(kSplitIds);
  out.Value(static_cast<std::uint64_t>(ids->size()));
  out.Array(*ids);
  out.Value(kEnd);
}

}  // namespace

bool KorReaderChannel::SendRequest(int fd, const std::string& path, const KorModelReadOptions& options) {
  Writer out(fd);
  out.Value(kRequest);
  out.Text(path);
  out.Value(options.cad.linearDeflection);
  out.Value(options.cad.relativeDeflection);
  out.Value(options.cad.angularDeflection);
  out.Value(static_cast<std::uint8_t>(options.cad.allowMissingFaces ? 1 : 0));
  out.Value(static_cast<std::uint32_t>(options.mesh.split));
  out.Value(options.mesh.seamAngleDegrees);
  // A callback cannot cross to another process; only its presence is told, and the parts
  // themselves come back through RequestSplit.
  out.Value(static_cast<std::uint8_t>(options.mesh.splitter ? 1 : 0));
  out.Value(kEnd);
  // Flushed by hand because Ok must reflect the last bytes, and the destructor runs only after the
  // result is taken. True means the bytes were handed over, not that the peer has read them.
  out.Flush();
  return out.Ok();
}

// The outputs are filled as the fields arrive, so after a throw they may hold part of a request.
void KorReaderChannel::ReceiveRequest(int fd, std::string& path, KorModelReadOptions& options, bool& hasSplitter) {
  Reader in(fd);
  try {
    if (in.Value<std::uint32_t>() != kRequest) throw BadFrame{"not a request"};
    path = in.Text();
    options.cad.linearDeflection = in.Value<double>();
    options.cad.relativeDeflection = in.Value<double>();
    options.cad.angularDeflection = in.Value<double>();
    options.cad.allowMissingFaces = in.Value<std::uint8_t>() != 0;
    const auto split = in.Value<std::uint32_t>();
    // Relies on EveryPart having the highest number in Split; an enumerator numbered above it
    // would be refused here.
    if (split > static_cast<std::uint32_t>(KorMeshReadOptions::Split::EveryPart)) throw BadFrame{"no such split"};
    options.mesh.split = static_cast<KorMeshReadOptions::Split>(split);
    options.mesh.seamAngleDegrees = in.Value<double>();
    hasSplitter = in.Value<std::uint8_t>() != 0;
    ExpectEnd(in);
  } catch (const BadFrame& bad) {
    throw std::runtime_error(std::string("a malformed request: ") + bad.what);
  } catch (const EndOfStream&) {
    throw std::runtime_error("no request came");
  }
}

std::vector<int> KorReaderChannel::RequestSplit(int answerFd, int requestFd, const KorMeshPart& part) {
  {
    // The inner scope matters: the Writer's destructor sends the end of the question before the
    // wait for the reply begins. Otherwise both processes would be waiting for each other.
    Writer out(answerFd);
    out.Value(kSplit);
    out.Value(static_cast<std::uint64_t>(part.positions.size() / 3));
    out.Value(static_cast<std::uint64_t>(part.triangles.size() / 3));
    // ReceivePart refuses a count below 1, so an unset or zero count is sent as 1.
    out.Value(static_cast<std::uint64_t>(std::max(1, part.filePartCount)));
    out.Array(part.positions);
    out.Array(part.triangles);
    out.Array(part.cornerSeamIds);
    out.Value(kEnd);
  }
  // A fresh Reader for each question loses nothing, because the replying side sends on this
  // descriptor only in response to a question.
  Reader in(requestFd);
  try {
    const auto tag = in.Value<std::uint32_t>();
    // Neither handler below matches this exception, so it reaches the caller with its own message.
    if (tag == kNoSplit) throw std::runtime_error("the tool could not split the part");
    if (tag != kSplitIds) throw BadFrame{"not face ids"};
    const auto count = in.Value<std::uint64_t>();
    if (count > kMaximumTriangles) throw BadFrame{"more face ids than triangles can be"};
    std::vector<int> ids = in.Array<int>(count);
    ExpectEnd(in);
    return ids;
  } catch (const BadFrame& bad) {
    throw std::runtime_error(std::string("malformed face ids: ") + bad.what);
  } catch (const EndOfStream&) {
    throw std::runtime_error("the tool went before it split the part");
  }
}

// A stage note has no end mark, as the text's length already delimits it. It leaves when the
// Writer goes out of scope, so the receiver can report progress while the reading goes on.
void KorReaderChannel::SendStage(int fd, const std::string& stage) {
  Writer out(fd);
  out.Value(kStage);
  out.Text(stage);
}

void KorReaderChannel::SendModel(int fd, const KorModel& model) {
  Writer out(fd);
  out.Value(kModel);
  out.Text(model.path);
  out.Text(model.stem);
  out.Value(static_cast<std::uint32_t>(model.products.size()));
  for (const KorProductNode& node : model.products) {
    out.Text(node.name);
    out.Value(static_cast<std::int32_t>(node.parent));
    for (const double value : node.placement) out.Value(value);
    out.Value(static_cast<std::int32_t>(node.part));
  }
  out.Value(static_cast<std::uint32_t>(model.faces.size()));
  for (const KorModelFace& face : model.faces) {
    out.Text(face.name);
    out.Value(static_cast<std::uint8_t>(face.planar ? 1 : 0));
    out.Value(static_cast<std::int32_t>(face.product));
    out.Value(static_cast<std::int32_t>(face.partFace));
    out.Value(static_cast<std::uint8_t>(face.coloured ? 1 : 0));
    for (const float c : face.colour) out.Value(c);
    // Vertices and triangles are counted whole, normals and uvs by single numbers: a face of 4
    // vertices and 2 triangles with texture coordinates announces 4, 2, 12 and 8.
    out.Value(static_cast<std::uint64_t>(face.positions.size() / 3));
    out.Value(static_cast<std::uint64_t>(face.triangles.size() / 3));
    out.Value(static_cast<std::uint64_t>(face.normals.size()));
    out.Value(static_cast<std::uint64_t>(face.uvs.size()));
    out.Array(face.positions);
    out.Array(face.normals);
    out.Array(face.triangles);
    out.Array(face.uvs);
  }
  out.Value(static_cast<std::uint32_t>(model.warnings.size()));
  for (const std::string& warning : model.warnings) out.Text(warning);
  out.Value(static_cast<std::uint32_t>(model.timings.size()));
  for (const KorStageTime& timing : model.timings) {
    out.Text(timing.stage);
    out.Value(timing.seconds);
  }
  out.Value(kEnd);
}

// Takes C strings and buffers inside the Writer object, so sending needs no heap memory. Neither
// pointer may be null, since strlen reads both.
void KorReaderChannel::SendFailure(int fd, Failure failure, const char* path, long long line, const char* message) {
  Writer out(fd);
  out.Value(kFailed);
  out.Value(static_cast<std::uint32_t>(failure));
  out.Text(path, std::strlen(path));
  out.Value(line);
  out.Text(message, std::strlen(message));
  out.Value(kEnd);
}

// The deadline is one fixed moment for the whole answer, so time spent in the handlers counts
// against it. It is looked at only when more bytes are needed and does not interrupt a running
// handler.
KorReaderChannel::Answer KorReaderChannel::Receive(int answerFd, int requestFd, Clock::time_point deadline,
                                                   const Handlers& handlers) {
  Reader in(answerFd, deadline);
  Answer answer;
  try {
    for (;;) {
      const auto tag = in.Value<std::uint32_t>();
      if (tag == kStage) {
        const std::string stage = in.Text();
        if (handlers.onStage) handlers.onStage(stage);
      } else if (tag == kSplit) {
        const KorMeshPart part = ReceivePart(in);
        if (!handlers.split) throw BadFrame{"a part to split where no splitter was announced"};
        // A splitter that throws ends the reading: the reader is told, and the
        // exception goes on to the caller as it would in process.
        std::vector<int> ids;
        try {
          ids = handlers.split(part);
        } catch (...) {
          // Without this reply the reader would stay blocked in RequestSplit until the descriptor
          // closed.
          SendSplitIds(requestFd, nullptr);
          throw;
        }
        SendSplitIds(requestFd, &ids);
      } else if (tag == kModel) {
        // Assigned only once the whole model has been read and checked; a fault midway leaves
        // answer.model as it was.
        answer.model = ReceiveModel(in);
        answer.kind = Answer::Kind::Model;
        return answer;
      } else if (tag == kFailed) {
        return ReceiveFailure(in);
      } else {
        throw BadFrame{"a message of no known kind"};
      }
    }
  } catch (const EndOfStream&) {
    // Also the outcome when the peer ends after some stage notes or in the middle of a model.
    answer.kind = Answer::Kind::Incomplete;
  } catch (const PastDeadline&) {
    answer.kind = Answer::Kind::TimedOut;
  } catch (const BadFrame& bad) {
    answer.kind = Answer::Kind::Malformed;
    answer.message = bad.what;
  }
  return answer;
}
