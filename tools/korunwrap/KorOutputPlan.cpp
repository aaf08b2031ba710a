/*
 * Turns the parsed options into the full list of files a run writes and refuses a list that cannot
 * work. The constructor settles the format and the directory, builds one group or one per input,
 * and then checks the result for path clashes and for names an OBJ or JSON text cannot hold.
 * CheckPaths is a second step on the finished plan: it looks at folders, file kinds and write
 * permission. Refusals found here are thrown as KorUsageError, and nothing here creates or writes
 * a file.
 */
#include "tools/korunwrap/KorOutputPlan.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <system_error>

#include <unistd.h>

#include "tools/io/KorJsonWriter.h"
#include "tools/io/KorObjWriter.h"
#include "tools/korunwrap/KorUsageError.h"

namespace fs = std::filesystem;

namespace {

std::string Lower(std::string text) {
  // The lambda takes an unsigned char because std::tolower is undefined for negative values, which
  // a plain char above 0x7f can be.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// FromOutput also lands in the default branch, but the constructor has replaced it with a real
// format before it asks for an extension.
const char* Extension(KorUnwrapOptions::Format format) {
  switch (format) {
    case KorUnwrapOptions::Format::Gltf:
      return ".gltf";
    case KorUnwrapOptions::Format::Glb:
      return ".glb";
    default:
      return ".obj";
  }
}

// The case of the extension does not matter: "Part.GLB" gives Glb. A path without an extension,
// such as "out", matches nothing and is refused, so a directory that does not exist yet must be
// given with its slash.
KorUnwrapOptions::Format FormatOfFile(const std::string& path) {
  const std::string extension = Lower(fs::path(path).extension().string());
  if (extension == ".obj") return KorUnwrapOptions::Format::Obj;
  if (extension == ".gltf") return KorUnwrapOptions::Format::Gltf;
  if (extension == ".glb") return KorUnwrapOptions::Format::Glb;
  throw KorUsageError("-o " + path +
                      ": a model file must end in .obj, .gltf or .glb (or give a directory ending in '/')");
}

std::string Stem(const std::string& path) { return fs::path(path).stem().string(); }

// Puts the suffix before the last extension alone: "out/a.b.png" with "-bracket" gives
// "out/a.b-bracket.png".
std::string WithSuffix(const std::string& path, const std::string& suffix) {
  const fs::path p(path);
  return (p.parent_path() / (p.stem().string() + suffix + p.extension().string())).string();
}

// The path with its links resolved where they can be; a path the system
// cannot resolve (a link loop) stands for itself.
std::string Key(const std::string& path) {
  // The file need not exist: weakly_canonical resolves the part of the path that does and
  // normalises the rest. Two spellings such as "x/../b.obj" and "b.obj" therefore get one key, as
  // long as x is not a link.
  std::error_code error;
  const fs::path absolute = fs::absolute(path, error);
  if (error) return path;
  const fs::path canonical = fs::weakly_canonical(absolute, error);
  return (error ? absolute.lexically_normal() : canonical).string();
}

// The path's own status; a missing file is no error.
fs::file_status StatusOf(const fs::path& path, const std::string& option) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  // A missing path sets the error too, so that one code is let through and the caller sees a
  // status of not_found. Others, such as a link loop or a folder that may not be searched, are
  // refused with the system's own text.
  if (error && error != std::errc::no_such_file_or_directory)
    throw KorUsageError(option + path.string() + ": " + error.message());
  return status;
}

// The folder `path` is to be written in must be one, exist (or be `created`)
// and let us write.
void CheckFolderOf(const fs::path& path, const std::string& option, const fs::path& created) {
  fs::path folder = path.parent_path();
  // A bare "model.obj" has an empty parent path, which means the current folder.
  if (folder.empty()) folder = ".";
  if (!created.empty()) {
    // The folder to create and the ones above it will be there.
    const fs::path wanted = fs::absolute(folder).lexically_normal();
    // With /w/out/a to be created, files in /w/out/a and in /w/out both pass here although neither
    // folder may exist yet. The loop must stop at the root, whose parent path is the root itself.
    for (fs::path p = created; p.has_relative_path(); p = p.parent_path())
      if (p == wanted) return;
  }
  const fs::file_status status = StatusOf(folder, option);
  if (!fs::exists(status))
    throw KorUsageError(option + path.string() + ": the folder " + folder.string() + " does not exist");
  if (!fs::is_directory(status))
    throw KorUsageError(option + path.string() + ": " + folder.string() + " is not a folder");
  // Asking the system covers more than permission bits: a folder on a read-only file system is
  // refused as well.
  if (access(folder.c_str(), W_OK) != 0)
    throw KorUsageError(option + path.string() + ": cannot write in " + folder.string());
}

// A file to write: absent or a regular file, in a folder we can write in.
void CheckFile(const std::string& path, const std::string& option, const fs::path& created) {
  // The status follows links, so a link is judged by what it points to.
  const fs::file_status status = StatusOf(path, option);
  if (fs::is_directory(status)) throw KorUsageError(option + path + " is a folder");
  // A device or a pipe would be replaced by the file put in its place.
  if (fs::exists(status) && !fs::is_regular_file(status)) throw KorUsageError(option + path + " is not a regular file");
  CheckFolderOf(path, option, created);
}

// The nearest existing folder above a folder to create must be one we can
// write in.
void CheckCreatable(const fs::path& directory) {
  // For "a/b/" where only a exists, the walk goes from a/b/ to a/b to a, and a is the folder that
  // must be writable. The path is made absolute first so that the walk can reach the root, where
  // it ends.
  fs::path existing = fs::absolute(directory).lexically_normal();
  while (existing.has_relative_path() && !fs::exists(StatusOf(existing, "-o "))) existing = existing.parent_path();
  if (!fs::is_directory(StatusOf(existing, "-o ")))
    throw KorUsageError("-o " + directory.string() + ": " + existing.string() + " is not a folder");
  if (access(existing.c_str(), W_OK) != 0)
    throw KorUsageError("-o " + directory.string() + ": cannot create folders in " + existing.string());
}

void CheckClashes(const KorUnwrapOptions& options, const std::vector<KorAtlasGroup>& groups,
                  KorUnwrapOptions::Format format) {
  std::set<std::string> inputs;
  // An input listed twice folds into one key and is no error in itself; it is refused below only
  // when both copies lead to the same output path.
  for (const std::string& input : options.inputs) inputs.insert(Key(input));
  std::set<std::string> outputs;
  const auto claim = [&](const std::string& path) {
    const std::string key = Key(path);
    if (inputs.count(key) != 0) throw KorUsageError(path + " would overwrite an input; choose another -o");
    // Two inputs a/part.step and b/part.step sent to one directory both ask for part.obj, and the
    // second insert fails.
    if (!outputs.insert(key).second)
      throw KorUsageError(path + " would be written twice (two inputs of the same name?); use -o FILE or rename");
  };
  for (const KorAtlasGroup& group : groups) {
    for (const KorModelOutput& model : group.models) {
      claim(model.path);
      // The library is written beside the model without being named by the user, so it has to be
      // claimed too, or it could replace an input or another output unnoticed.
      if (format == KorUnwrapOptions::Format::Obj) claim(KorOutputPlan::MaterialLibraryPath(model.path));
    }
    for (const std::string& atlas : group.atlases) claim(atlas);
    if (!group.view.empty()) claim(group.view);
  }
  if (!options.report.empty()) claim(options.report);
}

// A name in quotes with its control characters spelled out, so that the
// message stays on one line.
std::string Quoted(const std::string& name) {
  static const char* hex = "0123456789abcdef";
  std::string quoted = "\"";
  for (const char c : name) {
    // As an unsigned value, a byte of a UTF-8 character is 0x80 or more and passes through
    // unchanged; a signed char would be negative and count as a control character.
    const auto code = static_cast<unsigned char>(c);
    if (c == '\n') {
      quoted += "\\n";
    } else if (c == '\r') {
      quoted += "\\r";
    } else if (code < 0x20 || code == 0x7f) {
      // The two hex digits are the high and low half of the byte: a tab, 0x09, becomes \x09.
      // Quotes and backslashes are not escaped, so the result is for reading, not for parsing
      // back.
      quoted += std::string("\\x") + hex[code >> 4] + hex[code & 15];
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

// Every name an OBJ and its material library carry: refused before any work
// when a line cannot hold it.
void CheckObjNames(const std::vector<KorAtlasGroup>& groups) {
  const auto check = [](const std::string& what, const std::string& name) {
    // An empty problem text means that the name can be used.
    const std::string problem = KorObjWriter::NameProblem(name);
    if (!problem.empty()) throw KorUsageError(what + " cannot be written into an OBJ: " + problem);
  };
  for (const KorAtlasGroup& group : groups)
    for (const KorModelOutput& model : group.models) {
      // The library lies in the model's own folder, so its bare file name is what gets checked.
      check("material library " + Quoted(model.path),
            fs::path(KorOutputPlan::MaterialLibraryPath(model.path)).filename());
      for (int input : model.inputs) {
        const std::string& path = group.inputs[static_cast<std::size_t>(input)];
        check("input " + Quoted(path), Stem(path));
      }
      // The reference depends on the folder of the model, so each atlas is checked once for each
      // model of the group.
      for (const std::string& atlas : group.atlases)
        check("atlas " + Quoted(atlas), KorOutputPlan::RelativeReference(model.path, atlas));
    }
}

// The names a report or a glTF file carries as JSON strings: the report the
// inputs' and outputs' paths, glTF the models' names (its picture goes by a
// percent-encoded URI).
void CheckJsonNames(const KorUnwrapOptions& options, const std::vector<KorAtlasGroup>& groups, bool gltf) {
  const auto check = [](const std::string& what, const std::string& name, const char* into) {
    const std::string problem = KorJsonWriter::TextProblem(name);
    if (!problem.empty()) throw KorUsageError(what + " cannot be written into " + into + ": " + problem);
  };
  for (const KorAtlasGroup& group : groups) {
    for (const std::string& input : group.inputs) {
      if (!options.report.empty()) check("input " + Quoted(input), input, "the report");
      // The viewer page needs both the stem, as glTF, and the whole path, which is why a view
      // brings in this check even when the models are OBJ.
      if (gltf || !group.view.empty()) check("input " + Quoted(input), Stem(input), "glTF");
      if (!group.view.empty()) check("input " + Quoted(input), input, "the viewer page");
    }
    // Output paths go into the report alone, so without one there is nothing more to check in this
    // group.
    if (options.report.empty()) continue;
    for (const KorModelOutput& model : group.models) check("output " + Quoted(model.path), model.path, "the report");
    for (const std::string& atlas : group.atlases) check("atlas " + Quoted(atlas), atlas, "the report");
  }
}

}  // namespace

KorOutputPlan::KorOutputPlan(const KorUnwrapOptions& options) {
  const std::string& output = options.output;
  // An existing directory counts as one even without a trailing slash; without this test "-o out"
  // would be taken for a model file and refused for its extension.
  const bool existing = !output.empty() && fs::is_directory(StatusOf(output, "-o "));
  const bool directory = output.empty() || output.back() == '/' || existing;
  if (directory) {
    format_ = options.format == KorUnwrapOptions::Format::FromOutput ? KorUnwrapOptions::Format::Obj : options.format;
    if (!output.empty() && !existing) directoryToCreate_ = output;
  } else {
    format_ = FormatOfFile(output);
    if (options.format != KorUnwrapOptions::Format::FromOutput && options.format != format_)
      throw KorUsageError("--format disagrees with the extension of -o " + output);
    if (options.separate && options.inputs.size() > 1)
      throw KorUsageError("--separate with several inputs needs -o to name a directory");
  }
  const fs::path base = output.empty() ? fs::path(".") : fs::path(output);
  // Without -o the models go to the current folder under names no input
  // there can have.
  const std::string suffix = output.empty() ? kDefaultSuffix : "";
  // Needs format_ to be settled already. "parts/bracket.step" becomes "out/bracket.obj" with -o
  // out/, and "bracket.unwrapped.obj" without -o, where normalising drops the leading "./".
  const auto modelPath = [&](const std::string& input) {
    return directory ? (base / (Stem(input) + suffix + Extension(format_))).lexically_normal().string() : output;
  };

  // A single input keeps the atlas and view names as given, even with --separate.
  const bool several = options.separate && options.inputs.size() > 1;
  // Three inputs make three groups of one with --separate, and one group of three without it.
  const std::size_t groupCount = options.separate ? options.inputs.size() : 1;
  for (std::size_t g = 0; g < groupCount; ++g) {
    KorAtlasGroup group;
    if (options.separate) {
      group.inputs = {options.inputs[g]};
    } else {
      group.inputs = options.inputs;
    }
    if (directory) {
      // The numbers count within the group, not within options.inputs, so with --separate the
      // number is 0 in each group.
      for (std::size_t i = 0; i < group.inputs.size(); ++i)
        group.models.push_back({modelPath(group.inputs[i]), {static_cast<int>(i)}});
    } else {
      KorModelOutput all{output, {}};
      for (std::size_t i = 0; i < group.inputs.size(); ++i) all.inputs.push_back(static_cast<int>(i));
      group.models.push_back(all);
    }
    // Taking the first input's stem is enough, since several implies --separate and so a group
    // with one input.
    for (const std::string& atlas : options.atlases)
      group.atlases.push_back(several ? WithSuffix(atlas, "-" + Stem(group.inputs[0])) : atlas);
    if (!options.view.empty())
      group.view = several ? WithSuffix(options.view, "-" + Stem(group.inputs[0])) : options.view;
    groups_.push_back(std::move(group));
  }
  // These checks read the finished groups and format, so they come after the loop.
  CheckClashes(options, groups_, format_);
  if (format_ == KorUnwrapOptions::Format::Obj) CheckObjNames(groups_);
  CheckJsonNames(options, groups_, format_ != KorUnwrapOptions::Format::Obj);
}

void KorOutputPlan::CheckPaths(const KorUnwrapOptions& options) const {
  fs::path created;
  if (!directoryToCreate_.empty()) {
    CheckCreatable(directoryToCreate_);
    created = fs::absolute(directoryToCreate_).lexically_normal();
    // "out/" normalises to a path that ends in a slash and has no file name; without this step it
    // would not equal the folder that CheckFolderOf compares it with.
    if (!created.has_filename()) created = created.parent_path();
  } else if (!options.output.empty() && fs::is_directory(StatusOf(options.output, "-o "))) {
    // The file name is a placeholder, since CheckFolderOf takes its folder from the parent path.
    CheckFolderOf(fs::path(options.output) / "model", "-o ", {});
  }
  for (const KorAtlasGroup& group : groups_) {
    for (const KorModelOutput& model : group.models) {
      CheckFile(model.path, "-o ", created);
      if (format_ == KorUnwrapOptions::Format::Obj) CheckFile(MaterialLibraryPath(model.path), "-o ", created);
    }
    for (const std::string& atlas : group.atlases) CheckFile(atlas, "--atlas ", created);
    if (!group.view.empty()) CheckFile(group.view, "--view ", created);
  }
  // A report inside the folder still to be created passes, because created is handed on here too.
  if (!options.report.empty()) CheckFile(options.report, "--report ", created);
}

std::string KorOutputPlan::MaterialLibraryPath(const std::string& modelPath) {
  return fs::path(modelPath).replace_extension(".mtl").string();
}

// Both paths are made absolute so that they share a root: from "out/m/a.obj" to "out/tex/a.png"
// gives "../tex/a.png". The work is on the text alone, without resolving links.
std::string KorOutputPlan::RelativeReference(const std::string& from, const std::string& target) {
  const fs::path fromDirectory = fs::absolute(from).lexically_normal().parent_path();
  return fs::absolute(target).lexically_normal().lexically_relative(fromDirectory).generic_string();
}
