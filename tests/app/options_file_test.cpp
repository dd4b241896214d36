// The options file: its lines as command-line words, its errors, and the command line winning.
#include <gtest/gtest.h>

#include "app/options.h"
#include "support/engine_fixture.h"

namespace {

using testing_support::TempDir;

// The expected words show each rule once: a key gains two leading dashes, the spaces around key
// and value and the carriage return are dropped, and blank and # lines yield nothing. "headless"
// has no equals sign and so gives one word instead of two, while the scene's value stays a single
// word despite its inner spaces.
TEST(OptionsFile, LinesReadAsLongOptions) {
  TempDir dir;
  const auto file = dir.write("server.conf",
                              "# the operators' server\n"
                              "\n"
                              "  metrics-port = 9100  \r\n"
                              "headless\n"
                              "metrics-address=127.0.0.1\n"
                              "scene = A scene with spaces\n");
  std::string error;
  auto words = app::read_options_file(file.string(), error);
  ASSERT_TRUE(words) << error;
  EXPECT_EQ(*words, (std::vector<std::string>{"--metrics-port", "9100", "--headless", "--metrics-address",
                                              "127.0.0.1", "--scene", "A scene with spaces"}));
}

// The number after the file name is the line at fault: the first case has a good first line, so
// its error must say 2. Keys written with dashes or with capitals and spaces are refused, and so
// is a file that names another options file.
TEST(OptionsFile, BadLinesAndMissingFilesAreErrors) {
  TempDir dir;
  struct Case {
    const char* text;
    const char* error;
  };
  for (const Case& c : {Case{"metrics-port = 1\n= 5\n", "server.conf:2: expected"},
                        Case{"--metrics-port = 5\n", "server.conf:1: expected"},
                        Case{"Metrics Port = 5\n", "server.conf:1: expected"},
                        Case{"options-file = other.conf\n", "server.conf:1: expected"}}) {
    const auto file = dir.write("server.conf", c.text);
    std::string error;
    EXPECT_FALSE(app::read_options_file(file.string(), error)) << c.text;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
  std::string error;
  EXPECT_FALSE(app::read_options_file((dir.path() / "absent.conf").string(), error));
  EXPECT_NE(error.find("cannot read the options file"), std::string::npos);
}

TEST(OptionsFile, TheCommandLineWinsOverTheFile) {
  TempDir dir;
  const auto file = dir.write("server.conf", "metrics-port = 9100\nmetrics-address = 0.0.0.0\n");
  std::string error;
  auto o = app::resolve_options({"--server", "--options-file", file.string(), "--metrics-port", "9200"}, error);
  ASSERT_TRUE(o) << error;
  EXPECT_TRUE(o->server);
  EXPECT_EQ(o->metrics_port, 9200);
  // The address is given in the file alone, so it comes through, while the port given in both
  // places (9100 and 9200) takes the command line's value.
  EXPECT_EQ(o->metrics_address, "0.0.0.0");
  EXPECT_EQ(o->options_file, file.string());

  dir.write("server.conf", "metrics-port = lots\n");
  EXPECT_FALSE(app::resolve_options({"--server", "--options-file", file.string()}, error));
  EXPECT_NE(error.find("--metrics-port needs a port number"), std::string::npos) << error;

  EXPECT_FALSE(app::parse_options({"--metrics-port", "9100"}, error));
  EXPECT_EQ(error, "--metrics-port is for the dedicated server (--server)");
  // 70000 is above 65535, the largest port number.
  EXPECT_FALSE(app::parse_options({"--server", "--metrics-port", "70000"}, error));
}

}  // namespace
