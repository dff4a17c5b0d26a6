// UI texture identifiers are OpenGL texture names. ImGui 1.86's ImTextureID is a pointer, so the
// name travels in the pointer's bits; these two are the only places that convert.
#pragma once
#include <cstdint>

#include "imgui.h"

namespace vantle {

inline ImTextureID imgui_texture_id(uint32_t gl_texture) {
    return reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(gl_texture));
}

inline uint32_t imgui_texture_gl_name(ImTextureID id) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(id));
}

}  // namespace vantle
