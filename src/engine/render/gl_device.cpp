/*
 * Draws FramePackets with OpenGL. draw() sizes the targets, uploads all instances into one buffer,
 * renders each view into the multisampled scene_, resolves that into final_ and puts the overlay
 * on top; present() and read_pixels() then only read final_. Meshes and textures are uploaded on
 * first use, cached, and swept every 120 frames. GL state is global and passes leave some of it
 * changed, so each pass sets what it depends on. The GL context must be current for every call,
 * including destruction.
 */
#include "engine/render/gl_device.h"


#include <algorithm>
#include <cstddef>
#include <cstring>
#include <unordered_map>

#include "engine/log/log.h"
#include "engine/render/frame_builder.h"
#include "engine/render/gl_api.h"
#include "engine/render/gl_shaders.h"
#include "engine/render/overlay.h"
#include "engine/render/window.h"

namespace engine {

namespace {

// Returns 0 and fills `error` when the source does not compile; otherwise the caller owns the
// shader.
GLuint compile(GLenum type, const char* source, std::string& error) {
  GLuint s = glCreateShader(type);
  // GL joins the two strings into one source, so the shared header comes before each shader's own
  // text. The null length array means that both are zero-terminated.
  const char* parts[2] = {shaders::kHeader, source};
  glShaderSource(s, 2, parts, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048];
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    error = std::string("shader: ") + log;
    glDeleteShader(s);
    return 0;
  }
  return s;
}

// Returns 0 with `error` set on failure, after freeing whatever was created up to then.
GLuint link(const char* vs, const char* fs, std::string& error) {
  GLuint v = compile(GL_VERTEX_SHADER, vs, error);
  if (!v) return 0;
  GLuint f = compile(GL_FRAGMENT_SHADER, fs, error);
  if (!f) {
    glDeleteShader(v);
    return 0;
  }
  GLuint p = glCreateProgram();
  glAttachShader(p, v);
  glAttachShader(p, f);
  glLinkProgram(p);
  // The program keeps attached shaders alive, so these calls only mark them to go when the program
  // is deleted.
  glDeleteShader(v);
  glDeleteShader(f);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048];
    glGetProgramInfoLog(p, sizeof log, nullptr, log);
    error = std::string("program: ") + log;
    glDeleteProgram(p);
    return 0;
  }
  return p;
}

// A linked program with its uniform locations looked up once.
struct Program {
  GLuint id = 0;
  std::unordered_map<std::string, GLint> locations;
  // An unknown name yields -1, which is cached as well and which glUniform calls ignore, so a
  // uniform dropped by the shader compiler does no harm. The values go to the program in use, so
  // glUseProgram must come first.
  GLint operator[](const char* name) {
    auto it = locations.find(name);
    if (it != locations.end()) return it->second;
    const GLint loc = glGetUniformLocation(id, name);
    locations.emplace(name, loc);
    return loc;
  }
};

void set_vec3(GLint loc, Vec3 v) { glUniform3f(loc, v.x, v.y, v.z); }
void set_color3(GLint loc, Color c) { glUniform3f(loc, c.r, c.g, c.b); }
// No transpose: Mat4 keeps its elements column by column, as GL expects.
void set_mat4(GLint loc, const Mat4& m) { glUniformMatrix4fv(loc, 1, GL_FALSE, m.m); }

// Plain handles without a destructor, so copying is cheap but whoever erases an entry must delete
// the GL objects first.
struct GpuMesh {
  GLuint vao = 0, vbo = 0;
  GLsizei vertices = 0;
  std::uint32_t unused_sweeps = 0;  // cache sweeps (every 120 frames) since last drawn
};

struct GpuTexture {
  // Weak, so the cache does not keep images alive and can tell when one has been freed.
  std::weak_ptr<const OverlayImage> image;
  GLuint id = 0;
  // The image state last uploaded. A new entry has size 0 and so differs from any valid image,
  // which forces the first upload even at revision 0.
  std::uint64_t revision = 0;
  int width = 0, height = 0;
  bool alpha_only = false;
};

// A colour target and its depth, multisampled or not.
struct Target {
  GLuint fbo = 0, color_rb = 0, depth_rb = 0, color_tex = 0;
  // The -1 matches no real sample count, so an unused target counts as out of date.
  int width = 0, height = 0, samples = -1;
};

// Owns every GL object it creates. scene_ is where cameras draw, final_ holds the last finished
// frame, and both are rebuilt only when the frame size changes or, for scene_, the sample count.
class GlDevice final : public RenderDevice {
 public:
  explicit GlDevice(Window& window) : window_(window) {}
  ~GlDevice() override;
  bool init(std::string& error);

  void draw(const FramePacket& frame) override;
  void present() override;
  void set_vsync(int count) override { window_.set_vsync(count); }
  bool read_pixels(int& width, int& height, std::vector<std::uint8_t>& rgba) override;
  int max_samples() const override { return max_samples_; }

 private:
  void ensure_targets(int width, int height, int samples);
  void release_target(Target& t);
  GpuMesh& mesh(const Mesh& m);
  GLuint texture(const std::shared_ptr<const OverlayImage>& image);
  void bind_instances(GpuMesh& gm, std::uint32_t first);
  void draw_batches(const std::vector<DrawBatch>& batches);
  void draw_blended(const ViewPacket& v);
  void draw_shadows(const ViewPacket& view);
  void draw_sky(const ViewPacket& view);
  void draw_view(const ViewPacket& view);
  void draw_texts(const ViewPacket& view);
  void draw_blur(const ViewPacket& view);
  void draw_overlay(const OverlayQueue& overlay);
  void sweep_caches();

  // Not owned; the window must outlive the device.
  Window& window_;
  Program lit_, depth_, sky_, copy_, blur_, text_, overlay_;
  // Core OpenGL refuses to draw without a vertex array, even when a full-screen triangle reads no
  // attributes.
  GLuint empty_vao_ = 0;
  GLuint instance_vbo_ = 0;
  // Allocated size in bytes; it grows but does not shrink.
  std::size_t instance_capacity_ = 0;
  GLuint text_vao_ = 0, text_vbo_ = 0;
  GLuint overlay_vao_ = 0, overlay_vbo_ = 0;
  GLuint shadow_fbo_ = 0, shadow_tex_ = 0;
  // Used in place of a missing or incomplete image.
  GLuint white_tex_ = 0;
  Target scene_, final_;
  // Two half-size images that the blur passes read and write in turn.
  GLuint blur_fbo_[2] = {0, 0}, blur_tex_[2] = {0, 0};
  int blur_w_ = 0, blur_h_ = 0;
  std::unordered_map<std::uint64_t, GpuMesh> meshes_;
  // Keyed by address, which can be reused after an image is freed; texture() checks the weak
  // pointer to catch that.
  std::unordered_map<const OverlayImage*, GpuTexture> textures_;
  int max_samples_ = 0;
  // Decides where instance attributes are pointed: once when a mesh is uploaded, or again for each
  // batch.
  bool base_instance_ = false;
  std::uint64_t frame_ = 0;
  bool has_frame_ = false;
};

// May stop halfway. The destructor copes with that, because GL ignores deletion of the name 0.
bool GlDevice::init(std::string& error) {
  struct {
    Program* program;
    const char* vs;
    const char* fs;
  } programs[] = {
      {&lit_, shaders::kLitVertex, shaders::kLitFragment},
      {&depth_, shaders::kDepthVertex, shaders::kDepthFragment},
      {&sky_, shaders::kFullscreenVertex, shaders::kSkyFragment},
      {&copy_, shaders::kFullscreenVertex, shaders::kCopyFragment},
      {&blur_, shaders::kFullscreenVertex, shaders::kBlurFragment},
      {&text_, shaders::kTextVertex, shaders::kTextFragment},
      {&overlay_, shaders::kOverlayVertex, shaders::kOverlayFragment},
  };
  for (auto& p : programs) {
    p.program->id = link(p.vs, p.fs, error);
    if (!p.program->id) return false;
  }
  GLint samples = 0;
  glGetIntegerv(GL_MAX_SAMPLES, &samples);
  max_samples_ = samples;
  // Must be known before the first mesh is uploaded, since mesh() builds the vertex array to suit
  // it.
  base_instance_ = gl::has_base_instance();

  glGenVertexArrays(1, &empty_vao_);
  glGenBuffers(1, &instance_vbo_);

  glGenVertexArrays(1, &text_vao_);
  glGenBuffers(1, &text_vbo_);
  glBindVertexArray(text_vao_);
  // glVertexAttribPointer records the buffer bound at that moment, so the buffer has to be bound
  // before the attributes are described.
  glBindBuffer(GL_ARRAY_BUFFER, text_vbo_);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(TextVertex), reinterpret_cast<void*>(offsetof(TextVertex, offset)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(TextVertex), reinterpret_cast<void*>(offsetof(TextVertex, uv)));

  glGenVertexArrays(1, &overlay_vao_);
  glGenBuffers(1, &overlay_vbo_);
  glBindVertexArray(overlay_vao_);
  glBindBuffer(GL_ARRAY_BUFFER, overlay_vbo_);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(OverlayVertex), reinterpret_cast<void*>(offsetof(OverlayVertex, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(OverlayVertex), reinterpret_cast<void*>(offsetof(OverlayVertex, uv)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(OverlayVertex), reinterpret_cast<void*>(offsetof(OverlayVertex, color)));
  // Unbound so that later attribute calls cannot alter the overlay's vertex array.
  glBindVertexArray(0);

  // The shadow atlas: one depth texture with hardware comparison (free 2x2 filtering).
  glGenTextures(1, &shadow_tex_);
  glBindTexture(GL_TEXTURE_2D, shadow_tex_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, kShadowAtlasSize, kShadowAtlasSize, 0, GL_DEPTH_COMPONENT,
               GL_UNSIGNED_INT, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // Sampling now returns the result of comparing a reference depth with the stored one, instead of
  // the depth itself.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  glGenFramebuffers(1, &shadow_fbo_);
  glBindFramebuffer(GL_FRAMEBUFFER, shadow_fbo_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadow_tex_, 0);
  // With no colour attachment, drawing and reading colour must both be switched off, or desktop
  // OpenGL may call the framebuffer incomplete.
  const GLenum no_colour = GL_NONE;
  glDrawBuffers(1, &no_colour);
  glReadBuffer(GL_NONE);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    error = "the shadow map cannot be drawn to";
    return false;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);

  const std::uint8_t white[4] = {255, 255, 255, 255};
  glGenTextures(1, &white_tex_);
  glBindTexture(GL_TEXTURE_2D, white_tex_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  // The default minifying filter expects mipmaps; without this the texture would be incomplete and
  // sample as black.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

  glFrontFace(GL_CW);  // the game's left-handed meshes are clockwise seen from the front
  glCullFace(GL_BACK);
  return true;
}

// Names that were never created are still 0 and are skipped by GL, so this also cleans up after a
// failed init().
GlDevice::~GlDevice() {
  for (auto& [id, m] : meshes_) {
    glDeleteBuffers(1, &m.vbo);
    glDeleteVertexArrays(1, &m.vao);
  }
  for (auto& [p, t] : textures_) glDeleteTextures(1, &t.id);
  release_target(scene_);
  release_target(final_);
  glDeleteFramebuffers(2, blur_fbo_);
  glDeleteTextures(2, blur_tex_);
  glDeleteFramebuffers(1, &shadow_fbo_);
  glDeleteTextures(1, &shadow_tex_);
  glDeleteTextures(1, &white_tex_);
  glDeleteBuffers(1, &instance_vbo_);
  glDeleteBuffers(1, &text_vbo_);
  glDeleteBuffers(1, &overlay_vbo_);
  GLuint vaos[3] = {empty_vao_, text_vao_, overlay_vao_};
  glDeleteVertexArrays(3, vaos);
  for (Program* p : {&lit_, &depth_, &sky_, &copy_, &blur_, &text_, &overlay_}) glDeleteProgram(p->id);
}

// Resetting to a fresh Target zeroes the names, so releasing twice is harmless, and makes
// ensure_targets() see the target as outdated.
void GlDevice::release_target(Target& t) {
  glDeleteFramebuffers(1, &t.fbo);
  glDeleteRenderbuffers(1, &t.color_rb);
  glDeleteRenderbuffers(1, &t.depth_rb);
  glDeleteTextures(1, &t.color_tex);
  t = Target{};
}

// Called every frame, but it rebuilds only what no longer matches.
void GlDevice::ensure_targets(int width, int height, int samples) {
  if (scene_.width != width || scene_.height != height || scene_.samples != samples) {
    release_target(scene_);
    // Recorded before the completeness check, so a target that cannot be completed is reported
    // once rather than every frame.
    scene_.width = width;
    scene_.height = height;
    scene_.samples = samples;
    glGenFramebuffers(1, &scene_.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, scene_.fbo);
    // Renderbuffers suffice because scene_ is only drawn to and blitted from, never sampled.
    glGenRenderbuffers(1, &scene_.color_rb);
    glBindRenderbuffer(GL_RENDERBUFFER, scene_.color_rb);
    // With 0 samples this makes an ordinary single-sampled buffer, so one path serves both cases.
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, scene_.color_rb);
    glGenRenderbuffers(1, &scene_.depth_rb);
    glBindRenderbuffer(GL_RENDERBUFFER, scene_.depth_rb);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, scene_.depth_rb);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
      log_error("The frame target (" + std::to_string(width) + "x" + std::to_string(height) + ", " +
                std::to_string(samples) + " samples) is incomplete");
  }
  // Compared without the sample count: changing the MSAA setting leaves this target alone.
  if (final_.width != width || final_.height != height) {
    release_target(final_);
    final_.width = width;
    final_.height = height;
    final_.samples = 0;
    glGenFramebuffers(1, &final_.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, final_.fbo);
    // A texture, because the blur samples it. Its size and format equal those of scene_, so a
    // multisampled blit can resolve straight into it.
    glGenTextures(1, &final_.color_tex);
    glBindTexture(GL_TEXTURE_2D, final_.color_tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, final_.color_tex, 0);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Uploads once per mesh id; vertices changed later under the same id are not sent again while the
// entry lives. The returned reference survives other insertions, but not the sweep that erases its
// entry.
GpuMesh& GlDevice::mesh(const Mesh& m) {
  auto it = meshes_.find(m.id());
  if (it != meshes_.end()) {
    // Being drawn restarts the countdown in sweep_caches().
    it->second.unused_sweeps = 0;
    return it->second;
  }
  GpuMesh g;
  glGenVertexArrays(1, &g.vao);
  glGenBuffers(1, &g.vbo);
  glBindVertexArray(g.vao);
  glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(m.vertices().size() * sizeof(MeshVertex)), m.vertices().data(), GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), reinterpret_cast<void*>(offsetof(MeshVertex, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), reinterpret_cast<void*>(offsetof(MeshVertex, normal)));
  glEnableVertexAttribArray(2);
  // Normalised, so a byte of 255 arrives in the shader as 1.0.
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(MeshVertex), reinterpret_cast<void*>(offsetof(MeshVertex, color)));
  // Locations 3 to 6 take the four columns of the model matrix, 7 the tint and 8 the params. A
  // divisor of 1 advances them once per instance rather than once per vertex.
  for (GLuint loc = 3; loc <= 8; ++loc) {
    glEnableVertexAttribArray(loc);
    glVertexAttribDivisor(loc, 1);
  }
  g.vertices = GLsizei(m.vertices().size());
  // Enough for the mesh's lifetime, since draw() replaces the storage of instance_vbo_ but keeps
  // its name, and the vertex array refers to the name.
  if (base_instance_) bind_instances(g, 0);
  glBindVertexArray(0);
  return meshes_.emplace(m.id(), g).first->second;
}

// Points the per-instance attributes of a mesh's vertex array at instance `first`.
void GlDevice::bind_instances(GpuMesh&, std::uint32_t first) {
  // The mesh's vertex array must already be bound, as the pointers below are recorded in it.
  glBindBuffer(GL_ARRAY_BUFFER, instance_vbo_);
  const std::size_t base = std::size_t(first) * sizeof(FrameInstance);
  // A mat4 attribute takes four locations of one column each; a column is four floats, hence 16
  // bytes apart.
  for (GLuint c = 0; c < 4; ++c)
    glVertexAttribPointer(3 + c, 4, GL_FLOAT, GL_FALSE, sizeof(FrameInstance),
                          reinterpret_cast<void*>(base + offsetof(FrameInstance, model) + c * 16));
  glVertexAttribPointer(7, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(FrameInstance),
                        reinterpret_cast<void*>(base + offsetof(FrameInstance, tint)));
  // The bytes written by params_of(): on little-endian machines the first component is the
  // emission and the second the shadow flag as 0 or 1.
  glVertexAttribPointer(8, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(FrameInstance),
                        reinterpret_cast<void*>(base + offsetof(FrameInstance, params)));
}

// Serves the shadow, solid and see-through passes alike: the caller has already chosen the
// program, its uniforms and the depth and blend state.
void GlDevice::draw_batches(const std::vector<DrawBatch>& batches) {
  for (const DrawBatch& b : batches) {
    GpuMesh& g = mesh(*b.mesh);
    glBindVertexArray(g.vao);
    if (base_instance_) {
      // Starting at b.first in the shared buffer needs no change to the vertex array.
      gl::draw_arrays_instanced_from(g.vertices, GLsizei(b.count), b.first);
    } else {
      // Without a base instance a draw starts at instance 0, so the attributes are moved to the
      // batch's first instance instead.
      bind_instances(g, b.first);
      glDrawArraysInstanced(GL_TRIANGLES, 0, g.vertices, GLsizei(b.count));
    }
  }
  glBindVertexArray(0);
}

// Gives the texture for an image, uploading it when needed. Unless it returns the white texture it
// also binds to the active unit, so callers must select their unit before calling.
GLuint GlDevice::texture(const std::shared_ptr<const OverlayImage>& image) {
  if (!image || image->width <= 0 || image->height <= 0) return white_tex_;
  // One channel needs both the flag and exactly one byte per pixel. A flagged 64x64 image with
  // 4096 bytes is read as one channel, while 16384 bytes are read as RGBA.
  const std::size_t channels = image->alpha_only && image->rgba.size() == std::size_t(image->width) * image->height ? 1 : 4;
  // Too little data would make GL read past the end of the vector.
  if (image->rgba.size() < std::size_t(image->width) * image->height * channels) return white_tex_;
  // Creates an empty entry for a new address; its empty weak pointer then fails the next test and
  // the entry is filled.
  GpuTexture& t = textures_[image.get()];
  if (t.image.lock() != image) {
    // A new image (or a new one at the address of a freed one).
    if (t.id) glDeleteTextures(1, &t.id);
    t = GpuTexture{};
    t.image = image;
  }
  if (!t.id) {
    glGenTextures(1, &t.id);
    glBindTexture(GL_TEXTURE_2D, t.id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  glBindTexture(GL_TEXTURE_2D, t.id);
  // A higher or lower revision counts alike: any difference uploads the whole image again.
  if (t.revision != image->revision || t.width != image->width || t.height != image->height) {
    // GL assumes rows padded to four bytes. A one-channel image 5 pixels wide would be read at 8
    // bytes per row and come out skewed, so padding is turned off here and restored afterwards.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (channels == 1)
      glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, image->width, image->height, 0, GL_RED, GL_UNSIGNED_BYTE, image->rgba.data());
    else
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image->width, image->height, 0, GL_RGBA, GL_UNSIGNED_BYTE, image->rgba.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    t.revision = image->revision;
    t.width = image->width;
    t.height = image->height;
    t.alpha_only = channels == 1;
  }
  return t.id;
}

// The atlas is shared by all cameras and cleared here, so a view's shadows must be drawn
// immediately before the view itself. Leaves the shadow framebuffer and a tile viewport set;
// draw_view() replaces both.
void GlDevice::draw_shadows(const ViewPacket& v) {
  glBindFramebuffer(GL_FRAMEBUFFER, shadow_fbo_);
  // A scissor left on would limit the clear to part of the atlas.
  glDisable(GL_SCISSOR_TEST);
  glViewport(0, 0, kShadowAtlasSize, kShadowAtlasSize);
  // glClear writes depth only while the depth mask is on.
  glDepthMask(GL_TRUE);
  glClear(GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  // Casters between the light and the slice are flattened onto the near plane instead of cut
  // off (OpenGL ES has no depth clamp: its depth shader flattens them itself).
  gl::set_depth_clamp(true);
  glEnable(GL_POLYGON_OFFSET_FILL);
  // Pushes the stored depth slightly away from the light, so lit surfaces do not shadow themselves
  // in speckles.
  glPolygonOffset(1.5f, 3.0f);
  glDisable(GL_CULL_FACE);  // open shapes (terrain edges, thin plates) must cast too
  glUseProgram(depth_.id);
  const int tile = v.cascade_count == 1 ? kShadowAtlasSize : kShadowAtlasSize / 2;
  for (int c = 0; c < v.cascade_count; ++c) {
    // Tiles fill the atlas row by row: with a tile of 1024, cascade 1 starts at (1024, 0), cascade
    // 2 at (0, 1024) and cascade 3 at (1024, 1024). The matrices in draw_view() assume the same
    // places.
    glViewport((c % 2) * tile, (c / 2) * tile, tile, tile);
    set_mat4(depth_["u_view_proj"], v.cascades[c].view_proj);
    draw_batches(v.cascades[c].casters);
  }
  glDisable(GL_POLYGON_OFFSET_FILL);
  // Left on, clamping would also stop the camera's near and far planes from cutting geometry.
  gl::set_depth_clamp(false);
}

void GlDevice::draw_sky(const ViewPacket& v) {
  glUseProgram(sky_.id);
  // Lets the shader go back from a screen position to a direction in the world.
  set_mat4(sky_["u_inv_view_proj"], v.view_proj.inverse());
  set_vec3(sky_["u_eye"], v.eye);
  set_color3(sky_["u_sky"], v.sky);
  set_color3(sky_["u_horizon"], v.horizon);
  set_color3(sky_["u_ground"], v.ground);
  set_vec3(sky_["u_sun_dir"], v.has_main_light ? v.main_light_direction : Vec3::down());
  // Without a sun the colour is black, so the direction passed with it has no effect.
  set_vec3(sky_["u_sun_color"], v.has_main_light ? v.main_light_color : Vec3::zero());
  glUniform1f(sky_["u_ground_mix"], v.fog ? 0.0f : 1.0f);
  glEnable(GL_DEPTH_TEST);
  // The sky lies at the far plane, where its depth equals the cleared value; GL_LESS would reject
  // it everywhere.
  glDepthFunc(GL_LEQUAL);
  glDisable(GL_CULL_FACE);  // the covering triangle winds the other way
  glDepthMask(GL_FALSE);
  glBindVertexArray(empty_vao_);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  // Restored because the next view's depth clear depends on the mask.
  glDepthMask(GL_TRUE);
  glDepthFunc(GL_LESS);
  glEnable(GL_CULL_FACE);
}

// Draws one camera into scene_ over what earlier cameras left there. Solid objects come first,
// then the sky, see-through batches and texts, each relying on the depth written by the solids;
// the blur comes last and so softens all of them.
void GlDevice::draw_view(const ViewPacket& v) {
  if (v.cascade_count > 0) draw_shadows(v);
  // Bound after the shadows, which switch to their own framebuffer.
  glBindFramebuffer(GL_FRAMEBUFFER, scene_.fbo);
  glViewport(v.x, v.y, v.width, v.height);
  // The viewport does not limit glClear, but the scissor does; without it a small camera would
  // wipe the whole target.
  glScissor(v.x, v.y, v.width, v.height);
  glEnable(GL_SCISSOR_TEST);
  glDepthMask(GL_TRUE);
  switch (v.clear) {
    case CameraClear::Sky: glClear(GL_DEPTH_BUFFER_BIT); break;  // the sky fills in after the meshes
    case CameraClear::SolidColor:
      glClearColor(v.background.r, v.background.g, v.background.b, v.background.a);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      break;
    // Keeps the colours of earlier cameras but forgets their depth, so this camera draws over
    // them.
    case CameraClear::DepthOnly: glClear(GL_DEPTH_BUFFER_BIT); break;
    case CameraClear::Nothing: break;
  }

  // Set again for each view, as texts leave culling off and the blur leaves the depth test off.
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glEnable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  glUseProgram(lit_.id);
  set_mat4(lit_["u_view_proj"], v.view_proj);
  set_vec3(lit_["u_eye"], v.eye);
  set_vec3(lit_["u_cam_forward"], v.forward);
  set_vec3(lit_["u_main_dir"], v.has_main_light ? v.main_light_direction : Vec3::down());
  set_vec3(lit_["u_main_color"], v.has_main_light ? v.main_light_color : Vec3::zero());
  set_color3(lit_["u_ambient_sky"], v.ambient_sky);
  set_color3(lit_["u_ambient_ground"], v.ambient_ground);
  // Fog fades into the horizon colour, so distant ground meets the sky without an edge.
  set_color3(lit_["u_fog_color"], v.horizon);
  glUniform3f(lit_["u_fog"], v.fog_start, v.fog_end, v.fog ? 1.0f : 0.0f);

  glUniform1i(lit_["u_cascade_count"], v.cascade_count);
  if (v.cascade_count > 0) {
    Mat4 mats[kMaxCascades];
    float far[4] = {0, 0, 0, 0}, texel[4] = {0, 0, 0, 0};
    for (int c = 0; c < v.cascade_count; ++c) {
      // From clip space into the cascade's tile of the atlas, depth into 0..1.
      const float size = v.cascade_count == 1 ? 1.0f : 0.5f;
      const float ox = v.cascade_count == 1 ? 0.0f : float(c % 2) * 0.5f;
      const float oy = v.cascade_count == 1 ? 0.0f : float(c / 2) * 0.5f;
      // Scales and shifts -1..1 into the tile. For cascade 3, x becomes 0.25 * x + 0.75, which
      // runs from 0.5 to 1. Only these cells are set, so the rest relies on a new Mat4 being the
      // identity.
      Mat4 bias;
      bias.at(0, 0) = 0.5f * size;
      bias.at(0, 3) = 0.5f * size + ox;
      bias.at(1, 1) = 0.5f * size;
      bias.at(1, 3) = 0.5f * size + oy;
      bias.at(2, 2) = 0.5f;
      bias.at(2, 3) = 0.5f;
      mats[c] = bias * v.cascades[c].view_proj;
      far[c] = v.cascades[c].split_far;
      texel[c] = v.cascades[c].texel_world;
    }
    // Uploads all matrices from the first one's address, which requires Mat4 to hold its 16 floats
    // and nothing else.
    glUniformMatrix4fv(lit_["u_shadow_mats[0]"], v.cascade_count, GL_FALSE, mats[0].m);
    glUniform4fv(lit_["u_cascade_far"], 1, far);
    glUniform4fv(lit_["u_shadow_texel"], 1, texel);
    glUniform1f(lit_["u_shadow_distance"], v.shadow_distance);
    glUniform1f(lit_["u_atlas_texel"], 1.0f / float(kShadowAtlasSize));
  }
  glActiveTexture(GL_TEXTURE0);
  // Bound even when the view has no cascades, so the shader's shadow sampler does not find some
  // other texture on unit 0.
  glBindTexture(GL_TEXTURE_2D, shadow_tex_);
  glUniform1i(lit_["u_shadow_map"], 0);

  auto upload_lights = [&](const std::vector<PointLightData>& lights, const char* count, const char* pos,
                           const char* color) {
    // Both light lists pass through arrays sized for the pixel lights, so entries beyond
    // kMaxPixelLights are not uploaded from either list.
    float p[4 * kMaxPixelLights] = {}, c[3 * kMaxPixelLights] = {};
    const int n = int(std::min<std::size_t>(lights.size(), kMaxPixelLights));
    for (int i = 0; i < n; ++i) {
      const auto& l = lights[std::size_t(i)];
      p[i * 4 + 0] = l.position.x;
      p[i * 4 + 1] = l.position.y;
      p[i * 4 + 2] = l.position.z;
      // A range of 0 marks a directional light, whose position is really a direction. Point lights
      // cannot be mistaken for one, as share_lights() gives them a range of at least 0.01.
      p[i * 4 + 3] = l.directional ? 0.0f : l.range;
      c[i * 3 + 0] = l.color.x;
      c[i * 3 + 1] = l.color.y;
      c[i * 3 + 2] = l.color.z;
    }
    glUniform1i(lit_[count], n);
    if (n > 0) {
      glUniform4fv(lit_[pos], n, p);
      glUniform3fv(lit_[color], n, c);
    }
  };
  upload_lights(v.pixel_lights, "u_plight_count", "u_plight_pos[0]", "u_plight_color[0]");
  upload_lights(v.vertex_lights, "u_vlight_count", "u_vlight_pos[0]", "u_vlight_color[0]");

  draw_batches(v.opaque);
  // Drawn last at the far plane, the sky only shades the pixels that nothing covers.
  if (v.clear == CameraClear::Sky) draw_sky(v);
  if (!v.blended.empty()) draw_blended(v);
  draw_texts(v);
  if (v.blur) draw_blur(v);
  glDisable(GL_SCISSOR_TEST);
}

// See-through batches over the finished solid world and sky, already in drawing order:
// they test depth but write none, and keep the target's alpha as it is. A small depth
// offset lets shadows and water lying on the ground win against it.
void GlDevice::draw_blended(const ViewPacket& v) {
  // The sky may have switched programs. Uniforms belong to their program, so those set by
  // draw_view() still hold.
  glUseProgram(lit_.id);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, shadow_tex_);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glEnable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
  glDepthMask(GL_FALSE);
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(-1.0f, -2.0f);
  draw_batches(v.blended);
  glDisable(GL_POLYGON_OFFSET_FILL);
  // Depth writes must be back on before the next clear, and blending off before the next solid
  // pass.
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
}

// Passes the anchor and the camera's right and up vectors, so the text is laid out facing the
// camera. The depth test is still on from the passes before, so solid objects hide text behind
// them.
void GlDevice::draw_texts(const ViewPacket& v) {
  if (v.texts.empty()) return;
  glUseProgram(text_.id);
  set_mat4(text_["u_view_proj"], v.view_proj);
  set_vec3(text_["u_right"], v.right);
  set_vec3(text_["u_up"], v.up);
  set_vec3(text_["u_eye"], v.eye);
  set_color3(text_["u_fog_color"], v.horizon);
  glUniform3f(text_["u_fog"], v.fog_start, v.fog_end, v.fog ? 1.0f : 0.0f);
  // Unit 1, which leaves the shadow map bound on unit 0.
  glUniform1i(text_["u_atlas"], 1);
  glEnable(GL_BLEND);
  // Alpha builds up as coverage: 0.5 drawn over an opaque 1 gives 0.5 + 0.5 * 1 = 1, so the target
  // stays opaque.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glBindVertexArray(text_vao_);
  // Binding the vertex array does not bind its buffer for uploads, so glBufferData needs this as
  // well.
  glBindBuffer(GL_ARRAY_BUFFER, text_vbo_);
  for (const TextDraw& t : v.texts) {
    if (t.triangles.empty()) continue;
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, texture(t.atlas));
    glUniform1i(text_["u_alpha_only"], t.atlas && t.atlas->alpha_only ? 1 : 0);
    set_vec3(text_["u_anchor"], t.anchor);
    glUniform4f(text_["u_color"], t.color.r, t.color.g, t.color.b, t.color.a);
    // Replaces the whole buffer for each text; GL keeps the old contents for draws that still need
    // them.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(t.triangles.size() * sizeof(TextVertex)), t.triangles.data(), GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(t.triangles.size()));
  }
  // Other passes expect unit 0 to be the active one.
  glActiveTexture(GL_TEXTURE0);
  glBindVertexArray(0);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
}

// Blurs through half-size copies of the whole target, then writes back only the camera's
// rectangle. It uses final_ as scratch space, which is fine because draw() overwrites it after the
// last view.
void GlDevice::draw_blur(const ViewPacket& v) {
  const int w = std::max(1, final_.width / 2), h = std::max(1, final_.height / 2);
  // Built on the first blur and again after a size change; deleting the initial zero names does
  // nothing.
  if (blur_w_ != w || blur_h_ != h) {
    glDeleteFramebuffers(2, blur_fbo_);
    glDeleteTextures(2, blur_tex_);
    glGenFramebuffers(2, blur_fbo_);
    glGenTextures(2, blur_tex_);
    for (int i = 0; i < 2; ++i) {
      glBindTexture(GL_TEXTURE_2D, blur_tex_[i]);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      glBindFramebuffer(GL_FRAMEBUFFER, blur_fbo_[i]);
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, blur_tex_[i], 0);
    }
    blur_w_ = w;
    blur_h_ = h;
  }
  // The scissor would crop the blit and the passes to the camera's rectangle.
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  glDepthMask(GL_FALSE);
  // Resolve what the camera drew, then shrink it to half size.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, scene_.fbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, final_.fbo);
  glBlitFramebuffer(0, 0, scene_.width, scene_.height, 0, 0, final_.width, final_.height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindVertexArray(empty_vao_);
  glActiveTexture(GL_TEXTURE0);
  glUseProgram(copy_.id);
  glUniform1i(copy_["u_source"], 0);
  glUniform4f(copy_["u_rect"], 0, 0, 1, 1);
  glBindFramebuffer(GL_FRAMEBUFFER, blur_fbo_[0]);
  glViewport(0, 0, w, h);
  glBindTexture(GL_TEXTURE_2D, final_.color_tex);
  // At exactly half size each sample falls between four source pixels, so linear filtering
  // averages them.
  glDrawArrays(GL_TRIANGLES, 0, 3);
  // Passes back and forth, horizontal then vertical.
  glUseProgram(blur_.id);
  glUniform1i(blur_["u_source"], 0);
  // Scaled by height so the blur looks equally wide at any resolution, and halved for the
  // half-size image: a radius of 4 gives 2 texels at 720 lines and 4 at 1440.
  const float spread = v.blur_radius * float(final_.height) / 720.0f * 0.5f;
  for (int i = 0; i < v.blur_iterations; ++i) {
    // Each round reaches farther: 1, 1.5, then 2 times the spread.
    const float s = spread * (1.0f + 0.5f * float(i));
    // A texture must not be read while it is being drawn to, hence the pair. Each round goes from
    // 0 to 1 and back, so the result is in texture 0 whatever the number of rounds.
    glBindFramebuffer(GL_FRAMEBUFFER, blur_fbo_[1]);
    glBindTexture(GL_TEXTURE_2D, blur_tex_[0]);
    glUniform2f(blur_["u_step"], s / float(w), 0);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindFramebuffer(GL_FRAMEBUFFER, blur_fbo_[0]);
    glBindTexture(GL_TEXTURE_2D, blur_tex_[1]);
    glUniform2f(blur_["u_step"], 0, s / float(h));
    glDrawArrays(GL_TRIANGLES, 0, 3);
  }
  // Back into the camera's rectangle.
  glBindFramebuffer(GL_FRAMEBUFFER, scene_.fbo);
  // The blurred image covers the whole target, so it is drawn at full size to line up, and the
  // scissor keeps other cameras' areas untouched.
  glViewport(0, 0, scene_.width, scene_.height);
  glScissor(v.x, v.y, v.width, v.height);
  glEnable(GL_SCISSOR_TEST);
  glUseProgram(copy_.id);
  glBindTexture(GL_TEXTURE_2D, blur_tex_[0]);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glBindVertexArray(0);
  // Needed by the next clear; draw_view() restores the other switches itself.
  glDepthMask(GL_TRUE);
}

// Draws straight onto final_ after the resolve, so the overlay is neither multisampled nor
// blurred.
void GlDevice::draw_overlay(const OverlayQueue& overlay) {
  if (overlay.batches().empty()) return;
  glBindFramebuffer(GL_FRAMEBUFFER, final_.fbo);
  glViewport(0, 0, final_.width, final_.height);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glUseProgram(overlay_.id);
  glUniform2f(overlay_["u_screen"], float(final_.width), float(final_.height));
  glUniform1i(overlay_["u_image"], 0);
  glActiveTexture(GL_TEXTURE0);
  glBindVertexArray(overlay_vao_);
  glBindBuffer(GL_ARRAY_BUFFER, overlay_vbo_);
  // One upload for the whole queue, then a draw per batch.
  std::size_t total = 0;
  for (const auto& b : overlay.batches()) total += b.triangles.size();
  // Reserves room for all batches without data; the loop then fills it piece by piece.
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(total * sizeof(OverlayVertex)), nullptr, GL_STREAM_DRAW);
  std::size_t offset = 0;
  for (const auto& b : overlay.batches()) {
    if (b.triangles.empty()) continue;
    glBufferSubData(GL_ARRAY_BUFFER, GLintptr(offset * sizeof(OverlayVertex)),
                    GLsizeiptr(b.triangles.size() * sizeof(OverlayVertex)), b.triangles.data());
    int mode = 0;
    if (b.image) {
      glBindTexture(GL_TEXTURE_2D, texture(b.image));
      // 0 is plain colour, 1 an RGBA image and 2 a one-channel image. The size test must stay the
      // same as in texture(), or the shader would read the wrong channels.
      mode = (b.image->alpha_only && b.image->rgba.size() == std::size_t(b.image->width) * b.image->height) ? 2 : 1;
    }
    glUniform1i(overlay_["u_mode"], mode);
    if (b.clip) {
      glEnable(GL_SCISSOR_TEST);
      // The rectangle goes to GL unchanged, and GL counts from the bottom left corner. Negative
      // sizes are an error there, so they become 0 and clip everything.
      glScissor(int(b.clip_rect.x), int(b.clip_rect.y), std::max(0, int(b.clip_rect.width)),
                std::max(0, int(b.clip_rect.height)));
    } else {
      // The batch before may have left its clip on.
      glDisable(GL_SCISSOR_TEST);
    }
    // The offset counts vertices here and is turned into bytes for the upload: after a batch of 6
    // vertices, the next one starts at vertex 6.
    glDrawArrays(GL_TRIANGLES, GLint(offset), GLsizei(b.triangles.size()));
    offset += b.triangles.size();
  }
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
  glBindVertexArray(0);
}

// Runs after all drawing of a frame, when no reference from mesh() or texture() is in use any
// more.
void GlDevice::sweep_caches() {
  for (auto it = textures_.begin(); it != textures_.end();) {
    if (it->second.image.expired()) {
      glDeleteTextures(1, &it->second.id);
      // erase() returns the next entry, so the loop must not advance again.
      it = textures_.erase(it);
    } else {
      ++it;
    }
  }
  // Meshes not drawn for ten seconds or so (destroyed templates, an old scene's terrain) go.
  for (auto it = meshes_.begin(); it != meshes_.end();) {
    // The sixth sweep in a row without a draw removes the mesh, which is 600 to 720 frames after
    // its last use. If it is drawn again later, mesh() simply uploads it anew.
    if (++it->second.unused_sweeps > 5) {
      glDeleteBuffers(1, &it->second.vbo);
      glDeleteVertexArrays(1, &it->second.vao);
      it = meshes_.erase(it);
    } else {
      ++it;
    }
  }
}

// Instances must be uploaded before any view, since every batch indexes into that one buffer.
// Nothing reaches the window until present().
void GlDevice::draw(const FramePacket& frame) {
  ++frame_;
  // GL cannot complete a target of size 0, so an empty frame still gets one pixel.
  const int width = std::max(frame.width, 1), height = std::max(frame.height, 1);
  ensure_targets(width, height, std::min(frame.msaa_samples, max_samples_));

  glBindBuffer(GL_ARRAY_BUFFER, instance_vbo_);
  const std::size_t bytes = frame.instances.size() * sizeof(FrameInstance);
  if (bytes > instance_capacity_) {
    // At least doubles, so slow growth does not reallocate each frame: from 1000 bytes, a need of
    // 1100 gives 2000 and a need of 5000 gives 5000.
    instance_capacity_ = std::max(bytes, instance_capacity_ * 2);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(instance_capacity_), nullptr, GL_STREAM_DRAW);
  } else {
    // Fresh storage of the same size spares a wait for the GPU, which may still be reading the
    // last frame's instances.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(instance_capacity_), nullptr, GL_STREAM_DRAW);  // orphan
  }
  if (bytes) glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes), frame.instances.data());

  // A frame without cameras shows black, as a screen with nothing to look at should.
  glBindFramebuffer(GL_FRAMEBUFFER, scene_.fbo);
  // The scissor and the depth mask both restrict glClear, so they are reset before it.
  glDisable(GL_SCISSOR_TEST);
  glViewport(0, 0, width, height);
  glClearColor(0, 0, 0, 1);
  glDepthMask(GL_TRUE);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // Views come sorted by camera depth, and later ones draw over earlier ones.
  for (const ViewPacket& v : frame.views) draw_view(v);

  glBindFramebuffer(GL_READ_FRAMEBUFFER, scene_.fbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, final_.fbo);
  // Copying from a multisampled source into a single-sampled target is what averages the samples.
  // GL requires equal rectangles for that.
  glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  if (frame.overlay) draw_overlay(*frame.overlay);
  if (frame_ % 120 == 0) sweep_caches();
  has_frame_ = true;
}

// Does nothing before the first draw(). Called again without a new draw, it shows the last frame
// once more.
void GlDevice::present() {
  if (!has_frame_) return;
  int dw = 0, dh = 0;
  window_.drawable_size(dw, dh);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, final_.fbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glDisable(GL_SCISSOR_TEST);
  const bool same = dw == final_.width && dh == final_.height;
  // Stretches the frame when the window's drawable size differs, with linear filtering; at equal
  // size it is an exact copy.
  glBlitFramebuffer(0, 0, final_.width, final_.height, 0, 0, dw, dh, GL_COLOR_BUFFER_BIT, same ? GL_NEAREST : GL_LINEAR);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  window_.swap();
}

// Returns false and leaves the outputs alone until a frame has been drawn. The image includes the
// overlay and has the frame's size, not the window's.
bool GlDevice::read_pixels(int& width, int& height, std::vector<std::uint8_t>& rgba) {
  if (!has_frame_) return false;
  width = final_.width;
  height = final_.height;
  rgba.assign(std::size_t(width) * height * 4, 0);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, final_.fbo);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  // OpenGL reads bottom row first; images are stored from the top.
  const std::size_t row = std::size_t(width) * 4;
  std::vector<std::uint8_t> tmp(row);
  // Swaps rows from both ends towards the middle: with 5 rows, 0 with 4 and 1 with 3, while row 2
  // stays where it is.
  for (int y = 0; y < height / 2; ++y) {
    std::uint8_t* a = rgba.data() + std::size_t(y) * row;
    std::uint8_t* b = rgba.data() + std::size_t(height - 1 - y) * row;
    std::memcpy(tmp.data(), a, row);
    std::memcpy(a, b, row);
    std::memcpy(b, tmp.data(), row);
  }
  for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;  // a screenshot is opaque
  return true;
}

}  // namespace

// Returns null with the reason in `error` when setup fails; the half-built device is destroyed on
// the way out. The window must outlive the device.
std::unique_ptr<RenderDevice> make_gl_device(Window& window, std::string& error) {
  auto device = std::make_unique<GlDevice>(window);
  if (!device->init(error)) return nullptr;
  return device;
}

}  // namespace engine
