// The OpenGL 3.3 renderer: procedure table, shader program and buffers, the font texture,
// drawing the UI's draw lists, thumbnail textures and reading the back buffer into a PNG.
#include "gl_renderer.h"

#include <stb_image_write.h>

#include <algorithm>
#include <cfloat>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "gl_context.h"
#include "gl_occlusion.h"
#include "libs/imgui/imgui_texture.h"
#include "platform_win.h"

namespace vantle {

Gl_Procs g_gl;
Gl_Renderer g_gl_renderer;

namespace {

// Shaders and programs keep their logs alike, behind their own pair of query procedures.
void _print_info_log(PFNGLGETSHADERIVPROC get_iv, PFNGLGETSHADERINFOLOGPROC get_log, uint32_t object,
                     const char* kind, const char* name) {
    GLint length = 0;
    get_iv(object, GL_INFO_LOG_LENGTH, &length);
    if (length < 2) return;
    std::vector<char> log(size_t(length) + 1, '\0');
    get_log(object, length, nullptr, log.data());
    std::fprintf(stderr, "%s [%s] log: %s\n", kind, name, log.data());
}

uint32_t _compile_shader(GLenum type, const char* source, const char* name) {
    GLuint shader = g_gl.CreateShader(type);
    g_gl.ShaderSource(shader, 1, &source, nullptr);
    g_gl.CompileShader(shader);
    check_shader(shader, name);
    return shader;
}

void _setup_render_state(const ImDrawData* draw_data, int fb_w, int fb_h, Gl_Rows rows) {
    g_gl.Enable(GL_BLEND);
    g_gl.BlendEquation(GL_FUNC_ADD);
    g_gl.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    g_gl.Disable(GL_CULL_FACE);
    g_gl.Disable(GL_DEPTH_TEST);
    g_gl.Disable(GL_STENCIL_TEST);
    g_gl.Enable(GL_SCISSOR_TEST);
    g_gl.Viewport(0, 0, fb_w, fb_h);

    Gl_Mat4 projection = gl_projection_matrix(draw_data->DisplayPos, draw_data->DisplaySize, rows);
    const Gl_Renderer& r = g_gl_renderer;
    g_gl.UseProgram(r.program);
    g_gl.Uniform1i(r.loc_texture, 0);
    g_gl.UniformMatrix4fv(r.loc_proj_mtx, 1, GL_FALSE, projection.m);
    g_gl.BindVertexArray(r.vao);
    g_gl.BindBuffer(GL_ARRAY_BUFFER, r.vbo);
    g_gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, r.ebo);
    g_gl.EnableVertexAttribArray(GLuint(r.attrib_position));
    g_gl.EnableVertexAttribArray(GLuint(r.attrib_uv));
    g_gl.EnableVertexAttribArray(GLuint(r.attrib_color));
    const GLsizei stride = sizeof(ImDrawVert);
    g_gl.VertexAttribPointer(GLuint(r.attrib_position), 2, GL_FLOAT, GL_FALSE, stride,
                             reinterpret_cast<const void*>(offsetof(ImDrawVert, pos)));
    g_gl.VertexAttribPointer(GLuint(r.attrib_uv), 2, GL_FLOAT, GL_FALSE, stride,
                             reinterpret_cast<const void*>(offsetof(ImDrawVert, uv)));
    g_gl.VertexAttribPointer(GLuint(r.attrib_color), 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                             reinterpret_cast<const void*>(offsetof(ImDrawVert, col)));
}

Gl_Occlusion _occlusion;
std::vector<Gl_Damage_Rect> _shown;  // the background's visible parts in a region, kept between frames

// Plans this frame's fills (gl_occlusion.h), or plans nothing when that is switched off.
void _plan_occlusion(const ImDrawData* draw_data, int fb_w, int fb_h) {
    const ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    const bool opaque = g_gl_renderer.occlusion && g_gl_renderer.white_opaque;
    gl_occlusion_plan(_occlusion, *draw_data, fb_w, fb_h, atlas->TexID, atlas->TexUvWhitePixel, opaque);
}

// Whether a planned fill comes before command `cmd` of list `n` in draw order.
bool _run_before(const Gl_Occlusion_Run& run, int n, int cmd) { return run.list < n || (run.list == n && run.cmd < cmd); }

// Whether a planned fill is in command `cmd` of list `n`.
bool _run_in(const Gl_Occlusion_Run& run, int n, int cmd) { return run.list == n && run.cmd == cmd; }

void _draw_range(unsigned start, unsigned count) {
    if (count == 0) return;
    g_gl.DrawElements(GL_TRIANGLES, GLsizei(count), GL_UNSIGNED_SHORT,
                      reinterpret_cast<const void*>(size_t(start) * sizeof(ImDrawIdx)));
}

// Draws the triangles [start, start + count) of a planned fill only in its visible pieces, each
// within `box` (the scissor set for the command).
void _draw_pieces(const Gl_Occlusion_Run& run, unsigned start, unsigned count, const Gl_Scissor& box, int fb_h,
                  Gl_Rows rows) {
    for (int p = run.first_piece; p < run.first_piece + run.piece_count; ++p) {
        const Gl_Damage_Rect& c = _occlusion.pieces[size_t(p)];
        const Gl_Scissor piece{c.x0, rows == Gl_Rows::From_Top ? c.y0 : fb_h - c.y1, c.x1 - c.x0, c.y1 - c.y0};
        Gl_Scissor both;
        if (!gl_scissor_intersect(box, piece, both)) continue;
        g_gl.Scissor(both.x, both.y, both.width, both.height);
        _draw_range(start, count);
    }
    g_gl.Scissor(box.x, box.y, box.width, box.height);
}

// `run` steps through the plan's fills, which come in draw order (list, command, index).
void _draw_list(int n, const ImDrawList* list, const ImDrawData* draw_data, int fb_h, Gl_Rows rows, size_t& run) {
    g_gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(list->VtxBuffer.Size) * GLsizeiptr(sizeof(ImDrawVert)),
                    list->VtxBuffer.Data, GL_STREAM_DRAW);
    g_gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(list->IdxBuffer.Size) * GLsizeiptr(sizeof(ImDrawIdx)),
                    list->IdxBuffer.Data, GL_STREAM_DRAW);
    const std::vector<Gl_Occlusion_Run>& runs = _occlusion.runs;
    for (int i = 0; i < list->CmdBuffer.Size; i++) {
        const ImDrawCmd* cmd = &list->CmdBuffer.Data[i];
        if (cmd->UserCallback) {
            cmd->UserCallback(list, cmd);
            continue;
        }
        Gl_Scissor box;
        if (!gl_scissor_box(cmd->ClipRect, draw_data->DisplayPos, draw_data->FramebufferScale, fb_h, box, rows))
            continue;
        g_gl.Scissor(box.x, box.y, box.width, box.height);
        g_gl.ActiveTexture(GL_TEXTURE0);
        g_gl.BindTexture(GL_TEXTURE_2D, imgui_texture_gl_name(cmd->GetTexID()));
        unsigned at = cmd->IdxOffset;
        const unsigned end = cmd->IdxOffset + cmd->ElemCount;
        while (run < runs.size() && _run_before(runs[run], n, i)) ++run;
        for (; run < runs.size() && _run_in(runs[run], n, i); ++run) {
            const Gl_Occlusion_Run& fill = runs[run];
            _draw_range(at, fill.idx_start - at);
            _draw_pieces(fill, fill.idx_start, fill.idx_end - fill.idx_start, box, fb_h, rows);
            at = fill.idx_end;
        }
        _draw_range(at, end - at);
    }
}

Gl_Damage _damage;
bool _released = true;  // gl_idle_release ran (or nothing was drawn yet) and no frame was drawn since

void _drop_canvas() {
    Gl_Renderer& r = g_gl_renderer;
    if (r.canvas_fbo) g_gl.DeleteFramebuffers(1, &r.canvas_fbo);
    if (r.canvas_texture) g_gl.DeleteTextures(1, &r.canvas_texture);
    r.canvas_fbo = r.canvas_texture = 0;
    r.canvas_w = r.canvas_h = 0;
}

// The bounds of a region's rectangles.
Gl_Damage_Rect _bounds(const Gl_Damage_Region& region) {
    Gl_Damage_Rect b;
    for (int i = 0; i < region.count; ++i) {
        const Gl_Damage_Rect& c = region.rects[i];
        if (b.empty()) {
            b = c;
            continue;
        }
        b = {std::min(b.x0, c.x0), std::min(b.y0, c.y0), std::max(b.x1, c.x1), std::max(b.y1, c.y1)};
    }
    return b;
}

// The kept picture at the framebuffer's size; false when the driver cannot give one.
bool _ensure_canvas(int fb_w, int fb_h) {
    Gl_Renderer& r = g_gl_renderer;
    if (r.canvas_fbo != 0 && r.canvas_w == fb_w && r.canvas_h == fb_h) return true;
    _drop_canvas();
    gl_damage_forget(_damage);
    g_gl.GenTextures(1, &r.canvas_texture);
    g_gl.BindTexture(GL_TEXTURE_2D, r.canvas_texture);
    g_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    g_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Unsized, with the window system's byte order as the pixels' own: a driver then picks the back
    // buffer's layout, and the copy to the window is a copy of rows, with no shader of its own.
    g_gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, fb_w, fb_h, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    g_gl.GenFramebuffers(1, &r.canvas_fbo);
    g_gl.BindFramebuffer(GL_FRAMEBUFFER, r.canvas_fbo);
    g_gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, r.canvas_texture, 0);
    const bool complete = g_gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    g_gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!complete) {
        _drop_canvas();
        return false;
    }
    r.canvas_w = fb_w;
    r.canvas_h = fb_h;
    return true;
}

// Every list over what the bound framebuffer holds, with the render state set up already.
void _draw_lists(const ImDrawData* draw_data, int fb_w, int fb_h, Gl_Rows rows) {
    _plan_occlusion(draw_data, fb_w, fb_h);
    size_t run = 0;
    for (int n = 0; n < draw_data->CmdListsCount; n++) _draw_list(n, draw_data->CmdLists[n], draw_data, fb_h, rows, run);
    g_gl.BindVertexArray(0);
    g_gl.Disable(GL_SCISSOR_TEST);
}

// Clears the framebuffer and draws the lists whole.
void _draw_whole(const ImDrawData* draw_data, int fb_w, int fb_h, ImVec4 background, Gl_Rows rows) {
    _setup_render_state(draw_data, fb_w, fb_h, rows);
    g_gl.Disable(GL_SCISSOR_TEST);
    g_gl.ClearColor(background.x, background.y, background.z, background.w);
    g_gl.Clear(GL_COLOR_BUFFER_BIT);
    g_gl.Enable(GL_SCISSOR_TEST);
    _draw_lists(draw_data, fb_w, fb_h, rows);
}

// The background over the whole display, scissored to the region being redrawn, drawn as the UI's
// own rectangles are (the atlas's white pixel): a scissored clear would make the software
// renderer compile shaders of its own for it. The background is opaque, so this writes exactly
// what a clear writes.
void _fill_background(const ImDrawData* draw_data, ImVec4 background) {
    const ImVec2 a = draw_data->DisplayPos;
    const ImVec2 b(a.x + draw_data->DisplaySize.x, a.y + draw_data->DisplaySize.y);
    const ImVec2 uv = ImGui::GetIO().Fonts->TexUvWhitePixel;
    const ImU32 col = ImGui::ColorConvertFloat4ToU32(background);
    const ImDrawVert vertices[4] = {{a, uv, col}, {ImVec2(b.x, a.y), uv, col}, {b, uv, col}, {ImVec2(a.x, b.y), uv, col}};
    const ImDrawIdx indices[6] = {0, 1, 2, 0, 2, 3};
    g_gl.BufferData(GL_ARRAY_BUFFER, sizeof vertices, vertices, GL_STREAM_DRAW);
    g_gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof indices, indices, GL_STREAM_DRAW);
    g_gl.BindTexture(GL_TEXTURE_2D, g_gl_renderer.font_texture);
    g_gl.DrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
}

// The triangles of one command that reach one region: a range of that region's culled indices,
// all of one planned fill (its index in the plan) or of none (-1).
struct _Culled_Cmd {
    int cmd = 0;
    unsigned start = 0, count = 0;
    int run = -1;
};

struct _Culled {
    std::vector<ImDrawIdx> indices;
    std::vector<_Culled_Cmd> cmds;
};

_Culled _culled[gl_damage_max_rects];

// Sorts one list's triangles (list n) into the regions their bounds reach (in framebuffer pixels,
// rows downward, a pixel of slack), keeping their order; a planned fill's triangles get ranges of
// their own. `run` steps through the plan's fills, which come in draw order.
void _cull_list(int n, const ImDrawList& list, const ImDrawData& data, const Gl_Damage_Region& region, size_t& run) {
    for (int r = 0; r < region.count; ++r) {
        _culled[r].indices.clear();
        _culled[r].cmds.clear();
    }
    const std::vector<Gl_Occlusion_Run>& runs = _occlusion.runs;
    const ImVec2 at = data.DisplayPos, scale = data.FramebufferScale;
    for (int c = 0; c < list.CmdBuffer.Size; ++c) {
        const ImDrawCmd& cmd = list.CmdBuffer.Data[c];
        int in_run = -1;
        for (int r = 0; r < region.count; ++r) _culled[r].cmds.push_back({c, unsigned(_culled[r].indices.size()), 0});
        const unsigned end = std::min(cmd.IdxOffset + cmd.ElemCount, unsigned(list.IdxBuffer.Size)) / 3 * 3;
        for (unsigned t = cmd.IdxOffset; t + 3 <= end; t += 3) {
            while (run < runs.size() &&
                   (_run_before(runs[run], n, c) || (_run_in(runs[run], n, c) && runs[run].idx_end <= t)))
                ++run;
            const bool inside = run < runs.size() && _run_in(runs[run], n, c) && runs[run].idx_start <= t;
            const int now = inside ? int(run) : -1;
            if (now != in_run) {
                in_run = now;
                for (int r = 0; r < region.count; ++r)
                    _culled[r].cmds.push_back({c, unsigned(_culled[r].indices.size()), 0, now});
            }
            float x0 = FLT_MAX, y0 = FLT_MAX, x1 = -FLT_MAX, y1 = -FLT_MAX;
            for (unsigned k = 0; k < 3; ++k) {
                const ImDrawIdx i = list.IdxBuffer.Data[t + k];
                if (i >= list.VtxBuffer.Size) continue;
                const ImVec2 p = list.VtxBuffer.Data[i].pos;
                x0 = std::min(x0, p.x);
                y0 = std::min(y0, p.y);
                x1 = std::max(x1, p.x);
                y1 = std::max(y1, p.y);
            }
            x0 = (x0 - at.x) * scale.x - 1.0f;
            x1 = (x1 - at.x) * scale.x + 1.0f;
            y0 = (y0 - at.y) * scale.y - 1.0f;
            y1 = (y1 - at.y) * scale.y + 1.0f;
            for (int r = 0; r < region.count; ++r) {
                const Gl_Damage_Rect& box = region.rects[r];
                if (x1 < float(box.x0) || x0 > float(box.x1) || y1 < float(box.y0) || y0 > float(box.y1)) continue;
                _Culled& into = _culled[r];
                into.indices.insert(into.indices.end(), list.IdxBuffer.Data + t, list.IdxBuffer.Data + t + 3);
                into.cmds.back().count += 3;
            }
        }
    }
}

// Clears each changed region and draws into it only the triangles that reach it. Each list's
// vertices go up once for all regions: on a software renderer every triangle sent costs its set-up
// even where the scissor then drops all of it. The lists hold no callbacks here (gl_damage.h).
void _draw_regions(const ImDrawData* draw_data, int fb_w, int fb_h, ImVec4 background,
                   const Gl_Damage_Region& region, Gl_Rows rows) {
    _setup_render_state(draw_data, fb_w, fb_h, rows);
    g_gl.ActiveTexture(GL_TEXTURE0);
    _plan_occlusion(draw_data, fb_w, fb_h);
    Gl_Scissor areas[gl_damage_max_rects];
    std::vector<Gl_Damage_Rect>& shown = _shown;
    for (int r = 0; r < region.count; ++r) {
        const Gl_Damage_Rect& c = region.rects[r];
        areas[r] = {c.x0, rows == Gl_Rows::From_Top ? c.y0 : fb_h - c.y1, c.x1 - c.x0, c.y1 - c.y0};
        // The background only where no fill will cover it.
        shown.clear();
        gl_occlusion_visible_under_all(_occlusion, c, shown);
        for (const Gl_Damage_Rect& part : shown) {
            g_gl.Scissor(part.x0, rows == Gl_Rows::From_Top ? part.y0 : fb_h - part.y1, part.x1 - part.x0,
                         part.y1 - part.y0);
            _fill_background(draw_data, background);
        }
    }
    size_t cull_run = 0;
    for (int n = 0; n < draw_data->CmdListsCount; n++) {
        const ImDrawList* list = draw_data->CmdLists[n];
        _cull_list(n, *list, *draw_data, region, cull_run);
        g_gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(list->VtxBuffer.Size) * GLsizeiptr(sizeof(ImDrawVert)),
                        list->VtxBuffer.Data, GL_STREAM_DRAW);
        for (int r = 0; r < region.count; ++r) {
            const _Culled& part = _culled[r];
            if (part.indices.empty()) continue;
            g_gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(part.indices.size() * sizeof(ImDrawIdx)),
                            part.indices.data(), GL_STREAM_DRAW);
            for (const _Culled_Cmd& c : part.cmds) {
                if (c.count == 0) continue;
                const ImDrawCmd& cmd = list->CmdBuffer.Data[c.cmd];
                Gl_Scissor box;
                if (!gl_scissor_box(cmd.ClipRect, draw_data->DisplayPos, draw_data->FramebufferScale, fb_h, box, rows))
                    continue;
                if (!gl_scissor_intersect(box, areas[r], box)) continue;
                g_gl.Scissor(box.x, box.y, box.width, box.height);
                g_gl.BindTexture(GL_TEXTURE_2D, imgui_texture_gl_name(cmd.GetTexID()));
                if (c.run >= 0)
                    _draw_pieces(_occlusion.runs[size_t(c.run)], c.start, c.count, box, fb_h, rows);
                else
                    _draw_range(c.start, c.count);
            }
        }
    }
    g_gl.BindVertexArray(0);
    g_gl.Disable(GL_SCISSOR_TEST);
}

}  // namespace

int gl_load_procs(Gl_Get_Proc_Address get_proc_address) {
    int missing = 0;
#define VANTLE_GL_PROC_LOAD(type, name)                                           \
    g_gl.name = reinterpret_cast<type>(get_proc_address("gl" #name));            \
    if (!g_gl.name) missing++;
    VANTLE_GL_PROCS(VANTLE_GL_PROC_LOAD)
#undef VANTLE_GL_PROC_LOAD
    return missing;
}

Gl_Mat4 gl_projection_matrix(ImVec2 display_pos, ImVec2 display_size, Gl_Rows rows) {
    const float L = display_pos.x;
    const float R = display_pos.x + display_size.x;
    float T = display_pos.y;
    float B = display_pos.y + display_size.y;
    if (rows == Gl_Rows::From_Top) std::swap(T, B);
    return Gl_Mat4{{
        2.0f / (R - L), 0.0f, 0.0f, 0.0f,
        0.0f, 2.0f / (T - B), 0.0f, 0.0f,
        0.0f, 0.0f, -1.0f, 0.0f,
        (R + L) / (L - R), (T + B) / (B - T), 0.0f, 1.0f,
    }};
}

bool gl_framebuffer_size(ImVec2 display_size, ImVec2 framebuffer_scale, int& fb_w, int& fb_h) {
    fb_w = int(display_size.x * framebuffer_scale.x);
    fb_h = int(display_size.y * framebuffer_scale.y);
    return fb_w > 0 && fb_h > 0;
}

bool gl_scissor_box(ImVec4 clip_rect, ImVec2 display_pos, ImVec2 framebuffer_scale, int fb_h, Gl_Scissor& out,
                    Gl_Rows rows) {
    const ImVec2 clip_min((clip_rect.x - display_pos.x) * framebuffer_scale.x,
                          (clip_rect.y - display_pos.y) * framebuffer_scale.y);
    const ImVec2 clip_max((clip_rect.z - display_pos.x) * framebuffer_scale.x,
                          (clip_rect.w - display_pos.y) * framebuffer_scale.y);
    if (!(clip_max.x > clip_min.x && clip_max.y > clip_min.y)) return false;
    out.x = int(clip_min.x);
    out.y = rows == Gl_Rows::From_Top ? int(clip_min.y) : int(float(fb_h) - clip_max.y);
    out.width = int(clip_max.x - clip_min.x);
    out.height = int(clip_max.y - clip_min.y);
    return true;
}

bool gl_scissor_intersect(const Gl_Scissor& box, const Gl_Scissor& limit, Gl_Scissor& out) {
    const int x0 = std::max(box.x, limit.x), y0 = std::max(box.y, limit.y);
    const int x1 = std::min(box.x + box.width, limit.x + limit.width);
    const int y1 = std::min(box.y + box.height, limit.y + limit.height);
    if (x1 <= x0 || y1 <= y0) return false;
    out = {x0, y0, x1 - x0, y1 - y0};
    return true;
}

void check_shader(uint32_t shader, const char* name) {
    _print_info_log(g_gl.GetShaderiv, g_gl.GetShaderInfoLog, shader, "Shader", name);
}

void check_program(uint32_t program, const char* name) {
    _print_info_log(g_gl.GetProgramiv, g_gl.GetProgramInfoLog, program, "Program", name);
}

void gl_build_program() {
    Gl_Renderer& r = g_gl_renderer;
    r.vertex_shader = _compile_shader(GL_VERTEX_SHADER, gl_vertex_shader_source, "Vertex Shader");
    r.fragment_shader = _compile_shader(GL_FRAGMENT_SHADER, gl_fragment_shader_source, "Fragment Shader");
    GLuint program = g_gl.CreateProgram();
    g_gl.AttachShader(program, r.vertex_shader);
    g_gl.AttachShader(program, r.fragment_shader);
    g_gl.LinkProgram(program);
    check_program(program, "Shader Program");
    g_gl.DetachShader(program, r.vertex_shader);
    g_gl.DetachShader(program, r.fragment_shader);
    g_gl.DeleteShader(r.vertex_shader);
    g_gl.DeleteShader(r.fragment_shader);
    r.vertex_shader = 0;
    r.fragment_shader = 0;
    r.program = program;

    r.loc_texture = g_gl.GetUniformLocation(program, "Texture");
    r.loc_proj_mtx = g_gl.GetUniformLocation(program, "ProjMtx");
    r.attrib_position = g_gl.GetAttribLocation(program, "Position");
    r.attrib_uv = g_gl.GetAttribLocation(program, "UV");
    r.attrib_color = g_gl.GetAttribLocation(program, "Color");
}

void gl_init() {
    Gl_Renderer& r = g_gl_renderer;
    if (r.program == 0) gl_build_program();
    g_gl.GenBuffers(1, &r.vbo);
    g_gl.GenBuffers(1, &r.ebo);
    g_gl.GenVertexArrays(1, &r.vao);
    gl_create_font_texture();
}

void gl_create_font_texture() {
    Gl_Renderer& r = g_gl_renderer;
    if (r.font_texture != 0) {
        g_gl.DeleteTextures(1, &r.font_texture);
        r.font_texture = 0;
    }
    ImGuiIO& io = ImGui::GetIO();
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    // One channel: the glyphs are coverage only. The swizzle makes the shader read white with the
    // coverage as alpha, as the four-channel copy would give, at a quarter of the memory.
    io.Fonts->GetTexDataAsAlpha8(&pixels, &width, &height);
    r.white_opaque = gl_occlusion_white_is_opaque(pixels, width, height, io.Fonts->TexUvWhitePixel);
    g_gl.GenTextures(1, &r.font_texture);
    g_gl.BindTexture(GL_TEXTURE_2D, r.font_texture);
    g_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    g_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    g_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, GL_ONE);
    g_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, GL_ONE);
    g_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, GL_ONE);
    g_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_RED);
    g_gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    g_gl.TexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, pixels);
    g_gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    io.Fonts->SetTexID(imgui_texture_id(r.font_texture));
    gl_forget_frame();
    // The driver holds the pixels now; the atlas keeps only its glyph tables. Nothing asks the atlas
    // for pixels again until the next build (which makes new ones).
    io.Fonts->ClearTexData();
}

void gl_render_draw_data(const ImDrawData* draw_data) {
    if (!draw_data) return;
    int fb_w = 0, fb_h = 0;
    if (!gl_framebuffer_size(draw_data->DisplaySize, draw_data->FramebufferScale, fb_w, fb_h)) return;
    _setup_render_state(draw_data, fb_w, fb_h, Gl_Rows::From_Bottom);
    _draw_lists(draw_data, fb_w, fb_h, Gl_Rows::From_Bottom);
}

Gl_Damage_Rect gl_render_frame(const ImDrawData* draw_data, ImVec4 background, bool in_place) {
    if (!draw_data) return {};
    int fb_w = 0, fb_h = 0;
    if (!gl_framebuffer_size(draw_data->DisplaySize, draw_data->FramebufferScale, fb_w, fb_h)) return {};
    _released = false;
    background.w = 1.0f;
    const Gl_Damage_Rect whole{0, 0, fb_w, fb_h};
    if (in_place) {
        // The back buffer still holds the last frame: it is never swapped in this mode.
        if (g_gl_renderer.canvas_fbo) {
            _drop_canvas();
            gl_damage_forget(_damage);
        }
    } else if (!_ensure_canvas(fb_w, fb_h)) {
        _draw_whole(draw_data, fb_w, fb_h, background, Gl_Rows::From_Bottom);
        return whole;
    }
    // The kept picture holds its rows top first, the window's back buffer bottom first.
    const Gl_Rows rows = in_place ? Gl_Rows::From_Bottom : Gl_Rows::From_Top;
    const Gl_Damage_Region changed = gl_damage_update(_damage, *draw_data, fb_w, fb_h);
    g_gl.BindFramebuffer(GL_FRAMEBUFFER, in_place ? 0 : g_gl_renderer.canvas_fbo);
    const Gl_Damage_Rect bounds = _bounds(changed);
    if (bounds.x0 == 0 && bounds.y0 == 0 && bounds.x1 == fb_w && bounds.y1 == fb_h && changed.count == 1) {
        _draw_whole(draw_data, fb_w, fb_h, background, rows);  // callbacks and all
    } else if (changed.count > 0) {
        _draw_regions(draw_data, fb_w, fb_h, background, changed, rows);
    }
    if (in_place) return bounds;
    // The window's back buffer holds nothing from the last frame after a swap: copy all of it. Both
    // sides named upside down, the driver sees rows that run the same way in both buffers.
    g_gl.BindFramebuffer(GL_READ_FRAMEBUFFER, g_gl_renderer.canvas_fbo);
    g_gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    g_gl.BlitFramebuffer(0, fb_h, fb_w, 0, 0, 0, fb_w, fb_h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    g_gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    return whole;
}

void gl_forget_frame() { gl_damage_forget(_damage); }

void gl_idle_release() {
    Gl_Renderer& r = g_gl_renderer;
    _released = true;
    for (_Culled& c : _culled) c = _Culled{};
    gl_occlusion_drop(_occlusion);
    _shown = {};
    // The vertex and index buffers are as large as the largest list drawn; the next frame fills
    // them again.
    g_gl.BindVertexArray(r.vao);
    g_gl.BindBuffer(GL_ARRAY_BUFFER, r.vbo);
    g_gl.BufferData(GL_ARRAY_BUFFER, 0, nullptr, GL_STREAM_DRAW);
    g_gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, r.ebo);
    g_gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, 0, nullptr, GL_STREAM_DRAW);
    g_gl.BindVertexArray(0);
    if (r.canvas_fbo == 0) return;
    _drop_canvas();
    _damage = Gl_Damage{};  // with its copy of the last frame's geometry
    // The driver lets go of a picture it last drew into only when another target is drawn to. The
    // back buffer is drawn whole by the next frame before any swap shows it.
    g_gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    g_gl.Clear(GL_COLOR_BUFFER_BIT);
    g_gl.Flush();
}

bool gl_idle_release_pending() { return !_released; }

void gl_save_screenshot_png(const std::string& path, int width, int height) {
    if (path.empty() || width <= 0 || height <= 0) return;
    platform_create_dirs(platform_folder_part(path));
    std::vector<unsigned char> pixels(size_t(width) * size_t(height) * 3);
    g_gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    g_gl.ReadBuffer(GL_BACK);
    g_gl.ReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    stbi_flip_vertically_on_write(1);
    // Encoded in memory and written through the platform layer: stb's own file writer opens the
    // path with fopen, which on Windows reads it in the ANSI code page, not as UTF-8.
    std::string png;
    auto append = [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(size));
    };
    if (stbi_write_png_to_func(append, &png, width, height, 3, pixels.data(), width * 3) && !png.empty()) {
        platform_write_file(path, png);
    }
}

void gl_shutdown() {
    Gl_Renderer& r = g_gl_renderer;
    if (r.vao) g_gl.DeleteVertexArrays(1, &r.vao);
    if (r.vbo) g_gl.DeleteBuffers(1, &r.vbo);
    if (r.ebo) g_gl.DeleteBuffers(1, &r.ebo);
    if (r.vertex_shader) g_gl.DeleteShader(r.vertex_shader);
    if (r.fragment_shader) g_gl.DeleteShader(r.fragment_shader);
    if (r.program) g_gl.DeleteProgram(r.program);
    if (r.font_texture) {
        g_gl.DeleteTextures(1, &r.font_texture);
        ImGui::GetIO().Fonts->SetTexID(imgui_texture_id(0));
    }
    _drop_canvas();
    r = Gl_Renderer{};
    _damage = Gl_Damage{};
    _released = true;
}

uint32_t gl_texture_create_rgba(const unsigned char* pixels, int width, int height) {
    if (width <= 0 || height <= 0) return 0;
    GLuint texture = 0;
    g_gl.GenTextures(1, &texture);
    g_gl.BindTexture(GL_TEXTURE_2D, texture);
    g_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    g_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    g_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    g_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    g_gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    g_gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    gl_forget_frame();  // a name a deleted picture had may come back with other pixels
    return texture;
}

void gl_texture_update_rgba(uint32_t texture, const unsigned char* pixels, int width, int height) {
    if (texture == 0 || width <= 0 || height <= 0) return;
    g_gl.BindTexture(GL_TEXTURE_2D, texture);
    g_gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    g_gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    gl_forget_frame();
}

void gl_texture_delete(uint32_t texture) {
    if (texture != 0) g_gl.DeleteTextures(1, &texture);
}

}  // namespace vantle
