# Shared build rules for the modules, tests, benchmarks and fuzz targets.

set(KORVANT_WARNINGS -Wall -Wextra)
if(KORVANT_WERROR)
  list(APPEND KORVANT_WARNINGS -Werror)
  # GCC 12 at -O3 reports overlapping copies inside std::string concatenation that cannot
  # happen (a known false positive); kept as a warning, so a Release build with -Werror builds.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    list(APPEND KORVANT_WARNINGS -Wno-error=restrict)
  endif()
endif()
add_compile_options("$<$<COMPILE_LANGUAGE:CXX,C>:${KORVANT_WARNINGS}>")

if(KORVANT_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(KORVANT_TSAN)
  if(KORVANT_SANITIZE)
    message(FATAL_ERROR "KORVANT_TSAN and KORVANT_SANITIZE cannot be combined")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
if(KORVANT_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "KORVANT_FUZZ needs clang: configure with CC=clang CXX=clang++")
  endif()
  # Undefined behaviour halts like a crash, so it becomes a finding instead of a log line.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# korvant_module(<name> [SHARED] SOURCES ... [DEPS ...] [PUBLIC_DEPS ...])
# A module library; its folder is its public include root, so includes read "support/ini.h".
function(korvant_module name)
  cmake_parse_arguments(M "SHARED" "" "SOURCES;DEPS;PUBLIC_DEPS" ${ARGN})
  if(M_SHARED)
    add_library(${name} SHARED ${M_SOURCES})
  else()
    add_library(${name} STATIC ${M_SOURCES})
  endif()
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${M_DEPS} PUBLIC ${M_PUBLIC_DEPS})
endfunction()

# korvant_test(<name> SOURCES ... [LIBS ...] [LABELS ...])
# One GoogleTest executable; every test in it gets the labels and the offscreen Qt platform;
# the code sees the fixtures folder as KORVANT_TEST_DATA and the build folder as KORVANT_BINARY_DIR.
function(korvant_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    KORVANT_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data"
    KORVANT_BINARY_DIR="${CMAKE_BINARY_DIR}")
  set(props ENVIRONMENT QT_QPA_PLATFORM=offscreen)
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
endfunction()

# korvant_bench(<name> SOURCES ... [LIBS ...])
function(korvant_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

# korvant_fuzzer(<name> SOURCES ... [LIBS ...] [CORPUS <dir>])
# With KORVANT_FUZZ a libFuzzer binary; otherwise, with tests on, a test that replays the
# committed corpus through the same entry point, so every finding stays fixed.
function(korvant_fuzzer name)
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  if(KORVANT_FUZZ)
    add_executable(${name} ${F_SOURCES})
    target_link_libraries(${name} PRIVATE ${F_LIBS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set_property(GLOBAL APPEND PROPERTY KORVANT_FUZZERS ${name})
  elseif(KORVANT_TESTS)
    add_executable(${name}_replay ${F_SOURCES} ${CMAKE_SOURCE_DIR}/fuzz/replay_main.cpp)
    target_link_libraries(${name}_replay PRIVATE ${F_LIBS})
    if(F_CORPUS)
      add_test(NAME ${name}_corpus COMMAND ${name}_replay ${F_CORPUS})
      set_tests_properties(${name}_corpus PROPERTIES LABELS "fuzz-corpus")
    endif()
  endif()
endfunction()

# Adds every direct subfolder of the current folder that has a CMakeLists.txt.
function(korvant_add_subfolders)
  file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  list(SORT children)
  foreach(child ${children})
    get_filename_component(dir ${child} DIRECTORY)
    add_subdirectory(${dir})
  endforeach()
endfunction()

# korvant_write_target_map(<file>)
# Writes every target of the project, one per line: name, type, source folder, linked
# libraries, sources and interface include folders (tab-separated, lists ";"-separated).
# scripts/check-layers compares every #include with it.
function(korvant_write_target_map file)
  set(dirs ${CMAKE_SOURCE_DIR})
  set(lines "")
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(t ${targets})
      get_target_property(type ${t} TYPE)
      if(type STREQUAL "UTILITY")
        continue()
      endif()
      set(libs "")
      set(sources "")
      if(NOT type STREQUAL "INTERFACE_LIBRARY")
        get_target_property(libs ${t} LINK_LIBRARIES)
        get_target_property(sources ${t} SOURCES)
      endif()
      get_target_property(ilibs ${t} INTERFACE_LINK_LIBRARIES)
      get_target_property(incs ${t} INTERFACE_INCLUDE_DIRECTORIES)
      foreach(v libs sources ilibs incs)
        if(NOT ${v})
          set(${v} "")
        endif()
      endforeach()
      list(APPEND libs ${ilibs})
      list(REMOVE_DUPLICATES libs)
      string(JOIN "\t" line ${t} ${type} ${dir} "${libs}" "${sources}" "${incs}")
      string(APPEND lines "${line}\n")
    endforeach()
  endwhile()
  file(WRITE ${file} "${lines}")
endfunction()

# korvant_screenshots(<name> SOURCES ... [LIBS ...])
# A program that writes PNGs of a module's forms into the folder given as its argument.
# scripts/screenshots builds them all (target `screenshots`) and runs every one under Xvfb.
function(korvant_screenshots name)
  cmake_parse_arguments(S "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${S_SOURCES})
  target_link_libraries(${name} PRIVATE ${S_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/screenshots)
  if(NOT TARGET screenshots)
    add_custom_target(screenshots)
  endif()
  add_dependencies(screenshots ${name})
endfunction()

# korvant_help_pages(<program target> [DESTINATION <install folder>])
# The help pages beside a program: help/ as helpfiles/ in the program's folder and the page map
# Korvant_help.map in the folder itself, copied after every build of the target and, with a
# DESTINATION, installed the same way.
function(korvant_help_pages target)
  cmake_parse_arguments(H "" "DESTINATION" "" ${ARGN})
  set(src ${CMAKE_SOURCE_DIR}/help)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${src} $<TARGET_FILE_DIR:${target}>/helpfiles
    COMMAND ${CMAKE_COMMAND} -E remove -f $<TARGET_FILE_DIR:${target}>/helpfiles/Korvant_help.map
    COMMAND ${CMAKE_COMMAND} -E copy ${src}/Korvant_help.map $<TARGET_FILE_DIR:${target}>/
    VERBATIM)
  if(H_DESTINATION)
    install(DIRECTORY ${src}/ DESTINATION ${H_DESTINATION}/helpfiles PATTERN "*.map" EXCLUDE)
    install(FILES ${src}/Korvant_help.map DESTINATION ${H_DESTINATION})
  endif()
endfunction()
