// PLACEHOLDER until the engine manager lands: only what the download manager reads.
#pragma once
#include <mutex>
#include <string>

namespace vantle {

struct Engine {
    std::mutex lock;
    std::string ytdlp_path;
    std::string ffmpeg_path;
    std::string ytdlp_version;
    bool ytdlp_found = false;
    bool ffmpeg_found = false;
};

struct Engine_Snapshot {
    std::string ytdlp_path;
    std::string ffmpeg_path;
    std::string ytdlp_version;
    bool ytdlp_found = false;
    bool ffmpeg_found = false;
};

inline Engine_Snapshot engine_get_snapshot(Engine& e) {
    std::lock_guard<std::mutex> hold(e.lock);
    return {e.ytdlp_path, e.ffmpeg_path, e.ytdlp_version, e.ytdlp_found, e.ffmpeg_found};
}

}  // namespace vantle
