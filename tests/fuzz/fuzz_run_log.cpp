// What a run writes into its item's log: the first line of the input is the argument list (split
// at spaces) whose command line is quoted and masked; the other lines are the child's output,
// masked, turned into words and rate-limited into the log and the console.
// fuzz-seeds: ../shared/fixtures/ytdlp/*/*/output.txt
// fuzz-options: -max_len=4096
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "ytdlp_log.h"
#include "ytdlp_ops.h"

namespace {

struct Run_Result {
    std::vector<std::string> secrets;
    std::vector<std::string> lines;
};

Run_Result _run(std::string_view text, bool old_build) {
    using namespace vantle;
    const size_t eol = text.find('\n');
    std::vector<std::string> args;
    for (std::string_view rest = text.substr(0, eol); !rest.empty();) {
        const size_t space = rest.find(' ');
        args.emplace_back(rest.substr(0, space));
        rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
    }
    const std::string command = ytdlp_log_command_line(args);
    Downloader d;
    Queue_Item* item = new Queue_Item;
    item->id = 1;
    d.queue.push_back(item);
    Download_Run run;
    run.log = ytdlp_run_log_for(args, old_build ? "2023.03.04" : "2026.08.19");
    std::vector<std::string> batch;
    if (eol != std::string_view::npos) _split_output_lines(run.line, text.data() + eol + 1, text.size() - eol - 1, batch);
    if (!run.line.empty()) batch.push_back(run.line);
    {
        std::lock_guard<std::mutex> hold(d.lock);
        int64_t now = 0;
        // A few lines per read, each read a third of a second after the one before.
        for (size_t at = 0; at < batch.size(); at += 3, now += 333'000'000) {
            std::vector<std::string> part(batch.begin() + std::ptrdiff_t(at),
                                          batch.begin() + std::ptrdiff_t(std::min(at + 3, batch.size())));
            _log_output_lines_locked(d, *item, 1, part, run.log, now);
        }
        _log_pending_progress_locked(d, *item, 1, run.log);
    }
    Run_Result r{run.log.secrets, item_log_lines(item->log)};
    ytdlp_shutdown(d);
    return r;
}

bool _any_has(const std::vector<std::string>& lines, const std::string& part) {
    for (const std::string& line : lines)
        if (line.find(part) != std::string::npos) return true;
    return false;
}

std::string _replaced(std::string_view text, const std::string& part, char with) {
    std::string out(text);
    for (size_t at = out.find(part); at != std::string::npos; at = out.find(part, at + part.size()))
        out.replace(at, part.size(), std::string(part.size(), with));
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const bool old_build = size && data[0] % 2;
    const Run_Result r = _run(text, old_build);
    for (const std::string& secret : r.secrets) {
        if (secret.size() < 3 || secret.find('*') != std::string::npos || !_any_has(r.lines, secret)) continue;
        // The log's own words may hold the same letters ("ader" in "Uploader:"): a leak is text that
        // came from the input, so with the secret taken out of the input it must be gone too.
        const std::string without = _replaced(text, secret, '\x7f');
        if (!_any_has(_run(without, old_build).lines, secret)) __builtin_trap();  // a secret reached the log
    }
    return 0;
}
