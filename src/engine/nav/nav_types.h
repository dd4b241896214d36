// Value types of the navigation module: path status and obstacle-avoidance quality.
#pragma once

namespace engine {

enum class NavPathStatus {
  Complete = 0,  // the path reaches the destination (or there is no path to follow)
  Partial = 1,   // the destination cannot be reached; the path ends as near to it as it can
  Invalid = 2,   // no path: the agent or its destination has no navigation mesh near it
};

// How hard agents try to steer around each other (cost grows with quality).
enum class ObstacleAvoidance { None = 0, Low = 1, Medium = 2, Good = 3, High = 4 };

}  // namespace engine
