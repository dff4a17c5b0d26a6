// The real Deno for the engine tests: Deno 2.9.6 from the npm registry (npm pack), kept in the
// build folder as a zip laid out like Deno's own release, so a run fetches it at most once.
#pragma once
#include <string>

namespace vantle::test {

// The cached zip's path, made on first use ("" when npm, tar or python3 failed). Safe to call
// from test processes running side by side.
std::string deno_release_zip();

}  // namespace vantle::test
