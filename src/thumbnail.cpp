// Thumbnail cache: requests, the three fetch workers running curl, uploads on the UI thread and
// shutdown. Decoding, the address rule and the demo art live in thumbnail_image.cpp.
#include "thumbnail.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <vector>

#include "platform_win.h"
#include "wake.h"

namespace vantle {

namespace {

constexpr size_t _read_chunk = 8192;
constexpr size_t _body_initial_capacity = 16384;

// The system's own curl first, so a curl.exe planted in the working folder is never picked up.
std::string _thumb_curl_program() {
    const char* system_curl = "C:\\Windows\\System32\\curl.exe";
    if (platform_file_exists(system_curl)) return system_curl;
    return "curl";  // found by the search path (Windows appends .exe)
}

// Kills worker index's child when it is still published; the lock must be held.
void _kill_worker_child_locked(Thumbnail_Cache& cache, int index) {
    if (cache.worker_active[index]) win_process_kill(cache.worker_procs[index]);
}

}  // namespace

std::vector<std::string> _thumb_curl_args(const std::string& program, const std::string& url) {
    // The address comes from remote metadata: only http and https, also after redirects, so it can
    // never reach file:, gopher: or other schemes on the user's machine or network.
    return {program, "-sL", "--fail", "--max-time", "10", "--max-filesize", "15M",
            "--proto", "=http,https", "--proto-redir", "=http,https", "--", url};
}

void _free_entry_pixels(Thumbnail_Entry& entry) {
    _free_decode_pixels(entry.pixels, entry.pixels_from_stb);
    entry.pixels = nullptr;
    entry.pixels_from_stb = false;
}

namespace {

void _queue_fetch_locked(Thumbnail_Cache& cache, Thumbnail_Entry& entry) {
    entry.state = Thumb_State::Queued;
    _ensure_worker_pool_locked(cache);
    if (!cache.pool_started) {
        entry.state = Thumb_State::Failed;  // the next request tries to start the pool again
        return;
    }
    cache.jobs.push_back(Thumb_Job{entry.key, entry.url});
    cache.cond.notify_one();
}

bool _is_demo_art(const Thumbnail_Entry& entry) { return entry.url.rfind("demo://", 0) == 0; }

// What an entry counts against the budget; demo art (a few fixed pictures) sits outside it.
size_t _texture_bytes(const Thumbnail_Entry& entry) {
    if (entry.state != Thumb_State::Ready || entry.texture == 0 || _is_demo_art(entry)) return 0;
    return size_t(entry.width) * size_t(entry.height) * 4;
}

}  // namespace

void thumbnail_cache_request(Thumbnail_Cache& cache, const std::string& key, const std::string& url) {
    if (key.empty() || url.empty()) return;
    std::lock_guard<std::mutex> guard(cache.lock);
    if (cache.shutting_down) return;
    std::unique_ptr<Thumbnail_Entry>& entry = cache.entries[key];
    if (!entry) {
        entry = std::make_unique<Thumbnail_Entry>();
        entry->key = key;
    } else if (entry->state != Thumb_State::Failed && entry->state != Thumb_State::Evicted) {
        return;
    }
    entry->url = url;
    _queue_fetch_locked(cache, *entry);
}

void _evict_over_budget_locked(Thumbnail_Cache& cache) {
    size_t total = 0;
    for (auto& [key, entry] : cache.entries) total += _texture_bytes(*entry);
    if (total <= cache.budget_bytes) return;
    std::vector<Thumbnail_Entry*> candidates;
    for (auto& [key, entry] : cache.entries) {
        // Looked up in the frame just ended: on screen now, whatever the budget says.
        if (_texture_bytes(*entry) > 0 && entry->drawn_tick < cache.tick)
            candidates.push_back(entry.get());
    }
    std::sort(candidates.begin(), candidates.end(),
              [](const Thumbnail_Entry* a, const Thumbnail_Entry* b) { return a->drawn_tick < b->drawn_tick; });
    const Thumbnail_Gl& gl = cache.gl;
    for (Thumbnail_Entry* entry : candidates) {
        if (total <= cache.budget_bytes) break;
        total -= _texture_bytes(*entry);
        if (gl.delete_texture) gl.delete_texture(gl.user, entry->texture);
        entry->texture = 0;
        entry->width = entry->height = 0;
        entry->state = Thumb_State::Evicted;
    }
}

Thumbnail_View thumbnail_cache_lookup(Thumbnail_Cache& cache, const std::string& key) {
    Thumbnail_View view;
    std::lock_guard<std::mutex> guard(cache.lock);
    auto it = cache.entries.find(key);
    if (it == cache.entries.end()) return view;
    Thumbnail_Entry& entry = *it->second;
    entry.drawn_tick = cache.tick;
    if (entry.state == Thumb_State::Evicted && !cache.shutting_down) _queue_fetch_locked(cache, entry);
    view.found = true;
    view.state = it->second->state;
    view.texture = it->second->texture;
    view.width = it->second->width;
    view.height = it->second->height;
    return view;
}

void _ensure_worker_pool_locked(Thumbnail_Cache& cache) {
    if (cache.pool_started) return;
    for (int i = 0; i < thumbnail_worker_count; i++) {
        try {
            cache.workers[i] = std::thread(_thumb_pool_worker, &cache, i);
            cache.pool_started = true;
        } catch (const std::system_error&) {
            // A thread that cannot start leaves its slot empty; the others still serve.
        }
    }
}

void _thumb_pool_worker(Thumbnail_Cache* cache, int index) {
    std::unique_lock<std::mutex> guard(cache->lock);
    while (!cache->shutting_down) {
        if (cache->jobs.empty()) {
            cache->cond.wait(guard);
            continue;
        }
        Thumb_Job job = std::move(cache->jobs.front());
        cache->jobs.pop_front();
        guard.unlock();
        _process_thumb_job(*cache, index, job);
        wake_post();  // a picture arrived or failed: the placeholder changes
        guard.lock();
    }
}

void _process_thumb_job(Thumbnail_Cache& cache, int index, const Thumb_Job& job) {
    Thumb_Decode_Result result = _try_decode_url_tracked(cache, index, job.url);
    static const char hq[] = "/hqdefault.jpg";
    size_t at = job.url.find(hq);
    if (!result.ok && at != std::string::npos) {
        std::string medium = job.url;
        medium.replace(at, sizeof hq - 1, "/mqdefault.jpg");
        result = _try_decode_url_tracked(cache, index, medium);
    }
    std::lock_guard<std::mutex> guard(cache.lock);
    auto it = cache.entries.find(job.key);
    Thumbnail_Entry* entry = it != cache.entries.end() ? it->second.get() : nullptr;
    if (result.ok && entry && !cache.shutting_down) {
        _free_entry_pixels(*entry);
        entry->pixels = result.pixels;
        entry->width = result.width;
        entry->height = result.height;
        entry->pixels_from_stb = result.pixels_from_stb;
        entry->state = Thumb_State::Decoded;
        return;
    }
    _free_decode_pixels(result.pixels, result.pixels_from_stb);
    if (entry && entry->state == Thumb_State::Queued) entry->state = Thumb_State::Failed;
}

Thumb_Decode_Result _try_decode_url_tracked(Thumbnail_Cache& cache, int index, const std::string& url) {
    Thumb_Decode_Result fail;
    if (url.empty()) return fail;
    {
        // No new child once shutdown began (this also keeps the medium-size retry from starting).
        std::lock_guard<std::mutex> guard(cache.lock);
        if (cache.shutting_down) return fail;
    }
    Tracked_Process proc{};
    if (!win_process_start(_thumb_curl_args(_thumb_curl_program(), url), "", proc)) return fail;
    {
        std::unique_lock<std::mutex> guard(cache.lock);
        if (cache.shutting_down) {
            guard.unlock();
            win_process_discard(proc);
            return fail;
        }
        // Only this thread reads, waits and closes (through proc); others kill through the copy.
        // From here on shutdown kills the child itself, so the read below ends at its end of output.
        cache.worker_procs[index] = proc;
        cache.worker_active[index] = true;
    }

    std::vector<uint8_t> body;
    body.reserve(_body_initial_capacity);
    char buf[_read_chunk];
    bool too_big = false;
    for (;;) {
        Process_Read_Result r = win_process_read(proc, buf, sizeof buf);
        if (r.bytes == 0 && !r.done) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        if (body.size() + r.bytes > thumbnail_max_body) {
            // Over the cap without curl's --max-filesize seeing it (no length announced): stop it here.
            too_big = true;
            std::lock_guard<std::mutex> guard(cache.lock);
            _kill_worker_child_locked(cache, index);
            break;
        }
        body.insert(body.end(), buf, buf + r.bytes);
        if (r.done) break;
    }
    int exit_code = win_process_wait(proc);

    bool stopping;
    {
        std::lock_guard<std::mutex> guard(cache.lock);
        stopping = cache.shutting_down;
        // Cleared before the handles close, so a kill from shutdown never meets a closed handle.
        cache.worker_active[index] = false;
        win_process_close(proc);
        cache.worker_procs[index] = Tracked_Process{};
    }
    if (stopping || too_big || exit_code != 0 || body.size() < thumbnail_min_body) return fail;
    return _thumb_decode_body(body.data(), body.size());
}

void thumbnail_cache_pump_uploads(Thumbnail_Cache& cache) {
    struct Upload {
        std::string key;
        uint8_t* pixels;
        int32_t width;
        int32_t height;
        bool from_stb;
    };
    std::vector<Upload> uploads;
    {
        std::lock_guard<std::mutex> guard(cache.lock);
        _evict_over_budget_locked(cache);
        cache.tick += 1;  // lookups from here on belong to the frame this pump starts
        for (auto& [key, entry] : cache.entries) {
            if (entry->state != Thumb_State::Decoded || !entry->pixels) continue;
            uploads.push_back({key, entry->pixels, entry->width, entry->height, entry->pixels_from_stb});
            entry->pixels = nullptr;
            entry->pixels_from_stb = false;
        }
    }
    const Thumbnail_Gl& gl = cache.gl;
    for (Upload& u : uploads) {
        uint32_t texture = 0;
        if (u.pixels && u.width > 0 && u.height > 0 && gl.create_texture_rgba)
            texture = gl.create_texture_rgba(gl.user, u.pixels, u.width, u.height);
        _free_decode_pixels(u.pixels, u.from_stb);

        std::lock_guard<std::mutex> guard(cache.lock);
        auto it = cache.entries.find(u.key);
        if (it == cache.entries.end()) {
            if (texture && gl.delete_texture) gl.delete_texture(gl.user, texture);
            continue;
        }
        Thumbnail_Entry& entry = *it->second;
        if (entry.texture && gl.delete_texture) gl.delete_texture(gl.user, entry.texture);
        entry.texture = texture;
        if (entry.pixels) {
            // A newer picture arrived while this one was uploading: keep it for the next pump.
            continue;
        }
        if (texture) {
            entry.width = u.width;
            entry.height = u.height;
            entry.state = Thumb_State::Ready;
        } else {
            entry.state = Thumb_State::Failed;
        }
    }
}

void thumbnail_cache_shutdown(Thumbnail_Cache& cache) {
    std::thread workers[thumbnail_worker_count];
    {
        std::lock_guard<std::mutex> guard(cache.lock);
        cache.shutting_down = true;
        for (int i = 0; i < thumbnail_worker_count; i++) _kill_worker_child_locked(cache, i);
        cache.jobs.clear();
        for (int i = 0; i < thumbnail_worker_count; i++) workers[i] = std::move(cache.workers[i]);
        cache.cond.notify_all();
    }
    for (std::thread& t : workers)
        if (t.joinable()) t.join();

    const Thumbnail_Gl& gl = cache.gl;
    std::lock_guard<std::mutex> guard(cache.lock);
    for (auto& [key, entry] : cache.entries) {
        if (entry->texture && gl.delete_texture) gl.delete_texture(gl.user, entry->texture);
        entry->texture = 0;
        _free_entry_pixels(*entry);
    }
    cache.entries.clear();
    cache.jobs.clear();
}

}  // namespace vantle
