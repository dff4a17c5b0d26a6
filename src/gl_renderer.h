// The OpenGL 3.3 renderer for the UI library's draw data: the GL procedure table it calls through,
// its objects, texture upload for the font atlas and thumbnails, and PNG screenshots.
#pragma once
#include <GL/glcorearb.h>

#include <cstdint>
#include <string>

#include "gl_damage.h"
#include "imgui.h"

namespace vantle {

// Every GL entry point the program calls, resolved by name at start-up.
#define VANTLE_GL_PROCS(X)                                       \
    X(PFNGLCREATESHADERPROC, CreateShader)                       \
    X(PFNGLSHADERSOURCEPROC, ShaderSource)                       \
    X(PFNGLCOMPILESHADERPROC, CompileShader)                     \
    X(PFNGLGETSHADERIVPROC, GetShaderiv)                         \
    X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog)               \
    X(PFNGLCREATEPROGRAMPROC, CreateProgram)                     \
    X(PFNGLATTACHSHADERPROC, AttachShader)                       \
    X(PFNGLLINKPROGRAMPROC, LinkProgram)                         \
    X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                       \
    X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog)             \
    X(PFNGLDETACHSHADERPROC, DetachShader)                       \
    X(PFNGLDELETESHADERPROC, DeleteShader)                       \
    X(PFNGLDELETEPROGRAMPROC, DeleteProgram)                     \
    X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)           \
    X(PFNGLGETATTRIBLOCATIONPROC, GetAttribLocation)             \
    X(PFNGLGENBUFFERSPROC, GenBuffers)                           \
    X(PFNGLDELETEBUFFERSPROC, DeleteBuffers)                     \
    X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays)                 \
    X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays)           \
    X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)                 \
    X(PFNGLGENTEXTURESPROC, GenTextures)                         \
    X(PFNGLDELETETEXTURESPROC, DeleteTextures)                   \
    X(PFNGLBINDTEXTUREPROC, BindTexture)                         \
    X(PFNGLACTIVETEXTUREPROC, ActiveTexture)                     \
    X(PFNGLTEXPARAMETERIPROC, TexParameteri)                     \
    X(PFNGLTEXIMAGE2DPROC, TexImage2D)                           \
    X(PFNGLTEXSUBIMAGE2DPROC, TexSubImage2D)                     \
    X(PFNGLENABLEPROC, Enable)                                   \
    X(PFNGLDISABLEPROC, Disable)                                 \
    X(PFNGLBLENDEQUATIONPROC, BlendEquation)                     \
    X(PFNGLBLENDFUNCSEPARATEPROC, BlendFuncSeparate)             \
    X(PFNGLVIEWPORTPROC, Viewport)                               \
    X(PFNGLSCISSORPROC, Scissor)                                 \
    X(PFNGLCLEARCOLORPROC, ClearColor)                           \
    X(PFNGLCLEARPROC, Clear)                                     \
    X(PFNGLFLUSHPROC, Flush)                                     \
    X(PFNGLUSEPROGRAMPROC, UseProgram)                           \
    X(PFNGLUNIFORM1IPROC, Uniform1i)                             \
    X(PFNGLUNIFORMMATRIX4FVPROC, UniformMatrix4fv)               \
    X(PFNGLBINDBUFFERPROC, BindBuffer)                           \
    X(PFNGLBUFFERDATAPROC, BufferData)                           \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray) \
    X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer)         \
    X(PFNGLDRAWELEMENTSPROC, DrawElements)                       \
    X(PFNGLPIXELSTOREIPROC, PixelStorei)                         \
    X(PFNGLREADBUFFERPROC, ReadBuffer)                           \
    X(PFNGLREADPIXELSPROC, ReadPixels)                           \
    X(PFNGLGETINTEGERVPROC, GetIntegerv)                         \
    X(PFNGLGETSTRINGPROC, GetString)                             \
    X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers)                 \
    X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers)           \
    X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)                 \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D)       \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus)   \
    X(PFNGLBLITFRAMEBUFFERPROC, BlitFramebuffer)

struct Gl_Procs {
#define VANTLE_GL_PROC_FIELD(type, name) type name = nullptr;
    VANTLE_GL_PROCS(VANTLE_GL_PROC_FIELD)
#undef VANTLE_GL_PROC_FIELD
};

// The table every GL call goes through; filled by gl_load_procs on the UI thread.
extern Gl_Procs g_gl;

using Gl_Get_Proc_Address = void* (*)(const char* name);

// Resolves the table with the window system's lookup (SDL_GL_GetProcAddress). Returns the number of
// entry points that were not found; the renderer assumes there are none.
int gl_load_procs(Gl_Get_Proc_Address get_proc_address);

struct Gl_Renderer {
    uint32_t program = 0;  // 0: the renderer objects do not exist
    uint32_t vertex_shader = 0;
    uint32_t fragment_shader = 0;
    int32_t loc_texture = 0;
    int32_t loc_proj_mtx = 0;
    int32_t attrib_position = 0;
    int32_t attrib_uv = 0;
    int32_t attrib_color = 0;
    uint32_t vbo = 0;
    uint32_t ebo = 0;
    uint32_t vao = 0;
    uint32_t font_texture = 0;
    // The kept picture gl_render_frame redraws in part and copies to the window each frame when
    // it cannot draw in place.
    uint32_t canvas_fbo = 0;
    uint32_t canvas_texture = 0;
    int canvas_w = 0;
    int canvas_h = 0;
    // Large fills are drawn only where later opaque fills leave them visible (gl_occlusion.h);
    // the atlas's white texel must be opaque for a fill to hide anything.
    bool occlusion = true;
    bool white_opaque = false;
};

extern Gl_Renderer g_gl_renderer;

// Text the shell gives the UI library as its renderer-backend name.
constexpr const char* gl_renderer_name = "vantle_gl3";

// Compiles and links the UI's shader program on the current context; the program may be built
// in another context that shares objects with the one that draws. gl_init builds it when none exists.
void gl_build_program();
void gl_init();
void gl_create_font_texture();
// Draws the whole of draw_data onto the bound framebuffer, over what is there.
void gl_render_draw_data(const ImDrawData* draw_data);
// The frame loop's drawing: clears to `background` (made opaque) and redraws only the region where this frame
// differs from the last one (gl_damage.h). In place, that is the window's back buffer, which must
// still hold the last frame (it is shown by copying, never swapped: gl_present.h). Otherwise it is
// a picture kept between frames, then copied whole to the back buffer; or, when the picture
// cannot be kept, the whole frame drawn. Returns the bounds of the back buffer's changed pixels.
Gl_Damage_Rect gl_render_frame(const ImDrawData* draw_data, ImVec4 background, bool in_place);
// The next gl_render_frame draws whole (a texture the picture shows changed).
void gl_forget_frame();
// The window shows no change for a while: gives back what the renderer keeps between frames and
// can make again, the kept picture (the next frame then draws whole) and the vertex buffers'
// storage. The back buffer drawn in place is kept: the window shows it.
void gl_idle_release();
// Whether a frame was drawn since the last gl_idle_release (there is something to give back).
bool gl_idle_release_pending();
void gl_save_screenshot_png(const std::string& path, int width, int height);
void gl_shutdown();
void check_shader(uint32_t shader, const char* name);
void check_program(uint32_t program, const char* name);

// RGBA8 textures with linear filtering, as thumbnails need them. create returns 0 for an empty size.
uint32_t gl_texture_create_rgba(const unsigned char* pixels, int width, int height);
void gl_texture_update_rgba(uint32_t texture, const unsigned char* pixels, int width, int height);
void gl_texture_delete(uint32_t texture);

// The arithmetic of a frame, kept pure so it is checked without a GPU.
// Which way a framebuffer's rows run in memory: a window's GL rows from the bottom, the kept
// picture's from the top (as the window system's buffer holds them, so copying it is a plain
// copy of rows).
enum class Gl_Rows { From_Bottom, From_Top };

struct Gl_Mat4 {
    float m[16];  // column-major
};

struct Gl_Scissor {
    int x = 0, y = 0, width = 0, height = 0;
};

// Orthographic projection of the display rectangle onto clip space, y pointing down; From_Top
// puts the display's top row at GL row 0.
Gl_Mat4 gl_projection_matrix(ImVec2 display_pos, ImVec2 display_size, Gl_Rows rows = Gl_Rows::From_Bottom);
// Framebuffer size in pixels, truncated; false when either side is 0 or less.
bool gl_framebuffer_size(ImVec2 display_size, ImVec2 framebuffer_scale, int& fb_w, int& fb_h);
// Scissor box of a command's clip rectangle, its rows counted as `rows` says; false when it has no area.
bool gl_scissor_box(ImVec4 clip_rect, ImVec2 display_pos, ImVec2 framebuffer_scale, int fb_h, Gl_Scissor& out,
                    Gl_Rows rows = Gl_Rows::From_Bottom);
// The part of `box` inside `limit`; false when nothing is left.
bool gl_scissor_intersect(const Gl_Scissor& box, const Gl_Scissor& limit, Gl_Scissor& out);

}  // namespace vantle
