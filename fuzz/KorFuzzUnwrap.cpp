/*
 * Builds a small scene of reps and GPs from the input bytes, runs one unwrap on it and checks what
 * is left behind. Reading goes from scene to rep to GP to face, and while the scene is built it
 * records reference counts, edit modes and what the unwrap is expected to accept. The entry
 * function then unwraps either the first list entry or the whole list and compares the GPs and
 * reps with those records. Some checks hold whatever the result, while those on complete
 * coordinates apply only after S_OK. The byte order of the reads is the input format, so moving a
 * read changes the meaning of stored inputs.
 */
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/KorFuzzCheck.h"
#include "fuzz/KorFuzzInput.h"
#include "fuzz/KorFuzzTargets.h"
#include "packing/KorVisMaxRectsChartPacker.h"
#include "platform/system/list.h"
#include "platform/vis/Kor3DCustomRep.h"
#include "platform/vis/Kor3DFaceGP.h"
#include "platform/vis/Kor3DLineGP.h"
#include "platform/vis/Kor3DPlanarFaceGP.h"
#include "platform/vis/KorRef.h"
#include "platform/vis/KorSurfacicRep.h"
#include "unwrap/KorVisRepUnwrapper.h"

namespace {

constexpr const char* kTarget = "unwrap";

// A vertex number: mostly one of the face's, sometimes any.
int CornerOf(KorFuzzInput& input, int vertexCount) {
  // A face without vertices gets corner 0, which already lies outside it; this also keeps a bound
  // of 0 away from Below.
  if (input.Below(8) != 0)
    return vertexCount > 0 ? static_cast<int>(input.Below(static_cast<unsigned>(vertexCount))) : 0;
  return input.VertexNumber();
}

// The caller reads the length before the corners. It is bounded by small constants, at most 28, so
// the loop needs no test for exhausted input.
std::vector<int> ReadRun(KorFuzzInput& input, int vertexCount, unsigned length) {
  std::vector<int> run;
  for (unsigned k = 0; k < length; ++k) run.push_back(CornerOf(input, vertexCount));
  return run;
}

Kor3DFaceGP::Geometry ReadFace(KorFuzzInput& input) {
  Kor3DFaceGP::Geometry geometry;
  // One byte switches the optional parts: the low two bits count stray floats, then come normals,
  // a loose triangle index, a strip and a fan. For example, 13 is 1 + 4 + 8: one stray float,
  // normals and one loose index.
  const std::uint8_t flags = input.Byte();
  const int vertexCount = static_cast<int>(input.Below(12));
  for (int k = 0; k < 3 * vertexCount; ++k) geometry.vertices.push_back(static_cast<float>(input.Coordinate()));
  // A float count that is not a multiple of 3.
  for (unsigned k = 0; k < (flags & 3u); ++k) geometry.vertices.push_back(1.0f);
  if ((flags & 4) != 0) {
    // There may be fewer normals than vertices, down to none. The + 1 lets the full count occur
    // and keeps the bound above 0 for an empty face.
    const unsigned normals = input.Below(static_cast<unsigned>(vertexCount) + 1);
    for (unsigned k = 0; k < 3 * normals; ++k) geometry.normals.push_back(static_cast<float>(input.Coordinate()));
  }
  // With bit 8 set the array does not end on a whole triangle: a draw of 2 gives 7 numbers, two
  // triangles and one left over.
  geometry.triangles = ReadRun(input, vertexCount, 3 * input.Below(10) + ((flags & 8) != 0 ? 1 : 0));
  if ((flags & 16) != 0) geometry.strips.push_back(ReadRun(input, vertexCount, input.Below(10)));
  if ((flags & 32) != 0) geometry.fans.push_back(ReadRun(input, vertexCount, input.Below(10)));
  return geometry;
}

// One GP of a rep: mostly a face, sometimes a planar face or a line.
KorRef<Kor3DGP> ReadGP(KorFuzzInput& input) {
  const unsigned kind = input.Below(8);
  if (kind == 7) return KorRef<Kor3DGP>::Adopt(new Kor3DLineGP({0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f}));
  if (kind == 6) return KorRef<Kor3DGP>::Adopt(new Kor3DPlanarFaceGP(ReadFace(input)));
  return KorRef<Kor3DGP>::Adopt(new Kor3DFaceGP(ReadFace(input)));
}

// The scene and what was recorded about it before the unwrap. reps owns the reps while repList
// holds bare pointers to them, so reps must outlive any use of the list. gpRep and references run
// parallel to gps, and editModes runs parallel to reps. A null list entry takes no slot in reps,
// so the reps with an index below visited are exactly those ahead of the first null.
struct Scene {
  std::vector<std::unique_ptr<Kor3DRep>> reps;
  std::vector<KorRef<Kor3DGP>> gps;
  std::vector<int> gpRep;       // index into reps of each GP's rep
  std::vector<int> references;  // each GP's reference count before the unwrap
  std::vector<int> editModes;   // each rep's edit mode before the unwrap (0 for other reps)
  list<Kor3DRep> repList;
  int visited = 0;           // reps before the first null entry
  bool allFaces = true;      // every GP of a visited rep is a face with a vertex
  bool allKnownReps = true;  // every visited rep is surfacic or custom
};

void ReadScene(KorFuzzInput& input, Scene& scene) {
  const unsigned repCount = 1 + input.Below(3);
  bool ended = false;
  for (unsigned r = 0; r < repCount; ++r) {
    // 15 gives a null entry, 14 a plain base rep, 13 a custom rep and the rest surfacic reps. For
    // those, bit 0 goes to the constructor and bit 1 sets edit mode, so kind 3 does both.
    const unsigned kind = input.Below(16);
    if (kind == 15) {
      scene.repList.Append(nullptr);
      ended = true;
      continue;
    }
    std::unique_ptr<Kor3DRep> rep;
    KorSurfacicRep* surfacic = nullptr;
    Kor3DCustomRep* custom = nullptr;
    if (kind == 14) {
      rep = std::make_unique<Kor3DRep>();
    } else if (kind == 13) {
      rep.reset(custom = new Kor3DCustomRep());
    } else {
      rep.reset(surfacic = new KorSurfacicRep((kind & 1) != 0));
      // A rep its owner already holds in edit mode must stay in it.
      if ((kind & 2) != 0) surfacic->SetEditMode(1);
    }
    const unsigned gpCount = input.Below(4);
    for (unsigned g = 0; g < gpCount && (surfacic != nullptr || custom != nullptr); ++g) {
      KorRef<Kor3DGP> gp = ReadGP(input);
      if (surfacic != nullptr) surfacic->AddGP(gp.get());
      if (custom != nullptr) custom->AddGP(gp.get());
      // Reps behind a null entry are still built and later checked for side effects, but they must
      // not influence what the unwrap is expected to accept.
      if (!ended) {
        const bool face = gp->GetClassMeta()->IsAKindOf(Kor3DFaceGP::MetaObject()) != 0;
        scene.allFaces = scene.allFaces && face && static_cast<Kor3DFaceGP*>(gp.get())->GetVertexCount() > 0;
      }
      // The current rep is appended to reps only after this loop, so the present size is the index
      // it will get.
      scene.gpRep.push_back(static_cast<int>(scene.reps.size()));
      scene.gps.push_back(std::move(gp));
    }
    if (!ended) {
      ++scene.visited;
      scene.allKnownReps = scene.allKnownReps && (surfacic != nullptr || custom != nullptr);
    }
    // The bare pointer has to be taken before the move below, which leaves rep null.
    scene.repList.Append(rep.get());
    scene.reps.push_back(std::move(rep));
  }
  // Counted only once the scene is complete and the local handles are gone, so the numbers include
  // just the references that last through the unwrap.
  for (const KorRef<Kor3DGP>& gp : scene.gps) scene.references.push_back(gp->GetRefCount());
  for (const std::unique_ptr<Kor3DRep>& rep : scene.reps) {
    const auto* surfacic = dynamic_cast<const KorSurfacicRep*>(rep.get());
    scene.editModes.push_back(surfacic != nullptr ? surfacic->GetEditMode() : 0);
  }
}

// Mixes ordinary tolerances with zero, negative, NaN and extremely small ones. The bound passed to
// Below must match the array length.
float ReadTolerance(KorFuzzInput& input) {
  static const float kTolerances[] = {0.01f, 0.5f,  1e-7f, 0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(),
                                      2.5f,  1e-30f};
  return kTolerances[input.Below(8)];
}

// With KOR_FUZZ_DESCRIBE set, the scene is printed, so that a finding can be
// read without decoding the bytes by hand.
void Describe(const Scene& scene, float spacing, float tolerance, bool single) {
  if (std::getenv("KOR_FUZZ_DESCRIBE") == nullptr) return;
  std::fprintf(stderr, "spacing %g tolerance %g %s, %d reps visited of %zu\n", static_cast<double>(spacing),
               static_cast<double>(tolerance), single ? "single rep" : "list", scene.visited, scene.reps.size());
  for (std::size_t g = 0; g < scene.gps.size(); ++g) {
    std::fprintf(stderr, "GP %zu of rep %d: %s\n", g, scene.gpRep[g], scene.gps[g]->GetClassMeta()->GetName());
    if (scene.gps[g]->GetClassMeta()->IsAKindOf(Kor3DFaceGP::MetaObject()) == 0) continue;
    const Kor3DFaceGP::Geometry& f = static_cast<const Kor3DFaceGP*>(scene.gps[g].get())->GetFaceGeometry();
    std::fprintf(stderr, " vertices:");
    for (float v : f.vertices) std::fprintf(stderr, " %g", static_cast<double>(v));
    std::fprintf(stderr, "\n normals:");
    for (float v : f.normals) std::fprintf(stderr, " %g", static_cast<double>(v));
    std::fprintf(stderr, "\n triangles:");
    for (int v : f.triangles) std::fprintf(stderr, " %d", v);
    for (const std::vector<int>& run : f.strips) {
      std::fprintf(stderr, "\n strip:");
      for (int v : run) std::fprintf(stderr, " %d", v);
    }
    for (const std::vector<int>& run : f.fans) {
      std::fprintf(stderr, "\n fan:");
      for (int v : run) std::fprintf(stderr, " %d", v);
    }
    std::fprintf(stderr, "\n");
  }
}

// S_FALSE is not among the accepted answers. KorVisBBoxChartPacker::Pack returns it when the side
// had to grow, so an unwrap that passed it on would be reported.
bool KnownResult(HRESULT result) {
  return result == S_OK || result == E_FAIL || result == E_UNEXPECTED || result == E_INVALIDARG;
}

}  // namespace

int KorFuzzUnwrap(const std::uint8_t* data, std::size_t size) {
  KorFuzzInput input(data, size);
  const std::uint8_t flags = input.Byte();
  const float spacing = input.Length();
  const float tolerance = ReadTolerance(input);
  Scene scene;
  ReadScene(input, scene);
  // Read last, so that inputs from before the dense packer keep their meaning:
  // the default shelf packer, or the dense packer set by the caller, with or
  // without turning charts. The dense packer clamps what it writes.
  const unsigned packerKind = input.Below(3);
  // Declared before the unwrapper, which is given its address, so that it is destroyed after it.
  KorVisMaxRectsChartPacker densePacker;
  densePacker.SetAllowRotation(packerKind == 1);
  // For the default packer, a side equal to the spacing gives the extreme: half of 2 over a side
  // of 2 adds 0.5 to a chart reaching 1, hence 1.5.
  const float coordinateLimit = packerKind == 0 ? 1.5f : 1.0f;

  const bool single = (flags & 1) != 0;
  Describe(scene, spacing, tolerance, single);
  KorVisRepUnwrapper unwrapper;
  if (packerKind != 0) unwrapper.SetPacker(&densePacker);
  const HRESULT result = single ? unwrapper.Unwrap(scene.repList[0], spacing, tolerance)
                                : unwrapper.Unwrap(scene.repList, spacing, tolerance);
  if (std::getenv("KOR_FUZZ_DESCRIBE") != nullptr) std::fprintf(stderr, "result %d\n", static_cast<int>(result));
  KOR_FUZZ_EXPECT(KnownResult(result), kTarget, "Unwrap answered " + std::to_string(result));

  for (std::size_t r = 0; r < scene.reps.size(); ++r) {
    const auto* surfacic = dynamic_cast<const KorSurfacicRep*>(scene.reps[r].get());
    KOR_FUZZ_EXPECT(surfacic == nullptr || surfacic->GetEditMode() == scene.editModes[r], kTarget,
                    "rep " + std::to_string(r) + " left in edit mode " + std::to_string(surfacic->GetEditMode()) +
                        ", " + std::to_string(scene.editModes[r]) + " before the unwrap");
  }

  // A single unwrap touches only the first entry, which may be null; then no GP is required to
  // have coordinates.
  const int visited = single ? (scene.repList[0] != nullptr ? 1 : 0) : scene.visited;
  for (std::size_t g = 0; g < scene.gps.size(); ++g) {
    Kor3DGP* gp = scene.gps[g].get();
    const std::string name = "GP " + std::to_string(g) + " of rep " + std::to_string(scene.gpRep[g]);
    // Holds after failures too: a reference leaked or dropped on an error path shows up here.
    KOR_FUZZ_EXPECT(gp->GetRefCount() == scene.references[g], kTarget,
                    name + " holds " + std::to_string(gp->GetRefCount()) + " references, " +
                        std::to_string(scene.references[g]) + " before the unwrap");
    if (gp->GetClassMeta()->IsAKindOf(Kor3DFaceGP::MetaObject()) == 0) continue;
    const auto* face = static_cast<const Kor3DFaceGP*>(gp);
    const std::vector<float>& coords = face->GetTextureCoordinates();
    for (std::size_t k = 0; k < coords.size(); ++k)
      KOR_FUZZ_EXPECT(std::isfinite(coords[k]), kTarget, name + " received a coordinate that is not finite");
    // The finiteness check above covers faces the unwrap failed on or never reached; completeness
    // and range are demanded only of visited reps after success.
    if (result != S_OK || scene.gpRep[g] >= visited) continue;
    KOR_FUZZ_EXPECT(
        face->GetTextureDimension() == 3 && coords.size() == 3 * static_cast<std::size_t>(face->GetVertexCount()),
        kTarget, name + " received no coordinates from a successful unwrap");
    // Nothing is clamped: half the spacing over the side, which holds at
    // least one spacing, may carry u or v past 1.
    for (std::size_t k = 0; k < coords.size(); ++k) {
      // Coordinates come in threes, and the third must be 0 within the same small tolerance as the
      // other bounds.
      const float limit = k % 3 == 2 ? 0.0f : coordinateLimit;
      KOR_FUZZ_EXPECT(coords[k] >= -1e-4f && coords[k] <= limit + 1e-4f, kTarget,
                      name + " coordinate " + std::to_string(k) + " is " + std::to_string(coords[k]));
    }
  }
  if (result == S_OK) {
    // Both flags summarize all visited reps of the list, so they say nothing about an unwrap of
    // the first one alone, and single mode is exempt.
    KOR_FUZZ_EXPECT(scene.allKnownReps || single, kTarget, "a rep neither surfacic nor custom was unwrapped");
    KOR_FUZZ_EXPECT(scene.allFaces || single, kTarget, "a GP without a chart was unwrapped");
  }
  return 0;
}
