// GLSL sources of the renderer's programs, written once for GLSL 3.30 and GLSL ES 3.00:
// each is compiled after `kHeader`, the target's version line and precisions.
#pragma once

namespace engine::shaders {

extern const char* const kHeader;
extern const char* const kLitVertex;
extern const char* const kLitFragment;
extern const char* const kDepthVertex;
extern const char* const kDepthFragment;
// Needs no vertex attributes: the corners come from gl_VertexID, so a draw of three vertices
// covers the screen for the sky, copy and blur stages.
extern const char* const kFullscreenVertex;
extern const char* const kSkyFragment;
extern const char* const kCopyFragment;
extern const char* const kBlurFragment;
extern const char* const kTextVertex;
extern const char* const kTextFragment;
extern const char* const kOverlayVertex;
extern const char* const kOverlayFragment;

}  // namespace engine::shaders
