/*
 * Checks the HTML page that KorViewerPage makes from a directory of scripts and a
 * KorViewerContent. The constructor reads the scripts and throws if one is missing or unusable;
 * Write then puts the title, model, picture and chart data into a stream, and the tests search
 * that text. Tests that need a whole page go through one helper that supplies marked scripts,
 * while the refusal tests call the constructor directly.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>

#include "tests/tools/KorToolTestFiles.h"
#include "tools/viewer/KorViewerPage.h"

namespace {

using kortool_test::ScratchDirectory;
using kortool_test::WriteText;

// Stand-ins for the three scripts, each marked so that the page shows it
// was inlined.
void WriteScripts(const ScratchDirectory& directory) {
  std::filesystem::create_directories(directory.Path() / "examples/js/controls");
  std::filesystem::create_directories(directory.Path() / "examples/js/loaders");
  WriteText(directory / "three.min.js", "var THREE_STAND_IN = 1;");
  WriteText(directory / "examples/js/controls/OrbitControls.js", "var ORBIT_STAND_IN = 1;");
  WriteText(directory / "examples/js/loaders/GLTFLoader.js", "var LOADER_STAND_IN = 1;");
}

// The scratch directory lives until the return, so the scripts exist both while the page object is
// built and while it writes.
std::string Page(const KorViewerContent& content) {
  ScratchDirectory scripts;
  WriteScripts(scripts);
  std::ostringstream out;
  KorViewerPage(scripts.Path().string()).Write(content, out);
  return out.str();
}

TEST(KorViewerPageTest, Base64MatchesTheStandardVectors) {
  const struct {
    const char* bytes;
    const char* text;
  } cases[] = {{"", ""},
               {"f", "Zg=="},
               {"fo", "Zm8="},
               {"foo", "Zm9v"},
               {"foob", "Zm9vYg=="},
               {"fooba", "Zm9vYmE="},
               {"foobar", "Zm9vYmFy"}};
  for (const auto& c : cases) EXPECT_EQ(KorViewerPage::Base64(c.bytes), c.text) << c.bytes;
  // The length is passed because the string would otherwise stop at its zero byte. The 24 bits
  // split into 63, 63, 56 and 0, so this also covers the last letter of the alphabet, which none
  // of the cases above reaches.
  EXPECT_EQ(KorViewerPage::Base64(std::string("\xff\xfe\x00", 3)), "//4A");
}

TEST(KorViewerPageTest, PageHoldsItsScriptsModelAndPictureAndLoadsNothingElse) {
  KorViewerContent content;
  content.title = "part.step";
  content.glb = "glTF-bytes";
  content.atlasPng = "png-bytes";
  content.atlas = KorJsonValue::Object({{"charts_count", 1}});
  const std::string page = Page(content);
  for (const char* inlined : {"THREE_STAND_IN", "ORBIT_STAND_IN", "LOADER_STAND_IN"})
    EXPECT_NE(page.find(inlined), std::string::npos) << inlined;
  EXPECT_NE(page.find(KorViewerPage::Base64("glTF-bytes")), std::string::npos);
  EXPECT_NE(page.find(KorViewerPage::Base64("png-bytes")), std::string::npos);
  EXPECT_NE(page.find("<title>part.step</title>"), std::string::npos);
  // Offline: no script, picture or style comes from elsewhere.
  for (const char* remote : {"src=\"http", "href=\"http", "src=\"//", "import "})
    EXPECT_EQ(page.find(remote), std::string::npos) << remote;
}

// Names come from the model files: none may end the data's element or
// start markup, in the title or the data.
TEST(KorViewerPageTest, NamesCannotBreakOutOfTheTitleOrTheData) {
  KorViewerContent content;
  content.title = "</title><script>alert(1)</script>";
  content.atlas =
      KorJsonValue::Object({{"charts", KorJsonValue::Array({KorJsonValue::Object({{"face", "</script><!-- x"}})})}});
  const std::string page = Page(content);
  // The page has script end tags of its own, so the search includes the title's text just before
  // one.
  EXPECT_EQ(page.find("alert(1)</script>"), std::string::npos);
  EXPECT_EQ(page.find("</script><!--"), std::string::npos);
  EXPECT_NE(page.find("&lt;/title&gt;"), std::string::npos);
  // In the data the less-than sign becomes a JSON escape: a JSON parser still reads the same name,
  // while the HTML parser sees neither an end tag nor a comment. The title uses entities instead.
  EXPECT_NE(page.find("\\u003c/script>\\u003c!-- x"), std::string::npos);
}

TEST(KorViewerPageTest, MissingScriptNamesItsPathAndPackage) {
  ScratchDirectory empty;
  try {
    KorViewerPage page(empty.Path().string());
    // FAIL returns from the test, so the message checks run only when the constructor has thrown.
    FAIL() << "a page without three.js";
  } catch (const std::runtime_error& error) {
    const std::string message = error.what();
    EXPECT_NE(message.find("libjs-three"), std::string::npos) << message;
    EXPECT_NE(message.find((empty.Path() / "three.min.js").string()), std::string::npos) << message;
  }
}

TEST(KorViewerPageTest, ScriptThatWouldCloseItsElementIsRefused) {
  ScratchDirectory scripts;
  WriteScripts(scripts);
  // Replaces one good script. The upper-case end tag matters because HTML matches tag names
  // without regard to case, so a search for the lower-case form alone would miss it.
  WriteText(scripts / "examples/js/loaders/GLTFLoader.js", "var s = '</SCRIPT>';");
  EXPECT_THROW(KorViewerPage(scripts.Path().string()), std::runtime_error);
}

}  // namespace
