// The options file: its lines as command-line words, its errors, and the command line winning.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "app/options.h"
#include "support/engine_fixture.h"

namespace {

using testing_support::TempDir;

// Each test writes a small file into its own temporary folder and checks either the words or
// values that come back, or a fragment of the error text. Reading a file alone yields words,
// resolving merges them with the command line and then validates, and parsing takes words
// directly, so a mistake can be pinned to the stage that refuses it. The last test leaves files
// aside and checks the option rules of the server program.
TEST(OptionsFile, LinesReadAsLongOptions) {
  TempDir dir;
  // The sample mixes the accepted spellings: a comment and a blank line give no words, spaces
  // around key and value and a CRLF ending are dropped, a bare key gives one word, and a value
  // with inner spaces stays a single word.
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

TEST(OptionsFile, BadLinesAndMissingFilesAreErrors) {
  TempDir dir;
  struct Case {
    const char* text;
    const char* error;
  };
  // The first case puts a valid line before the one with an empty key, so the expected 2 proves
  // that the reported line is counted. The others refuse leading dashes, capitals with a space in
  // the key, and an options file naming another one.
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
  // The port is set in both places, 9100 in the file and 9200 here, and 9200 must win; the address
  // stands only in the file and must survive the merge.
  auto o = app::resolve_options({"--server", "--options-file", file.string(), "--metrics-port", "9200"}, error);
  ASSERT_TRUE(o) << error;
  EXPECT_TRUE(o->server);
  EXPECT_EQ(o->metrics_port, 9200);
  EXPECT_EQ(o->metrics_address, "0.0.0.0");
  EXPECT_EQ(o->options_file, file.string());

  dir.write("server.conf", "metrics-port = lots\n");
  // No port is given on this command line, so the complaint can only come from the file's value,
  // which passes the same check as a typed one.
  EXPECT_FALSE(app::resolve_options({"--server", "--options-file", file.string()}, error));
  EXPECT_NE(error.find("--metrics-port needs a port number"), std::string::npos) << error;

  EXPECT_FALSE(app::parse_options({"--metrics-port", "9100"}, error));
  EXPECT_EQ(error, "--metrics-port is for the dedicated server (--server)");
  // Ports end at 65535, so 70000 is refused even with the server option present.
  EXPECT_FALSE(app::parse_options({"--server", "--metrics-port", "70000"}, error));
}

TEST(OptionsFile, OnlyARegularFileOfBoundedSizeIsRead) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() / "folder.conf");
  const auto fifo = dir.path() / "fifo.conf";
  // Opening a FIFO for reading normally blocks until a writer comes, and none does here, so a
  // reader that did not check the file type first could hang the test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto big = dir.path() / "big.conf";
  {
    // The inner scope closes the stream, so all bytes are on disk before the size is checked.
    std::ofstream out(big);
    // Each line is 20 bytes, so with a cap of 65536 the loop runs 3277 times and leaves 65540
    // bytes, 4 over. Being all comments, the file can fail only for its size.
    for (std::size_t written = 0; written <= app::kMaxOptionsFileBytes; written += 20) out << "# a long comment...\n";
  }
  struct Case {
    std::filesystem::path file;
    const char* error;
  };
  for (const Case& c : {Case{dir.path() / "folder.conf", "is not a regular file"}, Case{fifo, "is not a regular file"},
                        Case{"/dev/zero", "is not a regular file"}, Case{big, "is larger than 64 KiB"}}) {
    std::string error;
    EXPECT_FALSE(app::read_options_file(c.file.string(), error)) << c.file;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    // The program ends at start with that message (exit code 2) instead of running without its options.
    EXPECT_FALSE(app::resolve_options({"--server", "--options-file", c.file.string()}, error));
  }
  // Just under the cap reads.
  std::filesystem::resize_file(big, app::kMaxOptionsFileBytes);
  std::string error;
  // The file now has exactly the cap's size, so the limit is inclusive.
  EXPECT_TRUE(app::read_options_file(big.string(), error)) << error;
}

TEST(ServerProgram, ImpliesServerAndHeadlessAndTakesNoDisplayOptions) {
  std::string error;
  // The words hold neither the server nor the headless option; both flags must come from the
  // program argument.
  auto o = app::parse_options({"--map", "forest"}, error, app::Program::Server);
  ASSERT_TRUE(o) << error;
  EXPECT_TRUE(o->server);
  EXPECT_TRUE(o->headless);
  EXPECT_EQ(o->program, app::Program::Server);
  // Given anyway, as `ironcog --server --headless` took them.
  EXPECT_TRUE(app::parse_options({"--server", "--headless", "--map", "forest"}, error, app::Program::Server)) << error;
  for (const char* display : {"--windowed", "--fullscreen", "--edit"}) {
    EXPECT_FALSE(app::parse_options({display}, error, app::Program::Server));
    EXPECT_EQ(error, std::string(display) + " is not an option of ironcog-server (it draws nothing)");
  }
  const std::string help = app::usage_text(app::Program::Server);
  EXPECT_EQ(help.find("--windowed"), std::string::npos);
  EXPECT_NE(help.find("usage: ironcog-server"), std::string::npos);
  EXPECT_NE(help.find("--max-players N"), std::string::npos);
  EXPECT_NE(help.find("held on every map of the"), std::string::npos) << help;
  EXPECT_NE(app::usage_text().find("--windowed"), std::string::npos);
}

}  // namespace
