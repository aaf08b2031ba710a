/*
 * Runs a small state machine of text, string and comment over the bytes of the file and counts
 * parentheses in text alone, so that the first list past the limit is refused with its line.
 */
#include "tools/io/KorStepNestingCheck.h"

#include <fstream>
#include <vector>

#include "tools/io/KorInputError.h"

void KorStepNestingCheck::Check(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw KorInputError(path, "cannot be opened");
  std::vector<char> piece(1 << 16);
  // These variables outlive each piece, so a string, or a comment mark cut in two by the edge of a
  // piece, is still recognised.
  enum class State { Text, String, Comment } state = State::Text;
  char previous = '\0';
  int depth = 0;
  long long line = 1;
  while (in) {
    in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    for (std::size_t k = 0; k < got; ++k) {
      const char c = piece[k];
      if (c == '\n') ++line;
      switch (state) {
        case State::Text:
          if (c == '\'') {
            state = State::String;
          } else if (c == '*' && previous == '/') {
            state = State::Comment;
            // The star that opens a comment does not close it ("/*/").
            previous = '\0';
            continue;
          } else if (c == '(') {
            if (++depth > kMaximumDepth)
              throw KorInputError(path, line,
                                  "nests its lists more than " + std::to_string(kMaximumDepth) + " levels deep");
          } else if (c == ')' && depth > 0) {
            // A stray ')' leaves the depth at 0; below that, later lists could nest past the limit
            // unnoticed.
            --depth;
          }
          break;
        case State::String:
          // A doubled quote inside a string reads as leaving and entering it.
          if (c == '\'') state = State::Text;
          break;
        case State::Comment:
          if (c == '/' && previous == '*') state = State::Text;
          break;
      }
      previous = c;
    }
  }
  // The last, shorter read sets the end and fail flags too, so bad() is what tells a read error
  // from the end.
  if (in.bad()) throw KorInputError(path, "cannot be read");
}
