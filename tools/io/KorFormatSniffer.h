#pragma once

#include <string>
#include <string_view>

#include "tools/io/KorModelFormat.h"

// Decides a model file's format from its first bytes, whatever the file is
// called. The extension only breaks ties: for binary STL, which has no mark
// of its own, and for content that is no format at all but is named as one
// the tool parses itself (OBJ, OFF, PLY, STL), which that parser refuses
// with its own message.
class KorFormatSniffer {
 public:
  // The format of `head`, the file's first bytes (a few kilobytes are
  // enough), for a file of `fileSize` bytes named `path`.
  static KorModelFormat Sniff(std::string_view head, long long fileSize, const std::string& path);

  // Reads the head of `path` and sniffs it. Throws KorInputError when the
  // file cannot be opened.
  static KorModelFormat SniffFile(const std::string& path);

  // The format the extension of `path` names (any letter case); Unknown for
  // none or another. PLY and STL names give the ASCII variant.
  static KorModelFormat FromExtension(const std::string& path);

  // Whether the extension of `path` is one a file of `format` may carry.
  static bool ExtensionFits(const std::string& path, KorModelFormat format);

  // "OBJ", "binary PLY", ...: the format as a user reads it.
  static const char* Name(KorModelFormat format);

  // The warning (a sentence without the path) a user reads when the
  // extension of `path` is not one of `format`'s; empty when it is, or when
  // the file has none.
  static std::string ExtensionWarning(const std::string& path, KorModelFormat format);
};
