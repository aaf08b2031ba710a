// Every hostile model is refused by the reader with a message that names
// the file, whatever the file is called.

#include <gtest/gtest.h>

#include <tuple>

#include "tests/tools/KorHostileModels.h"
#include "tools/io/KorInputError.h"
#include "tools/io/KorModelReader.h"

namespace {

using kortool_test::HostileModel;

class KorHostileModelReadTest : public ::testing::TestWithParam<std::tuple<HostileModel, int>> {};

TEST_P(KorHostileModelReadTest, IsRefusedNamingTheFile) {
  const HostileModel& model = std::get<0>(GetParam());
  const int naming = std::get<1>(GetParam());
  kortool_test::ScratchDirectory dir;
  const std::string file = kortool_test::HostileNames(model)[static_cast<std::size_t>(naming)];
  kortool_test::WriteHostileModel(model, dir.Path() / "models", file);
  const std::string path = (dir.Path() / "models" / file).string();
  try {
    KorModelReader().Read(path);
    FAIL() << "read";
  } catch (const KorInputError& error) {
    const std::string message = error.what();
    EXPECT_EQ(message.rfind(path, 0), 0u) << message;
    // Under another format's name, content that is no format at all meets
    // that format's parser, which refuses it in its own words.
    if (naming == 0 || (naming == 1 && model.marked)) {
      EXPECT_NE(message.find(model.message), std::string::npos) << message;
    }
  }
}

std::string NamedByNaming(const ::testing::TestParamInfo<std::tuple<HostileModel, int>>& info) {
  static const char* const kNamings[] = {"OwnName", "NoExtension", "Txt", "WrongExtension"};
  return std::string(std::get<0>(info.param).name) + "_" + kNamings[std::get<1>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Models, KorHostileModelReadTest,
                         ::testing::Combine(::testing::ValuesIn(kortool_test::HostileModels()), ::testing::Range(0, 4)),
                         NamedByNaming);

}  // namespace
