/*
 * Holds the GLSL text of each render pass as string constants. None of the stage bodies has a
 * version line, so kHeader must come first in what the compiler gets. A vertex stage hands data to
 * its fragment stage through outputs matched by name and type; the full-screen triangle serves the
 * sky, copy and blur stages alike. The lit, sky and text stages compute in linear light and encode
 * with a power of 1/2.2 as their last step, so copy, blur and overlay take colours as already
 * encoded and apply no curve.
 */
#include "engine/render/gl_shaders.h"

namespace engine::shaders {

#ifdef __EMSCRIPTEN__
// OpenGL ES 3.0 (WebGL 2) asks for the precisions; it has no depth clamp to turn on.
const char* const kHeader =
    "#version 300 es\n"
    "precision highp float;\n"
    "precision highp int;\n"
    "precision highp sampler2DShadow;\n"
    "#define NO_DEPTH_CLAMP 1\n";
#else
// A #version line must precede everything but comments and white space, so this text goes in front
// of each stage. NO_DEPTH_CLAMP stays undefined here, which removes the flattening step from
// kDepthVertex: casters in front of the light's near plane are clipped unless GL_DEPTH_CLAMP is
// enabled for the shadow pass.
const char* const kHeader = "#version 330 core\n";
#endif

// Instanced, flat-shaded, lit: hemisphere ambient, the main sun with cascaded shadows,
// pixel lights in the fragment stage, vertex lights here, fog toward the far plane.
const char* const kLitVertex = R"(layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec4 a_color;
layout(location = 3) in vec4 a_model0;
layout(location = 4) in vec4 a_model1;
layout(location = 5) in vec4 a_model2;
layout(location = 6) in vec4 a_model3;
layout(location = 7) in vec4 a_tint;
layout(location = 8) in vec4 a_params;

uniform mat4 u_view_proj;
uniform int u_vlight_count;
uniform vec4 u_vlight_pos[4];
uniform vec3 u_vlight_color[4];

out vec3 v_world;
flat out vec3 v_normal;
flat out vec3 v_albedo;
flat out vec2 v_params;
out vec3 v_vertex_light;
out float v_alpha;

void main() {
  mat4 model = mat4(a_model0, a_model1, a_model2, a_model3);
  vec4 world = model * vec4(a_position, 1.0);
  mat3 m = mat3(model);
  // The cofactor matrix keeps normals square to the faces under any scale.
  vec3 n = cross(m[1], m[2]) * a_normal.x + cross(m[2], m[0]) * a_normal.y + cross(m[0], m[1]) * a_normal.z;
  if (dot(cross(m[0], m[1]), m[2]) < 0.0) n = -n;
  n = normalize(n);
  v_normal = n;
  v_world = world.xyz;
  v_albedo = pow(a_color.rgb * a_tint.rgb, vec3(2.2));
  v_params = a_params.xy;
  v_alpha = a_color.a * a_tint.a;
  vec3 vl = vec3(0.0);
  for (int i = 0; i < u_vlight_count; ++i) {
    if (u_vlight_pos[i].w > 0.0) {
      vec3 l = u_vlight_pos[i].xyz - world.xyz;
      float d = length(l);
      float k = clamp(1.0 - (d * d) / (u_vlight_pos[i].w * u_vlight_pos[i].w), 0.0, 1.0);
      vl += u_vlight_color[i] * max(dot(n, l / max(d, 1e-4)), 0.0) * k * k;
    } else {
      vl += u_vlight_color[i] * max(dot(n, -u_vlight_pos[i].xyz), 0.0);
    }
  }
  v_vertex_light = vl;
  gl_Position = u_view_proj * world;
}
)";

// The last cascade takes whatever lies past the earlier splits: with three cascades ending at 10,
// 30 and 80, depth 20 picks cascade 1, whose atlas tile starts at (0.5, 0). Shadow matrices must
// map straight into that tile, as there is no divide by w. Clamping to lo and hi stops the four
// taps reading a neighbouring cascade. Shadows fade over the last tenth of the range: at 95 of
// 100, half remains. A light with w above 0 is a point light of that range, at 0.5625 strength
// halfway out; otherwise xyz is its direction of travel. The shoulder turns 1.75 into 0.875.
const char* const kLitFragment = R"(in vec3 v_world;
flat in vec3 v_normal;
flat in vec3 v_albedo;
flat in vec2 v_params;
in vec3 v_vertex_light;
in float v_alpha;

uniform vec3 u_eye;
uniform vec3 u_cam_forward;
uniform vec3 u_main_dir;
uniform vec3 u_main_color;
uniform vec3 u_ambient_sky;
uniform vec3 u_ambient_ground;
uniform vec3 u_fog_color;
uniform vec3 u_fog;  // start, end, on
uniform int u_cascade_count;
uniform mat4 u_shadow_mats[4];
uniform vec4 u_cascade_far;
uniform vec4 u_shadow_texel;  // metres per texel, per cascade
uniform float u_shadow_distance;
uniform float u_atlas_texel;   // 1 / atlas size
uniform sampler2DShadow u_shadow_map;
uniform int u_plight_count;
uniform vec4 u_plight_pos[8];
uniform vec3 u_plight_color[8];

out vec4 o_color;

float shadow_at(vec3 world, vec3 n, float ndl) {
  if (u_cascade_count == 0 || v_params.y < 0.5) return 1.0;
  float depth = dot(world - u_eye, u_cam_forward);
  if (depth > u_shadow_distance) return 1.0;
  int c = 0;
  for (int i = 0; i < 3; ++i)
    if (i < u_cascade_count - 1 && depth > u_cascade_far[i]) c = i + 1;
  // Push the sample point off the surface, more where the light grazes it: no acne.
  vec3 p = world + n * u_shadow_texel[c] * (0.4 + 1.2 * (1.0 - ndl));
  vec3 s = (u_shadow_mats[c] * vec4(p, 1.0)).xyz;
  vec2 tile_min = u_cascade_count == 1 ? vec2(0.0) : vec2(float(c % 2), float(c / 2)) * 0.5;
  vec2 tile_max = tile_min + (u_cascade_count == 1 ? vec2(1.0) : vec2(0.5));
  vec2 lo = tile_min + vec2(u_atlas_texel), hi = tile_max - vec2(u_atlas_texel);
  float t = u_atlas_texel;
  float sum = 0.0;
  sum += texture(u_shadow_map, vec3(clamp(s.xy + vec2(-0.6, -0.6) * t, lo, hi), s.z));
  sum += texture(u_shadow_map, vec3(clamp(s.xy + vec2(0.6, -0.6) * t, lo, hi), s.z));
  sum += texture(u_shadow_map, vec3(clamp(s.xy + vec2(-0.6, 0.6) * t, lo, hi), s.z));
  sum += texture(u_shadow_map, vec3(clamp(s.xy + vec2(0.6, 0.6) * t, lo, hi), s.z));
  float lit = sum * 0.25;
  float fade = clamp((u_shadow_distance - depth) / (0.1 * u_shadow_distance), 0.0, 1.0);
  return mix(1.0, lit, fade);
}

void main() {
  vec3 n = v_normal;
  float ndl = max(dot(n, -u_main_dir), 0.0);
  vec3 light = mix(u_ambient_ground, u_ambient_sky, n.y * 0.5 + 0.5) + v_vertex_light;
  if (ndl > 0.0) light += u_main_color * ndl * shadow_at(v_world, n, ndl);
  for (int i = 0; i < u_plight_count; ++i) {
    if (u_plight_pos[i].w > 0.0) {
      vec3 l = u_plight_pos[i].xyz - v_world;
      float d = length(l);
      float k = clamp(1.0 - (d * d) / (u_plight_pos[i].w * u_plight_pos[i].w), 0.0, 1.0);
      light += u_plight_color[i] * max(dot(n, l / max(d, 1e-4)), 0.0) * k * k;
    } else {
      light += u_plight_color[i] * max(dot(n, -u_plight_pos[i].xyz), 0.0);
    }
  }
  vec3 color = v_albedo * light;
  color = mix(color, v_albedo * 1.1, v_params.x);
  // A soft shoulder instead of a hard clip keeps bright faces from going flat white.
  color = color / (1.0 + max(color - 0.75, vec3(0.0)));
  if (u_fog.z > 0.5) {
    float f = smoothstep(u_fog.x, u_fog.y, length(v_world - u_eye));
    color = mix(color, u_fog_color, f);
  }
  o_color = vec4(pow(color, vec3(1.0 / 2.2)), v_alpha);
}
)";

// Attribute locations match kLitVertex, so the same mesh and instance buffers can feed both
// passes. The world position must also be computed as it is there, or shadows come away from their
// casters. Under NO_DEPTH_CLAMP a vertex at z -1.3 with w 1 moves to -1; without that the part in
// front of the plane is clipped and casts nothing.
const char* const kDepthVertex = R"(layout(location = 0) in vec3 a_position;
layout(location = 3) in vec4 a_model0;
layout(location = 4) in vec4 a_model1;
layout(location = 5) in vec4 a_model2;
layout(location = 6) in vec4 a_model3;
uniform mat4 u_view_proj;
void main() {
  gl_Position = u_view_proj * (mat4(a_model0, a_model1, a_model2, a_model3) * vec4(a_position, 1.0));
#ifdef NO_DEPTH_CLAMP
  // Casters nearer than the light's near plane are flattened onto it (the light's
  // projection is orthographic: w is 1).
  gl_Position.z = max(gl_Position.z, -gl_Position.w);
#endif
}
)";

// Depth is written by the fixed pipeline, so there is nothing to output, but OpenGL ES will not
// link a program without a fragment stage. Alpha is not read, so a see-through instance drawn here
// casts a full shadow.
const char* const kDepthFragment = R"(void main() {}
)";

// One triangle that covers the screen; v_uv runs 0..1 over it.
const char* const kFullscreenVertex = R"(out vec2 v_uv;
out vec2 v_ndc;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  v_uv = p;
  v_ndc = p * 2.0 - 1.0;
  // On the far plane: the sky passes the depth test only where nothing was drawn.
  gl_Position = vec4(p * 2.0 - 1.0, 1.0, 1.0);
}
)";

// Unprojects the pixel at the far plane and subtracts the eye to get the view ray, so u_eye and
// u_inv_view_proj must come from the same camera. The triangle sits at depth 1, so over a depth
// buffer cleared to 1 the test must accept equality (GL_LEQUAL). Powers below 1 make the colour
// leave the horizon quickly: at y 0.25 the sky mix is already about 0.47. The 600 power draws the
// tight sun disc, the 16 power the wide glow.
const char* const kSkyFragment = R"(in vec2 v_uv;
in vec2 v_ndc;
uniform mat4 u_inv_view_proj;
uniform vec3 u_eye;
uniform vec3 u_sky;
uniform vec3 u_horizon;
uniform vec3 u_ground;
uniform vec3 u_sun_dir;
uniform vec3 u_sun_color;
uniform float u_ground_mix;  // 0 with fog: below the horizon the fog's colour continues
out vec4 o_color;
void main() {
  vec4 far_point = u_inv_view_proj * vec4(v_ndc, 1.0, 1.0);
  vec3 dir = normalize(far_point.xyz / far_point.w - u_eye);
  float y = dir.y;
  vec3 color = y > 0.0 ? mix(u_horizon, u_sky, pow(clamp(y, 0.0, 1.0), 0.55))
                       : mix(u_horizon, u_ground, pow(clamp(-y, 0.0, 1.0), 0.4) * u_ground_mix);
  float s = max(dot(dir, -u_sun_dir), 0.0);
  color += u_sun_color * (pow(s, 600.0) * 2.0 + pow(s, 16.0) * 0.12);
  o_color = vec4(pow(color, vec3(1.0 / 2.2)), 1.0);
}
)";

// A u_rect of (0.5, 0, 0.5, 1) stretches the right half of the source over the viewport; a
// negative height with y at the top edge flips it. Alpha is copied too.
const char* const kCopyFragment = R"(in vec2 v_uv;
uniform sampler2D u_source;
uniform vec4 u_rect;  // source rectangle in uv: x, y, width, height
out vec4 o_color;
void main() { o_color = texture(u_source, u_rect.xy + v_uv * u_rect.zw); }
)";

// A separable Gaussian in five bilinear taps (nine texels).
const char* const kBlurFragment = R"(in vec2 v_uv;
uniform sampler2D u_source;
uniform vec2 u_step;  // uv per texel along the blur direction, times the spread
out vec4 o_color;
void main() {
  vec4 c = texture(u_source, v_uv) * 0.2270270270;
  c += texture(u_source, v_uv + u_step * 1.3846153846) * 0.3162162162;
  c += texture(u_source, v_uv - u_step * 1.3846153846) * 0.3162162162;
  c += texture(u_source, v_uv + u_step * 3.2307692308) * 0.0702702703;
  c += texture(u_source, v_uv - u_step * 3.2307692308) * 0.0702702703;
  o_color = c;
}
)";

// Offsets are scaled by the lengths of u_right and u_up: with u_right (0.5, 0, 0), an offset of 4
// lands 2 units along x. The caller's choice of these vectors decides whether text faces the
// camera. The anchor is a uniform, so text at another anchor needs its own draw.
const char* const kTextVertex = R"(layout(location = 0) in vec2 a_offset;
layout(location = 1) in vec2 a_uv;
uniform mat4 u_view_proj;
uniform vec3 u_anchor;
uniform vec3 u_right;
uniform vec3 u_up;
out vec2 v_uv;
out vec3 v_world;
void main() {
  vec3 world = u_anchor + u_right * a_offset.x + u_up * a_offset.y;
  v_uv = a_uv;
  v_world = world;
  gl_Position = u_view_proj * vec4(world, 1.0);
}
)";

// With u_alpha_only at 1 the atlas's red channel is coverage and its colour is ignored; otherwise
// its rgb tints and its alpha covers. The discard keeps nearly clear texels from writing depth and
// hiding what is behind them. Fog changes the colour but not the alpha.
const char* const kTextFragment = R"(in vec2 v_uv;
in vec3 v_world;
uniform sampler2D u_atlas;
uniform int u_alpha_only;
uniform vec4 u_color;
uniform vec3 u_eye;
uniform vec3 u_fog_color;
uniform vec3 u_fog;
out vec4 o_color;
void main() {
  vec4 t = texture(u_atlas, v_uv);
  float a = (u_alpha_only == 1 ? t.r : t.a) * u_color.a;
  if (a < 0.02) discard;
  vec3 color = pow(u_color.rgb * (u_alpha_only == 1 ? vec3(1.0) : t.rgb), vec3(2.2));
  if (u_fog.z > 0.5) color = mix(color, u_fog_color, smoothstep(u_fog.x, u_fog.y, length(v_world - u_eye)));
  o_color = vec4(pow(color, vec3(1.0 / 2.2)), a);
}
)";

// Positions share u_screen's units and y points up: on an 800 by 600 screen (0, 0) goes to (-1,
// -1) and (400, 150) to (0, -0.5). Every vertex gets the same depth, so draw order has to settle
// overlaps.
const char* const kOverlayVertex = R"(layout(location = 0) in vec2 a_position;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
uniform vec2 u_screen;
out vec2 v_uv;
out vec4 v_color;
void main() {
  v_uv = a_uv;
  v_color = a_color;
  gl_Position = vec4(a_position / u_screen * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Any mode other than 0 or 1 takes the coverage path. Coverage scales alpha alone: 0.5 on a vertex
// alpha of 0.8 gives 0.4 with rgb untouched, which suits straight-alpha blending; a premultiplied
// blend would brighten glyph edges.
const char* const kOverlayFragment = R"(in vec2 v_uv;
in vec4 v_color;
uniform sampler2D u_image;
uniform int u_mode;  // 0 colour only, 1 RGBA image, 2 single-channel coverage
out vec4 o_color;
void main() {
  if (u_mode == 0) o_color = v_color;
  else if (u_mode == 1) o_color = v_color * texture(u_image, v_uv);
  else o_color = vec4(v_color.rgb, v_color.a * texture(u_image, v_uv).r);
}
)";

}  // namespace engine::shaders
