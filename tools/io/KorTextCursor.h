#pragma once

#include <string>
#include <string_view>

// Walks model text line by line and each line token by token, counting lines
// from 1, and parses its numbers: the one tokenizer of the text formats.
// Lines may be of any length; "\r\n" ends a line like "\n".
class KorTextCursor {
 public:
  enum class Controls {
    Blanks,   // form feeds and vertical tabs separate tokens like blanks
    Refused,  // any control character but a tab is an error
  };

  // `text` is the whole file (a byte-order mark removed); `path` names it in
  // errors. Neither is copied: both must outlive the cursor.
  KorTextCursor(std::string_view text, const std::string& path, Controls controls);

  // Moves to the next line; false at the end of the text. Throws
  // KorInputError for a NUL or a carriage return inside the line, and for
  // control characters when they are refused.
  bool NextLine();
  std::string_view Line() const { return line_; }
  long long LineNumber() const { return number_; }
  // The next token of the line, empty at its end.
  std::string_view NextToken();
  // The bytes after the current line.
  std::string_view Rest() const { return text_.substr(next_); }

  // Throws KorInputError with the file and the current line.
  [[noreturn]] void Fail(const std::string& reason) const;

  // The whole token must be the number (an optional sign, decimal or
  // hexadecimal digits); false also where the value is out of range.
  static bool ParseDouble(std::string_view token, double& value);
  static bool ParseInteger(std::string_view token, long long& value);

 private:
  bool IsBlank(char c) const;

  std::string_view text_;
  const std::string& path_;
  Controls controls_;
  std::size_t next_ = 0;
  std::string_view line_;
  std::size_t token_ = 0;
  long long number_ = 0;
};
