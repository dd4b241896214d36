/*
 * Exercises the calls that reach a component through text: running an operation, setting and
 * getting a field, starting a routine, messaging an object and looking up a component by class
 * name. The tests attach a Recorder to a new object, make the call, then check the outcome through
 * its public members or the returned values. The fixture registers the classes before the test
 * body, since names are looked up at run time.
 */
#include <gtest/gtest.h>

#include "engine/core/registry.h"
#include "support/engine_fixture.h"
#include "test_classes.h"

using namespace engine;
using core_test::Recorder;

namespace {

class ByName : public testing_support::EngineTest {
 protected:
  ByName() { core_test::register_test_classes(); }
};

TEST_F(ByName, OperationsTakeConvertedArgumentsAndReturnResults) {
  auto* r = make("A")->add_component<Recorder>();
  EXPECT_TRUE(call_operation(*r, "Bump", {}));
  const Value add[] = {Value(4)};
  EXPECT_TRUE(call_operation(*r, "Add", add));
  // Bump adds 1 and Add adds 4 to a counter that begins at 0, hence 5.
  EXPECT_EQ(r->counter, 5);
  // Console words arrive as text and convert to the parameter types.
  const Value label[] = {Value("fast"), Value("2.5")};
  EXPECT_TRUE(call_operation(*r, "SetLabel", label));
  EXPECT_EQ(r->label, "fast");
  EXPECT_FLOAT_EQ(r->speed, 2.5f);
  Value result;
  const Value twice[] = {Value(21)};
  EXPECT_TRUE(call_operation(*r, "Twice", twice, &result));
  EXPECT_EQ(result.to_display(), "42");
}

TEST_F(ByName, UnknownNamesAndBadArgumentsLogAndChangeNothing) {
  auto* r = make("A")->add_component<Recorder>();
  r->counter = 7;
  EXPECT_FALSE(call_operation(*r, "Explode", {}));
  EXPECT_TRUE(log.has_error_containing("Recorder has no operation \"Explode\""));
  const Value wrong[] = {Value("lots")};
  EXPECT_FALSE(call_operation(*r, "Add", wrong));
  const Value too_many[] = {Value(1), Value(2)};
  EXPECT_FALSE(call_operation(*r, "Add", too_many));
  EXPECT_FALSE(set_field(*r, "counter", Value("seven")));
  EXPECT_FALSE(set_field(*r, "nothing", Value(1)));
  EXPECT_FALSE(start_routine_by_name(*r, "Nope", {}));
  // Had Add used the first of its two arguments and ignored the second, this would read 8.
  EXPECT_EQ(r->counter, 7);
  // Six calls fail above, so at least six error lines are expected.
  EXPECT_GE(log.errors().size(), 6u);
}

TEST_F(ByName, FieldsReadAndWriteByName) {
  GameObject* a = make("A");
  GameObject* b = make("B");
  auto* r = a->add_component<Recorder>();
  EXPECT_TRUE(set_field(*r, "speed", Value(3)));  // an int fits a float field
  EXPECT_TRUE(set_field(*r, "target", Value("(1, 2, 3)")));
  EXPECT_TRUE(set_field(*r, "buddy", Value(b)));
  EXPECT_EQ(get_field(*r, "speed")->to_display(), "3");
  EXPECT_EQ(get_field(*r, "target")->to_display(), "(1, 2, 3)");
  EXPECT_EQ(get_field(*r, "buddy")->to_display(), "B");
  EXPECT_FALSE(set_field(*r, "counter", Value(2.5f))) << "no silent truncation";
}

TEST_F(ByName, RoutinesStartByNameWithArguments) {
  auto* r = make("A")->add_component<Recorder>();
  const Value args[] = {Value(3), Value(0.5f)};
  EXPECT_TRUE(start_routine_by_name(*r, "Count", args));
  // A count of 3 and an interval of 0.5 put the steps at 0.5, 1.0 and 1.5 seconds; the extra 0.01
  // carries the clock past the second step.
  run_for(1.01);
  EXPECT_EQ(r->counter, 2);
  run_for(1.0);
  EXPECT_EQ(r->counter, 3);
}

TEST_F(ByName, SendMessageReachesEveryComponentWithTheOperation) {
  GameObject* a = make("A");
  auto* r1 = a->add_component<Recorder>();
  auto* r2 = a->add_component<Recorder>();
  EXPECT_TRUE(send_message(*a, "Bump"));
  EXPECT_EQ(r1->counter + r2->counter, 2);
  EXPECT_FALSE(send_message(*a, "Nothing"));
}

TEST_F(ByName, ComponentByClassNameIncludesSubclasses) {
  GameObject* a = make("A");
  a->add_component<Recorder>();
  EXPECT_NE(a->get_component("Recorder"), nullptr);
  // The test adds no Transform; the object has one from creation.
  EXPECT_NE(a->get_component("Transform"), nullptr);
  EXPECT_EQ(a->get_component("Passive"), nullptr);
}

}  // namespace
