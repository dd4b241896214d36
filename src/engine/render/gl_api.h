// The OpenGL entry points the renderer draws with: desktop OpenGL 3.3 core through libepoxy,
// or OpenGL ES 3.0 (WebGL 2 in a browser) from the platform's own headers. What differs
// between the two is decided here, once.
#pragma once

#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#else
#include <epoxy/gl.h>
#endif

namespace engine::gl {

// Whether instanced draws can start at any instance of the bound buffers (OpenGL 4.2 or
// ARB_base_instance); without it the instance attributes are pointed at each batch instead.
inline bool has_base_instance() {
#ifdef __EMSCRIPTEN__
  return false;
#else
  return epoxy_gl_version() >= 42 || epoxy_has_gl_extension("GL_ARB_base_instance");
#endif
}

inline void draw_arrays_instanced_from(GLsizei vertices, GLsizei instances, GLuint first_instance) {
#ifdef __EMSCRIPTEN__
  (void)vertices, (void)instances, (void)first_instance;  // has_base_instance() said no
#else
  glDrawArraysInstancedBaseInstance(GL_TRIANGLES, 0, vertices, instances, first_instance);
#endif
}

// Depth clamping (desktop only: on OpenGL ES the shadow depth shader clamps instead).
inline void set_depth_clamp(bool on) {
#ifdef __EMSCRIPTEN__
  (void)on;
#else
  if (on) glEnable(GL_DEPTH_CLAMP);
  else glDisable(GL_DEPTH_CLAMP);
#endif
}

}  // namespace engine::gl
