#include "engine/ops/drain.h"

#include <algorithm>

#include "engine/core/engine.h"

namespace engine {

ServerDrain& ServerDrain::of(Engine& engine) { return engine.local<ServerDrain>(); }

void ServerDrain::add(DrainParticipant* participant) {
  if (std::find(participants_.begin(), participants_.end(), participant) != participants_.end()) return;
  participants_.push_back(participant);
  if (begun_) participant->begin_drain();  // one that arrives late is told at once
}

void ServerDrain::remove(DrainParticipant* participant) {
  participants_.erase(std::remove(participants_.begin(), participants_.end(), participant), participants_.end());
}

void ServerDrain::begin() {
  if (begun_) return;
  begun_ = true;
  // A participant may unregister another while it is told: walk a copy.
  const auto told = participants_;
  for (DrainParticipant* p : told)
    if (std::find(participants_.begin(), participants_.end(), p) != participants_.end()) p->begin_drain();
}

bool ServerDrain::finished() const {
  return std::all_of(participants_.begin(), participants_.end(), [](const DrainParticipant* p) { return p->drained(); });
}

}  // namespace engine
