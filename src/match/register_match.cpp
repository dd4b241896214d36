#include "match/register_match.h"

namespace game {

// Each of the match's classes adds its registration here as it is built.
void register_match_classes() {}

}  // namespace game
