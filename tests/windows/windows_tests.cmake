# Tests of the Windows cross build (included from tests/CMakeLists.txt when WIN32). Every test
# program runs under wine through tools/windows/wine-run.sh in the build's private prefix, so the
# same `ctest` drives them from Linux.
#   tests/unit/NAME_test.cpp   -> the portable core tests listed below
#   tests/windows/*_test.cpp   -> Windows-only tests (process layer, platform services)
#   tests/windows/helpers/*.cpp -> small Windows programs those tests start
#   tests/ui/NAME_test.cpp     -> the UI tests listed below that do not depend on the Linux fonts
#   tests/windows/screenshot_check.sh -> the demonstration screenshot, wine against Linux
#   tests/windows/dpi_check.sh -> the display DPI reaching the program (144 DPI prefix)

set(VANTLE_WINEPREFIX "${CMAKE_BINARY_DIR}/wine" CACHE PATH "Private wine prefix for the Windows tests")
set(CMAKE_CROSSCOMPILING_EMULATOR env WINEPREFIX=${VANTLE_WINEPREFIX} VANTLE_WINE_RETRY_SILENT=1
  ${CMAKE_SOURCE_DIR}/tools/windows/wine-run.sh)

# Paths handed to the programs as compile definitions are seen through wine's Z: drive.
set(VANTLE_TEST_DEFINES
  VANTLE_SOURCE_DIR="Z:${CMAKE_SOURCE_DIR}"
  VANTLE_SHARED_DIR="Z:${CMAKE_SOURCE_DIR}/../shared"
  VANTLE_BINARY_DIR="Z:${CMAKE_BINARY_DIR}"
  VANTLE_HELPERS_DIR="Z:${CMAKE_BINARY_DIR}/tests/helpers")

# The portable core tests, named one by one: the others start POSIX programs (/bin/sh fakes,
# process groups, the loopback server over POSIX sockets) and have Windows counterparts in
# tests/windows (process layer, platform services) or none yet.
set(VANTLE_WIN_UNIT_TESTS
  config_test           # settings file
  i18n_test             # string tables
  ytdlp_args_test       # argument builder
  ytdlp_progress_test   # progress parser
  ytdlp_links_test      # link helpers
  format_test           # formatters
  ytdlp_model_test      # download state model
  thumbnail_cache_test  # thumbnail cache without fetches
  thumbnail_decode_test) # picture decoding and the format gate

set(helper_targets)
file(GLOB win_helper_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/windows/helpers/*.cpp)
foreach(src ${win_helper_sources})
  get_filename_component(name ${src} NAME_WE)
  add_executable(${name} ${src})
  # wmain: the C run-time splits the wide command line, as it does for the real tools.
  target_link_options(${name} PRIVATE -municode)
  target_link_libraries(${name} PRIVATE vantle_core)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/helpers)
  list(APPEND helper_targets ${name})
endforeach()

# The portable part of the shared support (fixture paths, file and line helpers, queue snapshots).
add_library(vantle_test_support STATIC ${CMAKE_CURRENT_SOURCE_DIR}/support/empty.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/support/media_downloads.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/windows/support/win_test_support.cpp)
target_include_directories(vantle_test_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/support
  ${CMAKE_CURRENT_SOURCE_DIR}/windows/support)
target_compile_definitions(vantle_test_support PUBLIC ${VANTLE_TEST_DEFINES})
target_link_libraries(vantle_test_support PUBLIC vantle_core GTest::gtest GTest::gmock)

# Single cases of the portable tests that check POSIX folder rules (HOME, XDG variables).
set(VANTLE_WIN_FILTER_ytdlp_args_test "-YtdlpArgs.EmptyFolderUsesTheDefaultDownloadsFolder")
# Starts "sleep" from PATH; the Windows kill paths are covered by tests/windows/process_win_test.cpp.
set(VANTLE_WIN_FILTER_ytdlp_model_test "-YtdlpModel.ShutdownKillsRunningChildren")

function(vantle_add_win_test src label)
  get_filename_component(name ${src} NAME_WE)
  set(target ${label}_${name})
  add_executable(${target} ${src})
  target_link_libraries(${target} PRIVATE vantle_core vantle_test_support GTest::gtest_main)
  if(label STREQUAL "unit")
    target_compile_options(${target} PRIVATE -include ${CMAKE_CURRENT_SOURCE_DIR}/windows/support/posix_compat.h)
  endif()
  if(helper_targets)
    add_dependencies(${target} ${helper_targets})
  endif()
  set(filter "*")
  if(DEFINED VANTLE_WIN_FILTER_${name})
    set(filter "${VANTLE_WIN_FILTER_${name}}")
  endif()
  # Discovery runs at test time, so building needs no wine.
  gtest_discover_tests(${target} PROPERTIES LABELS ${label} TIMEOUT 180 DISCOVERY_TIMEOUT 120
    DISCOVERY_MODE PRE_TEST TEST_FILTER "${filter}")
endfunction()

foreach(name ${VANTLE_WIN_UNIT_TESTS})
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/unit/${name}.cpp)
    vantle_add_win_test(${CMAKE_CURRENT_SOURCE_DIR}/unit/${name}.cpp unit)
  endif()
endforeach()

file(GLOB windows_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/windows/*_test.cpp)
foreach(src ${windows_sources})
  vantle_add_win_test(${src} windows)
endforeach()

# The demonstration screenshot under wine and Xvfb, compared with the Linux program's picture.
# VANTLE_LINUX_BINARY names the Linux build's program (make test-windows builds it first).
set(VANTLE_LINUX_BINARY "${CMAKE_SOURCE_DIR}/build/vantle" CACHE FILEPATH "Linux vantle for the screenshot comparison")
add_test(NAME windows_demo_screenshot
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/windows/screenshot_check.sh
          $<TARGET_FILE:vantle> ${VANTLE_LINUX_BINARY} ${CMAKE_BINARY_DIR}/screenshots
          $<TARGET_FILE:win_fake_tool>)
set_tests_properties(windows_demo_screenshot PROPERTIES LABELS windows TIMEOUT 300
  ENVIRONMENT "WINEPREFIX=${VANTLE_WINEPREFIX}-gui;VANTLE_SDL2_DLL=${VANTLE_WIN_PREFIX}/bin/SDL2.dll")

# The display's DPI through per-monitor awareness, in a prefix of its own set to 144 DPI.
add_test(NAME windows_dpi_scale
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/windows/dpi_check.sh $<TARGET_FILE:vantle> ${CMAKE_BINARY_DIR}/dpi)
set_tests_properties(windows_dpi_scale PROPERTIES LABELS windows TIMEOUT 300
  ENVIRONMENT "WINEPREFIX=${VANTLE_WINEPREFIX}-dpi144;VANTLE_SDL2_DLL=${VANTLE_WIN_PREFIX}/bin/SDL2.dll")

# UI tests over the headless harness (the UI library without a window) that do not depend on the
# Linux fonts: under wine the Windows fonts are missing and the built-in font changes every text
# measurement the widget, panel and app tests check.
set(VANTLE_WIN_UI_TESTS
  cmdline_test          # command line
  font_builder_test     # atlas builder against the library's (built-in font), mapped files
  gl_renderer_test      # renderer arithmetic and draw-data walk
  version_layer_test    # the binding to the UI library
  window_metrics_test)  # window sizes and pacing
file(GLOB ui_support_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/ui/*.cpp)
list(FILTER ui_support_sources EXCLUDE REGEX "_test\\.cpp$")
add_library(vantle_ui_harness STATIC ${ui_support_sources} ${CMAKE_CURRENT_SOURCE_DIR}/support/empty.cpp)
target_include_directories(vantle_ui_harness PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/ui)
target_compile_options(vantle_ui_harness PRIVATE -include ${CMAKE_CURRENT_SOURCE_DIR}/windows/support/posix_compat.h)
target_link_libraries(vantle_ui_harness PUBLIC vantle_ui vantle_test_support)
foreach(name ${VANTLE_WIN_UI_TESTS})
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/ui/${name}.cpp)
    set(target ui_${name})
    add_executable(${target} ${CMAKE_CURRENT_SOURCE_DIR}/ui/${name}.cpp)
    target_compile_options(${target} PRIVATE -include ${CMAKE_CURRENT_SOURCE_DIR}/windows/support/posix_compat.h)
    target_link_libraries(${target} PRIVATE vantle_ui_harness GTest::gtest_main)
    gtest_discover_tests(${target} PROPERTIES LABELS ui TIMEOUT 180 DISCOVERY_TIMEOUT 120 DISCOVERY_MODE PRE_TEST)
  endif()
endforeach()
