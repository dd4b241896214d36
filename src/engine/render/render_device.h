// The graphics backend behind the render system: OpenGL in a window, or the null
// device that draws nothing (and calls nothing).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/render/frame.h"

namespace engine {

class RenderDevice {
 public:
  virtual ~RenderDevice() = default;
  virtual void draw(const FramePacket& frame) = 0;
  virtual void present() = 0;
  virtual void set_vsync(int count) = 0;
  // The last frame (with the overlay), RGBA rows from the top.
  virtual bool read_pixels(int& width, int& height, std::vector<std::uint8_t>& rgba) = 0;
  virtual int max_samples() const = 0;
};

class NullDevice final : public RenderDevice {
 public:
  void draw(const FramePacket&) override {}
  void present() override {}
  void set_vsync(int) override {}
  bool read_pixels(int&, int&, std::vector<std::uint8_t>&) override { return false; }
  int max_samples() const override { return 8; }
};

}  // namespace engine
