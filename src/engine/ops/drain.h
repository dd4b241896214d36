// Who must hear that the server is about to stop. A participant (the connection manager, the
// match) is told once when the drain begins — it tells its clients — and may keep the server
// up until it has finished, within the drain's time limit. Main thread only.
#pragma once

#include <vector>

namespace engine {

class Engine;

class DrainParticipant {
 public:
  virtual ~DrainParticipant() = default;
  // The server stops soon: tell the clients, take no new ones.
  virtual void begin_drain() = 0;
  // True once nothing more needs the server (for example, every client has been let go).
  virtual bool drained() const { return true; }
};

class ServerDrain {
 public:
  // The drain of the server `engine` runs.
  static ServerDrain& of(Engine& engine);

  // A participant registers while it exists (typically from its constructor to its destructor).
  void add(DrainParticipant* participant);
  void remove(DrainParticipant* participant);

  // Tells every participant (once); later calls do nothing.
  void begin();
  bool begun() const { return begun_; }
  // True once every participant has drained.
  bool finished() const;

 private:
  std::vector<DrainParticipant*> participants_;
  bool begun_ = false;
};

}  // namespace engine
