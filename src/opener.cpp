// The parts of the Open, Play and Reveal hand-offs that every OS shares: the failures the UI
// thread collects.
#include "opener.h"

#include "wake.h"

namespace vantle {

void _opener_failed(Opener& opener, const std::string& name) {
    {
        std::lock_guard<std::mutex> hold(opener.lock);
        if (opener.stopping) return;
        opener.failed.push_back(name);
    }
    wake_post();
}

std::vector<std::string> opener_take_failures(Opener& opener) {
    std::vector<std::string> out;
    std::lock_guard<std::mutex> hold(opener.lock);
    out.swap(opener.failed);
    return out;
}

std::string _opener_display_name(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && (trimmed.back() == '/' || trimmed.back() == '\\')) trimmed.pop_back();
    const size_t cut = trimmed.find_last_of("/\\");
    if (cut == std::string::npos || cut + 1 >= trimmed.size()) return trimmed;
    return trimmed.substr(cut + 1);
}

}  // namespace vantle
