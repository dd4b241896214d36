/*
 * Feeds scripts held in strings to the console and checks the exit code, the printed text and the
 * logged errors. A script that runs through gives 0, a failed expectation 1, a command that cannot
 * be carried out 2, and quit gives the code it names. Engine, preferences and printed text carry
 * over from one run call to the next within a test, so later checks build on earlier ones unless
 * the test resets them. The last test starts the built binary through a shell instead, to check
 * its options and exit codes from outside.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "engine/console/console.h"
#include "engine/input/input.h"
#include "engine/prefs/preference_store.h"
#include "support/engine_fixture.h"
#include "../core/test_classes.h"

using namespace engine;

namespace {

// Anything that shows a text, as the console finds one: a component with a "text" field.
struct ConsoleCaption final : Behaviour {
  std::string text;
  static void describe(ClassBuilder<ConsoleCaption>& c) { c.field("text", &ConsoleCaption::text); }
};

// A frame that takes long on the wall clock, as on a loaded machine.
struct SlowFrame final : Behaviour {
  // 40 ms is more than twice the 16.7 ms of a 1/60 s step, so wall time runs well ahead of the
  // virtual clock.
  void on_frame() override { std::this_thread::sleep_for(std::chrono::milliseconds(40)); }
  static void describe(ClassBuilder<SlowFrame>&) {}
};

class ConsoleTest : public testing_support::EngineTest {
 protected:
  // Registering the classes first lets scripts name their members, as in Recorder.counter. The
  // Input system must be there for the key, hold, release and axis commands to have something to
  // act on.
  ConsoleTest() : console(eng(), out) {
    core_test::register_test_classes();
    ClassRegistry::instance().add<ConsoleCaption>("ConsoleCaption");
    ClassRegistry::instance().add<SlowFrame>("SlowFrame");
    eng().add_system(std::make_unique<Input>());
  }
  // Runs the text as one script and returns its exit code. "test.txt" is the name that error
  // messages carry, followed by a line number that starts again at 1 with each call.
  int run(const std::string& script) {
    std::istringstream in(script);
    return console.run_script(in, "test.txt");
  }
  // Declared before console because members are built in order of declaration, and console is
  // handed this stream when it is built.
  std::ostringstream out;
  Console console;
};

TEST_F(ConsoleTest, SplitsWordsWithQuotesEscapesAndComments) {
  // Inside quotes a backslash escapes a quote or another backslash; outside them it is an ordinary
  // character, so back\slash keeps its one backslash. Everything from the # on is dropped.
  auto w = Console::split(R"(call "_Game Setup" Class.Op "say \"hi\"" back\slash "a\\b" # not this)");
  ASSERT_TRUE(w);
  EXPECT_EQ(*w, (std::vector<std::string>{"call", "_Game Setup", "Class.Op", "say \"hi\"", "back\\slash", "a\\b"}));
  EXPECT_EQ(Console::split("  # only a comment")->size(), 0u);
  // An empty pair of quotes still counts as a word, which lets a script pass an empty value.
  EXPECT_EQ(*Console::split("echo \"\""), (std::vector<std::string>{"echo", ""}));
  // An unclosed quote gives no list at all, rather than the words read so far.
  EXPECT_FALSE(Console::split("echo \"open"));
}

TEST_F(ConsoleTest, CallsSetsGetsAndExpectsOnObjects) {
  GameObject* setup = make("_Game Setup");
  setup->add_component<core_test::Recorder>();
  make("Child", setup)->set_active(false);
  // The counter goes from 0 to 5 through Add, then to 7 once Count, started with 2 and 0.5, has
  // had 1.01 s to run, just over 2 x 0.5 s. The speed of 1.5 is the default, since nothing sets
  // it.
  const int rc = run(R"(
    call "_Game Setup" Recorder.Add 5
    call "_Game Setup" Recorder.Twice 21
    set "_Game Setup" Recorder.label "two words"
    get "_Game Setup" Recorder.label
    expect "_Game Setup" Recorder.counter == 5
    expect "_Game Setup" Recorder.counter >= 4
    expect "_Game Setup" Recorder.speed == 1.5
    start "_Game Setup" Recorder.Count 2 0.5
    run 1.01
    expect "_Game Setup" Recorder.counter == 7
    active "_Game Setup/Child"
    frames 3
    echo done
  )");
  EXPECT_EQ(rc, 0) << out.str();
  // Twice prints 42, its result for 21, while Add, set, start and the passing expectations print
  // nothing. A string comes out of get without its quotes.
  EXPECT_EQ(out.str(), "42\ntwo words\nfalse\ndone\n");
}

TEST_F(ConsoleTest, TextAndActivityExpectations) {
  GameObject* shown = make("Shown");
  make("Hidden", shown)->set_active(false);
  EXPECT_EQ(run("expect-active Shown true\nexpect-active Shown/Hidden false"), 0);
  EXPECT_EQ(run("expect-active Shown/Hidden true"), 1);
  // The first script printed nothing, so this message is the whole output so far.
  EXPECT_EQ(out.str(), "expect failed: Shown/Hidden is not active\n");
  // An object without a text is a command error, 2, and not a failed expectation, 1: there is
  // nothing to compare.
  EXPECT_EQ(run("expect-text Shown anything"), 2) << "no text there";
}

TEST_F(ConsoleTest, TextsListsWhatIsShownBelowAnObjectInOrder) {
  GameObject* board = make("Board");
  // Returns the new object so that the caller can hang others below it or hide it.
  auto caption = [&](const char* name, GameObject* parent, const char* text) {
    GameObject* o = make(name, parent);
    o->add_component<ConsoleCaption>()->text = text;
    return o;
  };
  GameObject* row = caption("Row", board, "1");
  caption("Name", row, "Ann");
  caption("Row", board, "2");
  caption("Gone", board, "hidden")->set_active(false);
  EXPECT_EQ(run("texts Board\nexpect-text Board/Row/Name Ann"), 0);
  // The listing goes depth first: a row, then what is below it, then the next row. Paths are
  // relative to Board, two objects of one name both appear, and the inactive "Gone" is left out.
  EXPECT_EQ(out.str(), "Row: 1\nRow/Name: Ann\nRow: 2\n");
  EXPECT_EQ(run("texts Nowhere"), 2);
}

TEST_F(ConsoleTest, WaitActiveRunsFramesUntilTheObjectIsShownOrHidden) {
  GameObject* panel = make("Panel");
  destroy(panel, 0.1f);
  // Panel is shown at the start, so a wait of 0 s already succeeds. The second wait runs frames
  // until the delayed destroy takes effect at about 0.1 s, long before its 5 s are up.
  EXPECT_EQ(run("wait-active Panel true 0\nwait-active Panel false 5\necho gone"), 0);
  EXPECT_EQ(out.str(), "gone\n") << "a destroyed object counts as hidden";
  // Running out of time counts as a failed expectation, 1, whereas "maybe" below is neither true
  // nor false and makes the command itself invalid, 2.
  EXPECT_EQ(run("wait-active Panel true 0.05"), 1);
  EXPECT_EQ(out.str(), "gone\nexpect failed: Panel is not active after 0.05 s\n");
  EXPECT_EQ(run("wait-active Panel maybe 1"), 2);
}

TEST_F(ConsoleTest, AWaitOnTheVirtualClockCountsItsSecondsHoweverSlowTheFrames) {
  // Half a second is 30 frames of 1/60 s, though each takes 40 ms of wall time: the wall's
  // half second would have ended it after 13.
  make("Slow")->add_component<SlowFrame>();
  const auto before = eng().clock().frame_count();
  // No object is called Missing, so the wait uses up its whole half second before it fails.
  EXPECT_EQ(run("wait-active Missing true 0.5"), 1);
  const auto frames = eng().clock().frame_count() - before;
  EXPECT_GE(frames, 30u);
  EXPECT_LE(frames, 31u) << "one more at most, for the rounding of the sum of the steps";
}

TEST_F(ConsoleTest, FailedExpectationPrintsAndExitsOne) {
  make("A")->add_component<core_test::Recorder>();
  EXPECT_EQ(run("expect A Recorder.counter == 3\necho never"), 1);
  // rfind with position 0 can match only at the very start, which makes it a test for a prefix.
  EXPECT_EQ(out.str().rfind("expect failed:", 0), 0u) << out.str();
  EXPECT_EQ(out.str().find("never"), std::string::npos);
}

TEST_F(ConsoleTest, BadCommandsExitTwoNamingFileAndLine) {
  make("A")->add_component<core_test::Recorder>();
  // Pairs a faulty line with a part of the error it must log. Several rows probe numbers that
  // parse but cannot be used: 1e39, for one, fits a double but is beyond the largest float, about
  // 3.4e38.
  const std::pair<const char*, const char*> cases[] = {
      {"frobnicate", "unknown command"},
      {"get Nobody Recorder.counter", "no object \"Nobody\""},
      {"get A Missing.counter", "has no component Missing"},
      {"call A Recorder.Nope", "has no operation"},
      {"call A Recorder.Add lots", "is not a int"},
      {"run soon", "is not a number of seconds"},
      {"key Hyperspace", "unknown key"},
      {"expect A Recorder.counter ~ 3", "unknown comparison"},
      {"echo \"unterminated", "unterminated quote"},
      {"pref set K float 1.5", "pref set KEY int|string VALUE"},
      // Words that would never end, or make no sense to the game.
      {"run 1e12", "is not a number of seconds from 0 to 3600"},
      {"run inf", "is not a number of seconds"},
      {"frames 2147483647", "is not a number of frames from 0 to 216000"},
      {"step 1e-300", "is not a step from 0.0001 to 1 seconds"},
      {"step 0", "is not a step"},
      {"step 60", "is not a step"},
      {"axis Sideways 1", "unknown axis \"Sideways\""},
      {"axis Horizontal nan", "is not a number"},
      {"quit 256", "is not an exit code from 0 to 255"},
      {"quit -1", "is not an exit code"},
      {"set A Recorder.speed nan", "set Recorder.speed failed"},
      {"set A Recorder.speed 1e39", "set Recorder.speed failed"},
      {"set A Recorder.target \"(0, inf, 0)\"", "set Recorder.target failed"},
  };
  for (auto [line, message] : cases) {
    // The cases share one console and one log, so both are emptied first; otherwise an earlier
    // error could satisfy a later check.
    log.clear();
    out.str("");
    EXPECT_EQ(run(std::string("echo first\n") + line + "\necho after"), 2) << line;
    EXPECT_TRUE(log.has_error_containing(std::string("test.txt:2: "))) << line;
    EXPECT_TRUE(log.has_error_containing(message)) << line << " -> " << (log.errors().empty() ? "" : log.errors().back());
    EXPECT_EQ(out.str(), "first\n") << line;
  }
}

// A run is bounded in frames as well as in seconds: at the smallest step an hour would be
// 36 million frames.
TEST_F(ConsoleTest, RunAtATinyStepIsRefusedBeyondTheFrameLimit) {
  // The count is worked out before the first frame: 3600 / 0.0001 is 36 million, above the limit
  // of 216000, so the command is refused as a whole.
  EXPECT_EQ(run("step 0.0001\nrun 3600\necho after"), 2);
  EXPECT_TRUE(log.has_error_containing("test.txt:2: 3600 s at a step of 0.0001 s is 36000000 frames; a command runs at "
                                       "most 216000"))
      << (log.errors().empty() ? "" : log.errors().back());
  EXPECT_EQ(out.str(), "");
  log.clear();
  // Read after the refused run, so the difference below covers the second script alone.
  const double before = eng().clock().unscaled_time();
  // Both runs stay within the limit: 0.5 / 0.0001 is 5000 frames and 3600 / 1 is 3600. Together
  // they advance the clock by 3600.5 s, give or take the rounding of the summed steps.
  EXPECT_EQ(run("step 0.0001\nrun 0.5\nstep 1\nrun 3600"), 0) << (log.errors().empty() ? "" : log.errors().back());
  EXPECT_NEAR(eng().clock().unscaled_time() - before, 3600.5, 1e-3);
}

TEST_F(ConsoleTest, ALineBeyondTheLimitEndsTheScript) {
  EXPECT_EQ(run("echo first\n" + std::string(Console::kMaxLineBytes, '#') + "\necho second\n" +
                std::string(Console::kMaxLineBytes + 1, 'x') + "\necho never"),
            2);
  EXPECT_EQ(out.str(), "first\nsecond\n");
  EXPECT_TRUE(log.has_error_containing("test.txt:4: a line longer than 65536 bytes"));
}

TEST_F(ConsoleTest, ScriptStartingWithAByteOrderMarkRunsFromItsFirstLine) {
  // The literal is split after the mark because a hex escape takes in all hex digits that follow
  // it, and the e and c of echo are such digits. The carriage returns must be dropped too, or they
  // would end up in the output and in the number given to quit.
  EXPECT_EQ(run("\xEF\xBB\xBF" "echo first\r\nquit 255\r\n"), 255) << out.str();
  EXPECT_EQ(out.str(), "first\n");
  EXPECT_TRUE(log.errors().empty());
}

TEST_F(ConsoleTest, PreferenceCommands) {
  const int rc = run(R"(
    pref set Version int 3
    pref set Username string "Tank 42"
    pref get Version
    pref get Username
    pref get Missing
    expect-pref Version 3
    expect-pref Username "Tank 42"
    expect-pref Missing absent
    pref dump
    pref delete Version
    expect-pref Version absent
    pref save
    pref clear
    pref dump
  )");
  EXPECT_EQ(rc, 0) << out.str();
  // get prints the type before the value and puts strings in quotes. The dump lists Username
  // before Version although it was set later, and the dump after the clear adds nothing.
  EXPECT_EQ(out.str(), "int 3\nstring \"Tank 42\"\nabsent\nUsername string \"Tank 42\"\nVersion int 3\n");
  out.str("");
  EXPECT_EQ(run("pref set Points int 10\nexpect-pref Points 11"), 1);
  EXPECT_EQ(out.str(), "expect failed: pref Points is int 10, expected 11\n");
}

TEST_F(ConsoleTest, ScriptedKeysAndAxesReachTheInput) {
  Input* in = eng().system<Input>();
  // A held key stays down over frames and over separate scripts until it is released. The axis is
  // read after a frame has run with the key down.
  EXPECT_EQ(run("hold Up\nframes 1"), 0);
  EXPECT_EQ(in->get_axis("Vertical"), 1.0f);
  EXPECT_EQ(run("release Up\nhold A\nframes 1"), 0);
  EXPECT_EQ(in->get_axis("Vertical"), 0.0f);
  EXPECT_EQ(in->get_axis("Horizontal"), -1.0f);
  // key is a press for a single frame, unlike hold: the axis is at 1 after this frame and back at
  // 0 after the next without a release.
  EXPECT_EQ(run("key Space\nframes 1"), 0);
  EXPECT_TRUE(in->get_key_down(Key::Space));
  EXPECT_EQ(in->get_axis("shoot"), 1.0f);
  EXPECT_EQ(run("frames 1"), 0);
  EXPECT_EQ(in->get_axis("shoot"), 0.0f) << "a key press lasts one frame";
  EXPECT_EQ(run("axis V 0.5\naxis H -2\nframes 1"), 0);
  EXPECT_EQ(in->get_axis("V"), 0.5f);
  EXPECT_EQ(in->get_axis("H"), -1.0f) << "clamped";
}

// The binary itself: exit codes of scripts and start-up errors.
int run_binary(const std::string& args, std::string* output = nullptr) {
  // Errors are merged into the captured output so that the tests can search both. The shell parses
  // args, so quotes in them work as on a command line.
  const std::string cmd = std::string(IRONCOG_BINARY) + " " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  std::string text;
  char buf[512];
  while (size_t n = fread(buf, 1, sizeof buf, p)) text.append(buf, n);
  // pclose waits for the process to end, and the output has been read to its end by then, so the
  // child cannot stall on a full pipe.
  const int status = pclose(p);
  if (output) *output = text;
  // An end other than a normal exit becomes -1, which matches none of the codes expected below.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ConsoleBinary, ExitCodesOfScriptsAndStartUp) {
  testing_support::TempDir dir;
  const auto profile = (dir.path() / "profile").string();
  const auto ok = dir.write("ok.txt", "scenes\npref set X int 1\nexpect-pref X 1\n");
  const auto failing = dir.write("fail.txt", "expect-pref X 2\n");
  const auto bad = dir.write("bad.txt", "echo one\nnonsense here\n");
  std::string output;
  EXPECT_EQ(run_binary("--headless --profile " + profile + " --exec " + ok.string(), &output), 0) << output;
  EXPECT_NE(output.find("0 "), std::string::npos) << "scenes prints the build list";
  EXPECT_EQ(run_binary("--headless --profile " + profile + " --exec " + failing.string(), &output), 1) << output;
  EXPECT_NE(output.find("expect failed:"), std::string::npos);
  EXPECT_EQ(run_binary("--headless --profile " + profile + " --exec " + bad.string(), &output), 2);
  EXPECT_NE(output.find("bad.txt:2:"), std::string::npos) << output;
  // The script is the one that gave 0 above, so the 2 here and in the next scene check comes from
  // the scene asked for.
  EXPECT_EQ(run_binary("--headless --profile " + profile + " --scene NoSuchScene --exec " + ok.string(), &output), 2);
  EXPECT_NE(output.find("NoSuchScene"), std::string::npos) << output;
  EXPECT_EQ(run_binary("--headless --profile " + profile + " --scene 99 --exec " + ok.string()), 2);
  EXPECT_EQ(run_binary("--bogus-option"), 2);
  EXPECT_EQ(run_binary("--headless --profile " + profile + " --exec " + dir.path().string(), &output), 2);
  EXPECT_NE(output.find("it is a folder"), std::string::npos) << output;
  EXPECT_EQ(run_binary("--headless --profile " + profile + " --exec /dev/zero", &output), 2);  // no end of a line
  EXPECT_NE(output.find("/dev/zero:1: a line longer than 65536 bytes"), std::string::npos) << output;
  EXPECT_EQ(run_binary("--headless --profile \"\" --exec " + ok.string(), &output), 2);
  EXPECT_NE(output.find("--profile needs a folder"), std::string::npos) << output;
  EXPECT_EQ(run_binary("--version", &output), 0);
  EXPECT_EQ(output.rfind("ironcog ", 0), 0u);
  EXPECT_EQ(run_binary("--help", &output), 0);
  EXPECT_NE(output.find("--exec"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "profile" / "log.txt"));
  // The operator's word-filter tool.
  EXPECT_EQ(run_binary("filter \"Tank Ace 99!\"", &output), 0);
  // Spaces become underscores, and the digits and the exclamation mark are dropped. The comparison
  // is exact, so the tool must print nothing else, not even to the error stream.
  EXPECT_EQ(output, "Tank_Ace_\n");
  EXPECT_EQ(run_binary("filter", &output), 2);
}

}  // namespace
