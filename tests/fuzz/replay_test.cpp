// Replays a fuzz target's kept inputs in the ordinary test build: every crash file under
// tests/fuzz/regressions/NAME/ and every seed under tests/fuzz/seeds/NAME/ must run through the
// target without a fault (under `make asan` with the sanitizers' checks).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> read_bytes(const fs::path& path) {
    std::vector<uint8_t> out;
    FILE* f = std::fopen(path.string().c_str(), "rb");
    if (!f) return out;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    std::fclose(f);
    return out;
}

size_t replay_folder(const std::string& kind) {
    const fs::path dir = fs::path(VANTLE_FUZZ_DIR) / kind / VANTLE_FUZZ_NAME;
    size_t count = 0;
    if (!fs::is_directory(dir)) return 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (!entry.is_regular_file() || entry.path().filename().string().rfind('.', 0) == 0) continue;
        SCOPED_TRACE(entry.path().string());
        std::vector<uint8_t> bytes = read_bytes(entry.path());
        // libFuzzer hands over a buffer exactly the input's size; so does this.
        std::vector<uint8_t> exact(bytes.begin(), bytes.end());
        LLVMFuzzerTestOneInput(exact.empty() ? nullptr : exact.data(), exact.size());
        count++;
    }
    return count;
}

TEST(FuzzReplay, CrashesFoundBefore) { replay_folder("regressions"); }

TEST(FuzzReplay, Seeds) { replay_folder("seeds"); }

TEST(FuzzReplay, EmptyAndTinyInputs) {
    LLVMFuzzerTestOneInput(nullptr, 0);
    for (int b = 0; b < 256; b++) {
        const uint8_t one = uint8_t(b);
        LLVMFuzzerTestOneInput(&one, 1);
    }
}

}  // namespace
